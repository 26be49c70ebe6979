/*
 * Runs the modal dialog in which voices are ticked, then fetches and installs their packages.
 * Execute leads the way: Prepare loads the catalogue and resets the pages, PageChange turns the
 * ticks into FDownloadList on the last page, and DownloadPackages and InstallPackages work through
 * that list. The rows of cbVoices and FEntries share one order, so a tick finds its entry by index
 * alone. Folders other than the default ones must be set before Execute. Without a download window
 * a list that is not empty cannot be fetched, and Execute returns false.
 */
#include "speech/unitVoiceWizard.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitStdMessages.h"
#include "common/unitStreams.h"
#include "net/unitDownload.h"
#include "platform/unitEspeak.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

// Sizes in pixels. The picture beside the pages is drawn 383 - 41 = 342 high, so the client height
// and the panel height set its height too.
constexpr int kClientWidth = 616;
constexpr int kClientHeight = 383;
constexpr int kPictureWidth = 169;
constexpr int kPanelHeight = 41;
constexpr int kListFontPixels = 13;

// The button panel is chosen by its object name, so renaming "panButtons" would lose its
// background. The rule for disabled items colours the headings in the voice list, which Prepare
// gives no flags.
const char* const kLookStyle
    = "QDialog, QWidget#panButtons { background: rgb(0, 62, 86); }"
      "QLabel { color: rgb(128, 255, 0); }"
      "QListWidget { background: rgb(0, 62, 86); color: rgb(128, 255, 0); }"
      "QListWidget::item:disabled { color: rgb(0, 160, 170); }"
      "QListWidget::indicator { width: 11px; height: 11px; border: 1px solid rgb(128, 255, 0);"
      " background: rgb(0, 40, 56); }"
      "QListWidget::indicator:checked { background: rgb(128, 255, 0); }"
      "QPushButton { color: rgb(0, 116, 125); background: transparent; border: 1px solid "
      "rgb(0, 96, 110); padding: 3px 12px; }"
      "QPushButton:hover { color: rgb(0, 255, 0); }"
      "QPushButton:disabled { color: rgb(0, 72, 80); border-color: rgb(0, 72, 80); }";

// The strip on the left of every page: an open book under the waves of a voice.
QPixmap WizardPicture(int Height)
{
    QPixmap picture(kPictureWidth, Height);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, Height);
    shade.setColorAt(0, QColor(0, 96, 128));
    shade.setColorAt(1, QColor(0, 30, 44));
    painter.fillRect(picture.rect(), shade);
    // The waves and the book are placed from this one point, so another Height moves them
    // together; their own sizes stay the same.
    const QPointF centre(kPictureWidth / 2.0, Height * 0.42);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        // The opacity falls from 185 for the inner arc to 50 for the outer one. With this step a
        // sixth arc would go below zero.
        painter.setPen(QPen(QColor(128, 255, 0, 230 - 45 * i), 3));
        const double r = 14.0 * i;
        // Qt counts angles in sixteenths of a degree: the arc starts at 30 degrees and runs 120
        // further, so it ends at 150 and lies evenly above the centre.
        painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
    }
    // The outline starts at the top of the spine, runs round the left page to the foot of the
    // spine and back round the right one. It ends where it began, so the fill has a closed shape.
    QPainterPath book;
    const double top = centre.y() + 16, width = 54, height = 34;
    book.moveTo(centre.x(), top + 6);
    book.cubicTo(
        centre.x() - 18, top - 4, centre.x() - width + 8, top, centre.x() - width, top + 2);
    book.lineTo(centre.x() - width, top + height);
    book.cubicTo(centre.x() - width + 10, top + height - 3, centre.x() - 16, top + height - 6,
        centre.x(), top + height + 4);
    book.cubicTo(centre.x() + 16, top + height - 6, centre.x() + width - 10, top + height - 3,
        centre.x() + width, top + height);
    book.lineTo(centre.x() + width, top + 2);
    book.cubicTo(centre.x() + width - 8, top, centre.x() + 18, top - 4, centre.x(), top + 6);
    painter.setPen(QPen(QColor(128, 255, 0), 2));
    painter.setBrush(QColor(0, 62, 86));
    painter.drawPath(book);
    // The spine joins the two points where the pages meet, top + 6 and top + height + 4; it has to
    // follow if the outline changes.
    painter.drawLine(QPointF(centre.x(), top + 6), QPointF(centre.x(), top + height + 4));
    return picture;
}

