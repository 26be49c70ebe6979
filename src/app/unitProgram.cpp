#include "app/unitProgram.h"

#include "app/unitAbout.h"
#include "app/unitSettings.h"
#include "app/unitSplash.h"
#include "app/unitTranslateForms.h"
#include "library/unitBookAuthor.h"
#include "library/unitBookCategory.h"
#include "library/unitBookEditor.h"
#include "library/unitBooksMan.h"
#include "net/unitDownload.h"
#include "net/unitWebBrowser.h"
#include "reader/unitBookmarks.h"
#include "reader/unitMain.h"
#include "reader/unitSearch.h"
#include "reader/unitTOC.h"
#include "speech/unitReadAloud.h"
#include "speech/unitAppBusy.h"
#include "speech/unitVoiceWizard.h"
#include "text/unitBookWizard.h"
#include "text/unitDlgImportType.h"
#include "text/unitImportUi.h"
#include "text/unitTextEditor.h"
#include "text/unitTextProcessor.h"
#include "translate/unitTransForm.h"
#include "translate/unitTranslate.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The reader window as the library manager's reader.
class TMainWindowReader : public IBooksManReader {
public:
    // Keeps a reference, so the window must outlive this adapter; TWindows ensures it by declaring
    // Main earlier.
    explicit TMainWindowReader(TfrmMain& Main)
        : FMain(Main)
    {
    }
    TBookObject* CurrentBook() override { return FMain.Book(); }
    void CloseBook() override { FMain.CloseBook(); }
    void OpenSelectedBook() override { FMain.OpenSelectedBook(); }

private:
    TfrmMain& FMain;
};

// The dictionary index, read once before any window; it stays empty when it cannot be read.
struct TLoadedDictionary {
    // ProgramFolder must already be set, so the settings have to be loaded before the windows are
    // made.
    TLoadedDictionary() { Index.LoadFromFile(DictionaryIndexPath(ProgramFolder)); }
    TDictionaryIndex Index;
};

} // namespace

// Members are made in this order and let go in the reverse one; windows of later work join the
// order where they belong.
struct TProgramWindows::TWindows {
    TLoadedDictionary Dictionary;
    TfrmMain Main;
    TdlgTranslate Translate { Dictionary.Index, DictionaryTextPath(ProgramFolder), &Main };
    TfrmDownload Download;
    TdlgBookCategory Category;
    TdlgBookAuthor Author;
    TdlgSearch Search;
    TdlgImportType ImportType;
    TdlgSelectFile SelectFile;
    TfrmSplash Splash;
    TfrmBooksMan BooksMan;
    TdlgAppBusy Busy;
    TfrmTextEditor TextEditor;
    TfrmBookEditor BookEditor;
    TfrmTextProcessor Progress;
    TfrmBookWizard Wizard;
    TfrmTOC Contents;
    TfrmBookmarks Bookmarks;
    TfrmWebBrowser WebBrowser;
    TdlgVoiceWizard VoiceWizard;
    TfrmAbout About { &Main };
    TMainWindowReader Reader { Main };
    TWindowImportUi ImportUi { &Progress, &Wizard, &ImportType, &SelectFile };
};

TProgramWindows::TProgramWindows()
    : F(std::make_unique<TWindows>())
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        F->Main.setGeometry(screen->geometry());
    F->Main.SetBookChooser([this] { return F->BooksMan.Execute(); });
    F->Main.SetAboutBox(&F->About);
    F->Main.SetTranslateDialog(&F->Translate);
    F->Main.SetNavigationWindows(&F->Contents, &F->Bookmarks, &F->Search);
    F->Contents.SetShowPage([this](int Number, bool ShowTrail, bool ByParagraph) {
        F->Main.ShowPage(Number, ShowTrail, ByParagraph);
    });
    F->Bookmarks.SetBookmarkClick([this](int Tag) { F->Main.BookmarkItemClick(Tag); });
    QObject::connect(&F->Main, &TfrmMain::FormShown, &F->Splash, &TfrmSplash::HideSplash);
    F->BooksMan.SetReader(&F->Reader, &F->Main);
    F->BooksMan.SetValueDialogs(&F->Author, &F->Category);
    F->BooksMan.SetHeaderEditor([this](TBookObject& Book) { F->BookEditor.Execute(Book); });
    F->BooksMan.SetCaptionSpeaker(
        [this](const QString& Caption) { F->Main.ReadAloud()->SpeakCaption(Caption); });
    F->BooksMan.SetWebBrowser([this] { return F->WebBrowser.Execute(); });
    F->TextEditor.SetBusy(&F->Busy);
    F->BookEditor.SetTextEditor(&F->TextEditor);
    F->ImportUi.SetDownloadWindow(&F->Download);
    F->VoiceWizard.SetDownloadWindow(&F->Download);
    F->VoiceWizard.SetSpeechSystemPresent(
        [this] { return F->Main.ReadAloud()->SpeechSystemPresent(); });
    F->Main.ReadAloud()->SetVoiceWizard([this] { return F->VoiceWizard.Execute(); });
    SetImportUi(&F->ImportUi);
    TranslateAllForms();
}

TProgramWindows::~TProgramWindows()
{
    // The import side is a global pointer to a member of F, so it is cleared while that member is
    // still alive.
    SetImportUi(nullptr);
    // The dialogs and navigation windows are declared after Main and so are destroyed before it.
    // Clearing the pointers keeps Main from reaching them during its own destruction.
    F->Main.SetTranslateDialog(nullptr);
    F->Main.SetNavigationWindows(nullptr, nullptr, nullptr);
}

TfrmMain& TProgramWindows::Main() const { return F->Main; }

TfrmBooksMan& TProgramWindows::BooksMan() const { return F->BooksMan; }

std::vector<QWidget*> TProgramWindows::Windows() const
{
    return { &F->Main, &F->Translate, &F->Download, &F->Category, &F->Author, &F->Search,
        &F->ImportType, &F->SelectFile, &F->Splash, &F->BooksMan, &F->Busy, &F->TextEditor,
        &F->BookEditor, &F->Progress, &F->Wizard, &F->Contents, &F->Bookmarks, &F->WebBrowser,
        &F->VoiceWizard, &F->About };
}
