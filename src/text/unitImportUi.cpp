#include "text/unitImportUi.h"

#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "text/unitBookWizard.h"
#include "text/unitDlgImportType.h"
#include "text/unitTextProcessor.h"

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

int TWindowImportUi::ExecuteImportType(const std::string& FileName, bool)
{
    return AskImportType(FileName, FParent);
}

void TWindowImportUi::ChooseArchiveMember(const TStringList& Names, std::string& Selected)
{
    AskArchiveMember(Names, Selected, FParent);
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