// The picture is drawn at the height of a page, and scaling lets it fill whatever the layout gives
// the label.
QLabel* PictureLabel(const QString& Name, QWidget* Parent)
{
    auto* label = new QLabel(Parent);
    label->setObjectName(Name);
    label->setFixedWidth(kPictureWidth);
    label->setPixmap(WizardPicture(kClientHeight - kPanelHeight));
    label->setScaledContents(true);
    return label;
}

QLabel* NamedLabel(const char* Name, const char* Text, QWidget* Parent)
{
    auto* label = new QLabel(QString::fromUtf8(Text), Parent);
    label->setObjectName(QLatin1String(Name));
    return label;
}

// The voice helpers' texts are in the messages' code page. Reading them as UTF-8 without this step
// would spoil letters beyond ASCII.
QString FromMessages(const std::string& Text)
{
    return QString::fromStdString(ToUtf8(Text, MessagesCodePage()));
}

// The names become object names, the other two are shown. Name needs its prefix of three letters,
// because ListPage skips those: "TabVoices" gives the picture the name "imgVoices".
struct TListPage {
    const char* Name;
    const char* HeadingName;
    const char* Heading;
    const char* CaptionName;
    const char* Caption;
};

// A page of a heading, a list and a total under it, beside the picture.
QWidget* ListPage(QStackedWidget* Pages, const TListPage& Page, QListWidget* List, QLabel* Total)
{
    auto* page = new QWidget(Pages);
    page->setObjectName(QLatin1String(Page.Name));
    // The list and the total come without a parent; from here on the page owns and deletes them.
    List->setParent(page);
    Total->setParent(page);
    auto* total = new QHBoxLayout;
    total->addStretch();
    total->addWidget(NamedLabel(Page.CaptionName, Page.Caption, page));
    total->addWidget(Total);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(NamedLabel(Page.HeadingName, Page.Heading, page));
    column->addWidget(List);
    column->addLayout(total);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(PictureLabel(QStringLiteral("img") + QLatin1String(Page.Name + 3), page));
    row->addLayout(column);
    Pages->addWidget(page);
    return page;
}

} // namespace

TdlgVoiceWizard::TdlgVoiceWizard(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("dlgVoiceWizard"));
    setWindowTitle(QStringLiteral("Voice Setup Wizard"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // The controls must exist before ConnectHandlers, which connects their pointers.
    BuildComponents();
    ConnectHandlers();
}

void TdlgVoiceWizard::BuildComponents()
{
    setStyleSheet(QString::fromLatin1(kLookStyle));
    pcWizard = new QStackedWidget(this);
    pcWizard->setObjectName(QStringLiteral("pcWizard"));

    TabDescription = new QWidget(pcWizard);
    TabDescription->setObjectName(QStringLiteral("TabDescription"));
    memoDescriptions = new QPlainTextEdit(TabDescription);
    memoDescriptions->setObjectName(QStringLiteral("memoDescriptions"));
    memoDescriptions->setReadOnly(true);
    memoDescriptions->setFrameShape(QFrame::NoFrame);
    memoDescriptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoDescriptions->setStyleSheet(QStringLiteral("QPlainTextEdit { background: palette(base); "
                                                   "color: palette(text); }"));
    auto* description = new QHBoxLayout(TabDescription);
    description->setContentsMargins(0, 0, 0, 0);
    description->addWidget(PictureLabel(QStringLiteral("imgDescription"), TabDescription));
    description->addWidget(memoDescriptions);

    // Made without a parent, like the total and the second list below; ListPage puts them into
    // their pages.
    cbVoices = new QListWidget;
    cbVoices->setObjectName(QStringLiteral("cbVoices"));
    // A fixed-pitch font keeps the sizes in one column.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kListFontPixels);
    cbVoices->setFont(fixed);
    stSelectedSize = NamedLabel("stSelectedSize", "", nullptr);
    lbDownloadList = new QListWidget;
    lbDownloadList->setObjectName(QStringLiteral("lbDownloadList"));
    stTotalSize = NamedLabel("stTotalSize", "", nullptr);
    // The order of adding is the order of the wizard: Next and Back step through the indexes, and
    // Prepare starts at index 0.
    pcWizard->addWidget(TabDescription);
    // Their pictures are named after them without "Tab".
    TabVoices = ListPage(pcWizard,
        { "TabVoices", "lbSelectVoices", "Select voices to download", "lbTotalSelected",
            "Total Selected:" },
        cbVoices, stSelectedSize);
    TabDownloadList = ListPage(pcWizard,
        { "TabDownloadList", "lbDownloadThese", "Velmora will download these files", "lbTotalSize",
            "Total size:" },
        lbDownloadList, stTotalSize);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panButtons"));
    panel->setFixedHeight(kPanelHeight);
    // A plain widget paints the background of a style sheet only when asked to.
    panel->setAttribute(Qt::WA_StyledBackground);
    btnBack = new QPushButton(QStringLiteral("< Back"), panel);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("Next >"), panel);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Enter presses Next, unless another button has the focus.
    btnNext->setDefault(true);
    QFont bold = btnNext->font();
    bold.setBold(true);
    btnNext->setFont(bold);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pcWizard);
    layout->addWidget(panel);
    setFixedSize(kClientWidth, kClientHeight);
}

