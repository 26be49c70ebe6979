// unitPageSecurity: what a local page may load and where it may go. Reader, contents and library
// pages carry book text, which is untrusted: such a page loads only files of its own folder, reaches
// no network, and leaves itself only through links to the page itself (the contents links).
#pragma once

#include <QMutex>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineSettings;

// The folder (ending with "/") of a local page, cleaned; "" for an address that is not a local
// file.
QString PageFolderOf(const QUrl& Page);

// True for a file: address (no host, or "localhost") of a file at or below Folder (ending with
// "/"). "..", percent-encoded dots and symbolic links are resolved first, so none of them leads
// out of the folder.
bool IsFileInFolder(const QUrl& Url, const QString& Folder);

// True when Target is the same local file as Page, whatever its query and fragment: the links of
// a page to itself, such as the contents links ending in "?" and a paragraph number.
bool IsSamePage(const QUrl& Target, const QUrl& Page);

// How a navigation came about, as the browser view tells it.
struct TNavigationInfo {
    // The program asked for it (navigate, reload, back).
    bool ByProgram = false;
    // A link followed after an input of the person in the view.
    bool UserLink = false;
    bool MainFrame = true;
};

// Whether a view that shows local pages lets a navigation go on: the program may go to a local
// file or to "about:blank"; the person may follow a link from Page to Page itself; nothing else
// (no frames, forms, redirects, refreshes, other files or web addresses).
bool IsLocalNavigationAllowed(const QUrl& Target, const QUrl& Page, const TNavigationInfo& How);

// Settings for views of local pages: scripts may run (the page head's policy lets only the
// program's own script file run), but may open no windows, reach no clipboard, storage, plugins or
// remote addresses; no prefetching, no link auditing, no unknown schemes handed to other programs.
// Local files stay readable to the page, since its own style sheet and script are local files:
// TLocalPageGuard keeps it to its folder.
void ApplyLocalPageSettings(QWebEngineSettings& Settings);

// Blocks every request of a local page that is not for a file in the page's folder. Requests are
// checked on the thread the browser engine calls from; the folder may be changed from any thread.
class TLocalPageGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Folder ends with "/"; "" blocks everything.
    void SetFolder(const QString& Folder);
    QString Folder() const;

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

signals:
    // Queued to the thread of the guard.
    void RequestBlocked(const QUrl& Url);

private:
    mutable QMutex FLock;
    QString FFolder;
};
