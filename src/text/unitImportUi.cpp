#include "text/unitImportUi.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "common/unitStdMessages.h"
#include "net/unitDownload.h"
#include "text/unitBookWizard.h"
#include "text/unitDlgImportType.h"
#include "text/unitTextProcessor.h"

#include <QStringList>

TWindowImportUi::TWindowImportUi(TfrmTextProcessor* Progress, TfrmBookWizard* Wizard,
    TdlgImportType* ImportType, TdlgSelectFile* SelectFile)
    : FProgress(Progress)
    , FWizard(Wizard)
    , FImportType(ImportType)
    , FSelectFile(SelectFile)
{
}

int TWindowImportUi::ExecuteImportType(const std::string& FileName, bool)
{
    return FImportType ? FImportType->Execute(FileName) : kImportByExtension;
}

void TWindowImportUi::ChooseArchiveMember(const TStringList& Names, std::string& Selected)
{
    // Cleared first, so without a dialog an old name cannot pass for a choice.
    Selected.clear();
    if (FSelectFile)
        FSelectFile->Execute(Names, Selected);
}

// The import's texts are the catalogue's translations, in the code page of the interface
// language: Russian ones stay Windows-1251 whatever code page the system's locale has.
void TWindowImportUi::ShowError(const std::string& Text)
{
    ::ShowError(ToUtf8(Text, MessagesCodePage()));
}

void TWindowImportUi::ShowMessage(const std::string& Text)
{
    ShowInformation(ToUtf8(Text, MessagesCodePage()));
}

// With null, StartJobStep does nothing and AdvanceJob returns true, so the conversion runs on
// without progress or cancellation.
TJobInfo* TWindowImportUi::ConversionJob() { return FProgress ? FProgress->Job() : nullptr; }

bool TWindowImportUi::MakeCover(TBookObject& Book)
{
    return FWizard && ShowAndMakeCover(*FWizard, Book);
}

int TWindowImportUi::Download(const std::string& URL, const std::string& FileName)
{
    if (!FDownload)
        return dsInternetError;
    std::string address = URL;
    // The temporary file is the import's own: an old one of an earlier run is simply replaced.
    return FDownload->Download(address, FileName, true, true, nullptr);
}

std::string TWindowImportUi::DownloadErrorText(int Status)
{
    std::string text = TfrmDownload::ErrorText(Status);
    // The detail belongs to the window's last download; matching the status keeps it off a
    // different failure.
    if (!text.empty() && FDownload && FDownload->LastStatus == Status && !FDownload->LastDetail.empty())
        text += "\r\n\r\n" + FDownload->LastDetail;
    return text;
}