void TdlgVoiceWizard::ConnectHandlers()
{
    connect(btnNext, &QPushButton::clicked, this, &TdlgVoiceWizard::btnNextClick);
    connect(btnBack, &QPushButton::clicked, this, &TdlgVoiceWizard::btnBackClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // itemChanged is sent for changes made by the program as well as by the user, which is why
    // Prepare blocks the list's signals while filling it.
    connect(cbVoices, &QListWidget::itemChanged, this, &TdlgVoiceWizard::cbVoicesClickCheck);
}

// Each folder must end with a slash, since file names are put straight behind it. An empty one
// stands for the default folder, chosen anew at each use.
void TdlgVoiceWizard::SetFolders(
    const std::string& Catalogue, const std::string& Voices, const std::string& Temp)
{
    FCatalogue = Catalogue;
    FVoices = Voices;
    FTemp = Temp;
}

std::string TdlgVoiceWizard::CatalogueFolder() const
{
    return FCatalogue.empty() ? ProgramFolder + "data/" : FCatalogue;
}

std::string TdlgVoiceWizard::VoiceFolder() const
{
    return FVoices.empty() ? DataFolder + kVoiceFolderName : FVoices;
}

std::string TdlgVoiceWizard::TempFolder() const
{
    return FTemp.empty() ? DataFolder + "temp/" : FTemp;
}

// Brings the dialog back to its first state, so that it can be run again. A file that cannot be
// read is reported but stops nothing: the wizard opens with that text or list empty.
void TdlgVoiceWizard::Prepare()
{
    // toLatin1 gives 0 for a character outside Latin-1, such as the Arabic decimal separator
    // U+066B; the sizes are then read and written with a point.
    FDecimalSeparator = QLocale::system().decimalPoint().at(0).toLatin1();
    if (FDecimalSeparator == 0)
        FDecimalSeparator = '.';
    const std::string folder = CatalogueFolder();
    const std::string language = Settings().GetValue("Current Language");
    const std::string descriptionPath = folder + VoiceDescriptionFile(language);
    const auto cannotLoad = [this](const std::string& Path) {
        ShowError((TranslateText("Cannot load") + QLatin1Char(' ') + QString::fromStdString(Path))
                      .toStdString());
    };
    std::string description;
    // A description that cannot be read leaves the string empty, and the first page is shown
    // blank.
    try {
        description = ReadFileBytes(descriptionPath);
    } catch (const std::exception&) {
        cannotLoad(descriptionPath);
    }
    // The Russian description is written in Windows-1251, the other in the ANSI code page.
    const TCodePage descriptionCodePage
        = language == "Russian" ? TCodePage::cp1251 : AnsiCodePage();
    QString shown = QString::fromStdString(ToUtf8(description, descriptionCodePage));
    memoDescriptions->setPlainText(shown);

    // All four must be loaded before the pages are used: names and sizes make up the voice list,
    // addresses serve the download, and digests are looked up on installing.
    const std::pair<TVoiceList*, const char*> lists[]
        = { { &VoiceNames, kVoiceNamesFile }, { &VoiceSizes, kVoiceSizesFile },
              { &VoiceURLs, kVoiceUrlsFile }, { &VoiceDigests, kVoiceDigestsFile } };
    for (const auto& [list, name] : lists)
        if (!list->Load(folder + name))
            cannotLoad(folder + name);
    FDownloadList.clear();

    // With no FPresent set, the engine's data counts as present. The hint to install it by hand
    // appears only when it is missing and the catalogue has no address for its package.
    const bool present = !FPresent || FPresent();
    if (!present && VoiceURLs.Value(kEngineDataPackage).empty())
        memoDescriptions->appendPlainText(QStringLiteral("\n")
            + TranslateText("The speech engine's data (espeak-ng-data) was not found: install it "
                            "with the system's package manager."));

    FEntries = BuildVoiceEntries(VoiceNames, VoiceSizes, FDecimalSeparator);
    // Setting a check state below would call cbVoicesClickCheck with only some of the rows in
    // place. The former blocking state is kept and put back, in case the signals were already
    // blocked.
    const bool events = cbVoices->blockSignals(true);
    cbVoices->clear();
    for (const TVoiceEntry& entry : FEntries) {
        // A voice's name stays as it is; the headings over them are words of the interface.
        const QString text = FromMessages(entry.Text);
        // Each entry gets a row, headings too; leaving one out would shift the ticks against
        // FEntries.
        auto* item = new QListWidgetItem(entry.Enabled ? text : TranslateText(text), cbVoices);
        if (entry.Enabled) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        } else {
            // A heading cannot be ticked, and having no check state it reads as unchecked in
            // CheckedEntries.
            item->setFlags(Qt::NoItemFlags);
        }
    }
    cbVoices->blockSignals(events);
    stSelectedSize->setText(FromMessages(VoiceSizeText(0, FDecimalSeparator)));
    lbDownloadList->clear();
    stTotalSize->setText(FromMessages(VoiceSizeText(0, FDecimalSeparator)));
    pcWizard->setCurrentIndex(0);
    // Called by hand, here as in the button handlers, because no signal of the stack is connected
    // to it. On a first run the index is 0 already, and the buttons still have to be set.
    PageChange();
}

