/*
 * Asks the user two modal questions during an import and hands back plain values, with cancelling
 * as a normal answer. In the first dialog a radio button's index is its id in the button group,
 * and Execute passes the checked id through ImportTypeOfChoice. The second dialog fills a list
 * from the given names and uses the chosen row as an index back into them. Both Execute methods
 * reset what an earlier call left, so one dialog object can be used again.
 */
#include "text/unitDlgImportType.h"

#include "app/unitTranslateForms.h"
#include "common/unitFileNames.h"
#include "text/unitImportFromArc.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Pixels. The list's 230 of the window's 300 leave 70 for the margins, the spacing and the button
// row.
constexpr int kSelectFileWidth = 500;
constexpr int kSelectFileHeight = 300;
constexpr int kSelectFileListHeight = 230;

// The index in this array and in kChoiceCaptions is also the button's id and the case number in
// ImportTypeOfChoice: item 2 is "rbBook", "Book" and kImportBook. A change of order has to be made
// in all three.
const char* const kChoiceNames[] = { "rbPlainText", "rbPreformattedText", "rbBook", "rbArchive" };
const char* const kChoiceCaptions[] = { "Plain text", "Pre-formatted text", "Book", "Archive" };

} // namespace

int ImportTypeOfChoice(int Item)
{
    switch (Item) {
    case 0:
        return kImportPlainText;
    case 1:
        return kImportPreformattedText;
    case 2:
        return kImportBook;
    case 3:
        return kImportArchive;
    default:
        return kImportByExtension;
    }
}

TdlgImportType::TdlgImportType(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("dlgImportType"));
    setWindowTitle(QStringLiteral("Select a type of file"));
    setModal(true);
    rgImportType = new QGroupBox(QStringLiteral("Type of file"), this);
    rgImportType->setObjectName(QStringLiteral("rgImportType"));
    rgImportType->setFocusPolicy(Qt::StrongFocus);
    FChoices = new QButtonGroup(this);
    auto* choices = new QVBoxLayout(rgImportType);
    // The bound must match the length of the two arrays. The explicit id i matters, because
    // checkedId() later returns it.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(kChoiceCaptions[i]), rgImportType);
        button->setObjectName(QLatin1String(kChoiceNames[i]));
        FChoices->addButton(button, i);
        choices->addWidget(button);
    }
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgImportType);
    layout->addLayout(buttons);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Done last, as sizeHint() needs the filled layout. The width is at least 360; the height is
    // whatever the layout asks for.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

int TdlgImportType::Execute(const std::string& FileName)
{
    setWindowTitle(TranslateText("Select a type of file") + QStringLiteral(" \"")
        + QString::fromStdString(BareName(FileName)) + QStringLiteral("\""));
    // Clearing an exclusive group needs the exclusivity off for a moment.
    FChoices->setExclusive(false);
    // Without this, OK with no new choice would return the answer given for the previous file. Now
    // checkedId() is -1 then, which becomes kImportByExtension.
    if (QAbstractButton* checked = FChoices->checkedButton())
        checked->setChecked(false);
    // Must be back on before the dialog runs, or several types could be checked at once.
    FChoices->setExclusive(true);
    rgImportType->setFocus();
    if (exec() != QDialog::Accepted)
        return kImportByExtension;
    return ImportTypeOfChoice(FChoices->checkedId());
}

TdlgSelectFile::TdlgSelectFile(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("dlgSelectFile"));
    setWindowTitle(QStringLiteral("Select file"));
    setModal(true);
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    lbFiles->setFixedHeight(kSelectFileListHeight);
    btProcess = new QPushButton(QStringLiteral("Process"), this);
    btProcess->setObjectName(QStringLiteral("btProcess"));
    btProcess->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btProcess);
    buttons->addWidget(btCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbFiles);
    layout->addLayout(buttons);
    setFixedSize(kSelectFileWidth, kSelectFileHeight);
    connect(btProcess, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click on a name ends the dialog just as "Process" does.
    connect(lbFiles, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

void TdlgSelectFile::Execute(const TStringList& Names, std::string& Selected)
{
    // Cleared first, so that each way out without a choice leaves "".
    Selected.clear();
    lbFiles->clear();
    // Rows are added in the order of Names, so a row number is also an index into Names.
    for (const std::string& name : Names.Lines())
        lbFiles->addItem(QString::fromStdString(name));
    lbFiles->setFocus();
    if (exec() != QDialog::Accepted)
        return;
    const int row = lbFiles->currentRow();
    // A row can be current without being selected, for example when the list merely got the focus,
    // so both are checked. The name comes from Names, not from the widget's text, and so keeps its
    // exact bytes.
    if (row >= 0 && row < Names.Count() && lbFiles->item(row)->isSelected())
        Selected = Names[row];
}
