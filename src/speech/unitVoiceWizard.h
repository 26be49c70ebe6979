// unitVoiceWizard: the "Voice Setup Wizard" -- a description page, the check list of our voices
// with their sizes, and the list of files it will download; then each package is downloaded with
// the download window into the voice folder (through temp/) and installed: its SHA-256 must be the
// one shipped for its file name, and only its voice files are taken out. Nothing it downloads is
// ever run. What it computes lives in unitVoiceWizardLogic.
#pragma once

#include "speech/unitVoiceWizardLogic.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TfrmDownload;

class TdlgVoiceWizard : public QDialog {
    Q_OBJECT
public:
    explicit TdlgVoiceWizard(QWidget* Parent = nullptr);

    // Runs the wizard; true when Finish was pressed and every download succeeded (installation
    // refusals are shown, not counted).
    bool Execute();

    // The download window the packages come through; without one nothing is downloaded.
    void SetDownloadWindow(TfrmDownload* Download) { FDownload = Download; }
    // Whether the speech engine could start (its data is offered first when not).
    void SetSpeechSystemPresent(std::function<bool()> Present) { FPresent = std::move(Present); }
    // Where the catalogue files are read (the program folder's data/ unless set) and where voices
    // go (the data folder's voice folder and temp/ unless set); folders end with "/".
    void SetFolders(
        const std::string& Catalogue, const std::string& Voices, const std::string& Temp);

    const std::vector<std::string>& DownloadList() const { return FDownloadList; }

    QStackedWidget* pcWizard = nullptr;
    QWidget* TabDescription = nullptr;
    QWidget* TabVoices = nullptr;
    QWidget* TabDownloadList = nullptr;
    QPlainTextEdit* memoDescriptions = nullptr;
    QListWidget* cbVoices = nullptr;
    QLabel* stSelectedSize = nullptr;
    QListWidget* lbDownloadList = nullptr;
    QLabel* stTotalSize = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildComponents();
    void ConnectHandlers();
    void Prepare();
    void btnNextClick();
    void btnBackClick();
    void cbVoicesClickCheck(QListWidgetItem* Item);
    void PageChange();
    bool DownloadPackages();
    void InstallPackages();
    std::vector<bool> CheckedEntries() const;
    std::string CatalogueFolder() const;
    std::string VoiceFolder() const;
    std::string TempFolder() const;

    TfrmDownload* FDownload = nullptr;
    std::function<bool()> FPresent;
    std::string FCatalogue;
    std::string FVoices;
    std::string FTemp;
    char FDecimalSeparator = '.';

    TVoiceList VoiceNames;
    TVoiceList VoiceSizes;
    TVoiceList VoiceURLs;
    TVoiceList VoiceDigests;
    std::vector<TVoiceEntry> FEntries;
    std::vector<std::string> FDownloadList;
};
