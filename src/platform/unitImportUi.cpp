/*
 * Connects an import to the windows: choices and messages become modal Qt dialogs, while the job
 * and the cover come through the two windows handed to the constructor. Either window may be null;
 * the import then gets no job or no cover. Message text is converted from the ANSI code page,
 * whereas archive names are read as UTF-8.
 */
#include "platform/unitImportUi.h"

#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "text/unitBookWizard.h"
#include "text/unitTextProcessor.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

QString FromAnsi(const std::string& Text)
{
    return QString::fromStdString(ToUtf8(Text, AnsiCodePage()));
}

} // namespace

TWindowImportUi::TWindowImportUi(
    TfrmTextProcessor* Progress, TfrmBookWizard* Wizard, QWidget* Parent)
    : FProgress(Progress)
    , FWizard(Wizard)
    , FParent(Parent)
{
}

int TWindowImportUi::ExecuteImportType(const std::string&, bool) { return kImportByExtension; }

void TWindowImportUi::ChooseArchiveMember(const TStringList& Names, std::string& Selected)
{
    // Selected stays empty when there is nothing to choose from or the dialog is cancelled.
    Selected.clear();
    QStringList items;
    for (const std::string& name : Names.Lines())
        items << QString::fromStdString(name);
    if (items.isEmpty())
        return;
    bool ok = false;
    const QString title = TranslateText("Select file");
    const QString chosen = QInputDialog::getItem(FParent, title, title, items, 0, false, &ok);
    if (!ok)
        return;
    // The dialog gives back only text, so its position is looked up to return the original string;
    // of equal names the first wins.
    const qsizetype index = items.indexOf(chosen);
    if (index >= 0)
        Selected = Names[static_cast<int>(index)];
}

void TWindowImportUi::ShowError(const std::string& Text)
{
    QMessageBox::critical(FParent, QStringLiteral("Velmora"), FromAnsi(Text));
}

void TWindowImportUi::ShowMessage(const std::string& Text)
{
    QMessageBox::information(FParent, QStringLiteral("Velmora"), FromAnsi(Text));
}

TJobInfo* TWindowImportUi::ConversionJob() { return FProgress ? FProgress->Job() : nullptr; }

bool TWindowImportUi::MakeCover(TBookObject& Book)
{
    return FWizard && ShowAndMakeCover(*FWizard, Book);
}