// One value for each row, in the order of FEntries, so that the two can be walked side by side.
std::vector<bool> TdlgVoiceWizard::CheckedEntries() const
{
    std::vector<bool> checked;
    for (int i = 0; i < cbVoices->count(); ++i)
        checked.push_back(cbVoices->item(i)->checkState() == Qt::Checked);
    return checked;
}

// The sum is worked out afresh from all the ticks, so it does not matter which item changed.
void TdlgVoiceWizard::cbVoicesClickCheck(QListWidgetItem*)
{
    stSelectedSize->setText(FromMessages(
        VoiceSizeText(SelectedVoiceSize(FEntries, CheckedEntries()), FDecimalSeparator)));
}

void TdlgVoiceWizard::btnNextClick()
{
    // With three pages, index 2 is the last: 2 + 1 is not below 3, so the button, now "Finish",
    // accepts the dialog. By then PageChange has built the download list.
    if (pcWizard->currentIndex() + 1 < pcWizard->count()) {
        pcWizard->setCurrentIndex(pcWizard->currentIndex() + 1);
        PageChange();
    } else {
        accept();
    }
}

void TdlgVoiceWizard::btnBackClick()
{
    if (pcWizard->currentIndex() > 0) {
        pcWizard->setCurrentIndex(pcWizard->currentIndex() - 1);
        PageChange();
    }
}

void TdlgVoiceWizard::PageChange()
{
    const bool last = pcWizard->currentWidget() == TabDownloadList;
    btnBack->setEnabled(pcWizard->currentIndex() > 0);
    btnNext->setText(TranslateText(last ? "Finish" : "Next >"));
    if (!last)
        return;
    const bool present = !FPresent || FPresent();
    // Built anew each time the last page is reached, so ticks changed after going back are taken
    // up. FPresent is asked again for the same reason.
    FDownloadList = BuildDownloadList(FEntries, CheckedEntries(), present, VoiceURLs);
    lbDownloadList->clear();
    // The rows show addresses, while FDownloadList itself holds the package file names by which
    // sizes, addresses and digests are looked up.
    for (const std::string& file : FDownloadList)
        lbDownloadList->addItem(QString::fromStdString(VoiceURLs.Value(file)));
    stTotalSize->setText(FromMessages(VoiceSizeText(
        DownloadListSize(FDownloadList, VoiceSizes, FDecimalSeparator), FDecimalSeparator)));
}

