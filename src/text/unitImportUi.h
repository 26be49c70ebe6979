// unitImportUi: the person's side of an import in the windowed program -- the import type and
// member questions are asked in their dialogs, the progress window follows the conversion, the
// cover window makes the cover, errors and messages are the standard message boxes.
#pragma once

#include "net/unitDownload.h"
#include "text/unitImportFromArc.h"

#include <QPointer>

class TdlgImportType;
class TdlgSelectFile;
class TfrmBookWizard;
class TfrmTextProcessor;

class TWindowImportUi : public IImportUi {
public:
    // None is owned; a missing window means no progress, no made cover, or a question nobody
    // answers (nothing chosen).
    TWindowImportUi(TfrmTextProcessor* Progress, TfrmBookWizard* Wizard, TdlgImportType* ImportType,
        TdlgSelectFile* SelectFile);

    // The import type dialog; kImportByExtension when the person cancels it.
    int ExecuteImportType(const std::string& FileName, bool InsideArchive) override;
    // A list of the candidates under "Select file"; Selected stays empty when the person cancels.
    void ChooseArchiveMember(const TStringList& Names, std::string& Selected) override;
    void ShowError(const std::string& Text) override;
    void ShowMessage(const std::string& Text) override;
    TJobInfo* ConversionJob() override;
    bool MakeCover(TBookObject& Book) override;
    // Downloads through the download window (none set: no download is possible); the message of
    // a failure is the status text with the reason the download library or the system gave.
    void SetDownloadWindow(TfrmDownload* Window) { FDownload = Window; }
    int Download(const std::string& URL, const std::string& FileName) override;
    std::string DownloadErrorText(int Status) override;

private:
    QPointer<TfrmTextProcessor> FProgress;
    QPointer<TfrmBookWizard> FWizard;
    QPointer<TdlgImportType> FImportType;
    QPointer<TdlgSelectFile> FSelectFile;
    QPointer<TfrmDownload> FDownload;
};
