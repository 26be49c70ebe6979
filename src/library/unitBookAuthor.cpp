/*
 * Lets the user pick a known value or type a new one, and hands it back in the byte form the books
 * use. Execute turns the known values into dialog entries, shows them as Unicode text, runs the
 * dialog modally and maps the final text back to an entry or to encoded bytes. The author dialog
 * adds only its names and caption to the shared base.
 */
#include "library/unitBookAuthor.h"

#include "app/unitTranslateForms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 399;
constexpr int kClientHeight = 86;
constexpr int kBoxWidth = 372;

// Each entry carries its own code page, so values from differently encoded books can stand in one
// list.
QString Shown(const TValueEntry& Entry)
{
    return QString::fromStdString(ToUtf8(Entry.Value, Entry.CodePage));
}

} // namespace

// WithCategories decides both how the entries are built and how they are shown in Execute.
TBookValueDialog::TBookValueDialog(
    const char* BoxName, const char* Caption, bool WithCategories, QWidget* Parent)
    : QDialog(Parent)
    , FWithCategories(WithCategories)
{
    setWindowTitle(QString::fromUtf8(Caption));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: rgb(0, 62, 86); }"));
    FBox = new QComboBox(this);
    FBox->setObjectName(QLatin1String(BoxName));
    FBox->setEditable(true);
    // A typed text is the dialog's answer, never a new entry of the box.
    FBox->setInsertPolicy(QComboBox::NoInsert);
    FBox->setFixedWidth(kBoxWidth);
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    QFont bold = btOK->font();
    bold.setBold(true);
    btOK->setFont(bold);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FBox, 0, Qt::AlignHCenter);
    layout->addLayout(buttons);
    setFixedSize(kClientWidth, kClientHeight);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TBookValueDialog::Execute(
    const TValueEntries* Known, std::string& Value, TCodePage TypedCodePage)
{
    if (!Known || Known->empty())
        return false;
    // Rebuilt on each call. FEntries and shown must keep the same order and length, because an
    // index found in one is used in the other.
    FEntries = DialogEntries(*Known, FWithCategories);
    FBox->clear();
    QStringList shown;
    shown.reserve(static_cast<qsizetype>(FEntries.size()));
    // The first entry is the filter's "all" label, shown in the interface language.
    for (const TValueEntry& entry : FEntries)
        shown << (shown.isEmpty() ? TranslateText(entry.Value.c_str())
                : FWithCategories
                ? QString::fromStdString(ShownCategory(entry.Value, entry.CodePage))
                : Shown(entry));
    FBox->addItems(shown);
    FBox->setCurrentIndex(DialogSelection(FEntries, Value));
    FBox->setFocus();
    // With the whole text selected, typing replaces the present value at once.
    FBox->lineEdit()->selectAll();
    // On Cancel, Value keeps what the caller passed in.
    if (exec() != QDialog::Accepted)
        return false;
    // The entry is the one whose text stands in the box: a typed text equal to an entry is it.
    const QString typed = FBox->currentText();
    // The comparison is exact, case included, and the first match wins; -1 means free text. That
    // is why DialogValue gets both the index and the typed text in the book's code page.
    const int index = static_cast<int>(shown.indexOf(typed));
    Value = DialogValue(FEntries, index, FromUtf8(typed.toStdString(), TypedCodePage));
    return true;
}

TdlgBookAuthor::TdlgBookAuthor(QWidget* Parent)
    : TBookValueDialog("cbAuthor", "Change Books Author", false, Parent)
{
    setObjectName(QStringLiteral("dlgBookAuthor"));
    // The same box under a second name; the base dialog creates it and its Qt parent owns it.
    cbAuthor = Box();
}
