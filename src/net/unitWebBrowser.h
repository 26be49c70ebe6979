// unitWebBrowser: the full-screen "On-line Library Browser" -- a web view with Home, Back, Stop
// and Options, an address bar, a progress gauge and a status line. A link to a book file is not
// loaded: the window closes and hands its address to the library manager, which imports it.
// Pages get nothing of the program's: no page commands, no local files, no downloads of their own.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;
class TBrowserView;

// Home pages and the library whose ".txt" links lead to a page, with the plain text under
// "_Ascii.txt"; used when the settings hold none.
constexpr const char* kDefaultEnglishLibraryURL = "https://www.gutenberg.org/ebooks/";
constexpr const char* kDefaultRussianLibraryURL = "http://lib.ru/";
constexpr const char* kDefaultAsciiTextHost = "lib.ru";

// The address the library takes for Address: itself for a ".zip", ".rar", ".gz", ".txt", ".fb2"
// or ".epub" file (extensions as written, capitals are not book files) and for ".txt.utf-8", a ".txt" on
// AsciiHost (the host or one of its subdomains) with "_Ascii.txt" appended; "" for anything else.
std::string BookAddressOf(const std::string& Address, const std::string& AsciiHost);

class TfrmWebBrowser : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWebBrowser(QWidget* Parent = nullptr);
    ~TfrmWebBrowser() override;

    // Shows the browser; the address of the book file the person followed, or "" when they
    // closed it. The first opening of a run goes to the home page, later ones stay where they were.
    std::string Execute();
    // Tests and Execute: takes Url for a book file (closing the window with OK) and answers true.
    // A local file is taken only when the person typed its address.
    bool IsBookAddress(const QUrl& Url, bool Typed = false);

    TBrowserView* Browser() const { return Br; }

private:
    void BuildComponents();
    void ConnectHandlers();
    void actHomeExecute();
    void actOptionsExecute();
    void edAddressReturn();
    bool BrBeforeNavigate(const QUrl& Url);
    void BrNewWindow(const QUrl& Url, bool UserInitiated);

    QWidget* panToolbar = nullptr;
    QAction* actHome = nullptr;
    QAction* actBack = nullptr;
    QAction* actStop = nullptr;
    QAction* actOptions = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btClose = nullptr;
    QWidget* panAddressBar = nullptr;
    QLineEdit* edAddress = nullptr;
    TBrowserView* Br = nullptr;
    QWidget* panStatus = nullptr;
    QLabel* lbStatus = nullptr;
    QPushButton* btOk = nullptr;

    bool FFirstOpening = true;
    std::string FIntercepted;
    QUrl FLastTranslated;
    // The address the person typed last; a local file is taken only from there.
    QUrl FTyped;
};