// True means that the user finished and no download broke off, not that a voice was added: an
// empty list gives true as well. After a broken download nothing is installed, though packages
// fetched before it stay in the voice folder.
bool TdlgVoiceWizard::Execute()
{
    Prepare();
    if (exec() != QDialog::Accepted)
        return false;
    if (!DownloadPackages())
        return false;
    InstallPackages();
    return true;
}

bool TdlgVoiceWizard::DownloadPackages()
{
    // Nothing to fetch counts as success, before a folder is made or the download window is
    // needed.
    if (FDownloadList.empty())
        return true;
    const std::string voices = VoiceFolder();
    const std::string temp = TempFolder();
    ForceDirectories(voices);
    ForceDirectories(temp);
    if (FDownload == nullptr)
        return false;
    FDownload->SetFileCount(static_cast<int>(FDownloadList.size()));
    for (const std::string& file : FDownloadList) {
        // The name is tested before it becomes part of a path that is deleted and written below. A
        // wrong one is reported and skipped, and the others are still fetched.
        if (!IsVoicePackageFileName(file)) {
            ShowError((TranslateText("Not a voice package:") + QStringLiteral(" \"")
                + QString::fromStdString(file) + QLatin1Char('"'))
                          .toStdString());
            continue;
        }
        const std::string kept = voices + file;
        // Refusing to overwrite skips only the download: InstallPackages finds the package already
        // there and installs that one.
        if (FileExists(kept)
            && !ShowConfirmation(FromMessages(OverwriteVoiceQuestion(file)).toStdString()))
            continue;
        // The file is fetched into the temporary folder and moved only when complete, so a
        // download cut short never stands under its final name.
        const std::string partial = temp + file;
        // A file left by an earlier run would only bring the download window's own question.
        std::remove(partial.c_str());
        std::string url = VoiceURLs.Value(file);
        if (FDownload->Download(url, partial, false, false, nullptr) != dsNoError) {
            // A failure names the address: the status alone ("Connection error") does not say
            // which server to look at. A cancel needs no more than "Aborted".
            QString error = FromMessages(TfrmDownload::ErrorText(FDownload->LastStatus));
            if (FDownload->LastStatus != dsAborted)
                error += QLatin1Char('\n') + QString::fromStdString(url);
            ShowError(error.toStdString());
            // The count set before the loop is taken back on this way out as well as at the end.
            FDownload->SetFileCount(0);
            std::remove(partial.c_str());
            return false;
        }
        std::remove(kept.c_str());
        // std::rename does not move a file between file systems, so the temporary folder and the
        // voice folder must lie on the same one. A failure is reported and the loop goes on with
        // the next package.
        if (std::rename(partial.c_str(), kept.c_str()) != 0) {
            ShowError((TranslateText("Cannot write into the voice folder") + QStringLiteral(" \"")
                + QString::fromStdString(voices) + QLatin1Char('"'))
                          .toStdString());
            std::remove(partial.c_str());
        }
    }
    FDownload->SetFileCount(0);
    return true;
}

// Goes through the same list as the download and passes over packages that are not in the voice
// folder. The voices installed are gathered and named in one message at the end, which is left out
// when there are none.
void TdlgVoiceWizard::InstallPackages()
{
    const std::string voices = VoiceFolder();
    QStringList installed;
    for (const std::string& file : FDownloadList) {
        const std::string package = voices + file;
        if (!IsVoicePackageFileName(file) || !FileExists(package))
            continue;
        std::string error;
        if (InstallVoicePackage(package, file, VoiceDigests.Value(file), voices, error)) {
            // Two packages may hold a voice of the same name; it is listed once.
            for (const std::string& name : InstalledVoiceNames(package, voices))
                if (!installed.contains(QString::fromStdString(name)))
                    installed << QString::fromStdString(name);
            // An installed package stays in the voice folder, so choosing it again later brings
            // the overwrite question.
            continue;
        }
        ShowError((TranslateText("The voice package was not installed and has been deleted:")
            + QStringLiteral("\n") + QString::fromStdString(error))
                      .toStdString());
        // A refused package is deleted, so that the next run fetches it again without asking about
        // a file already there.
        std::remove(package.c_str());
    }
    // The new voices stand at the end of a long list of the engine's own: say where they are.
    if (!installed.isEmpty())
        ShowInformation((TranslateText("Voices installed:") + QLatin1Char('\n')
            + installed.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
            + TranslateText("Choose one in the list \"Select Voice\" on the \"Voice\" tab."))
                            .toStdString());
}
