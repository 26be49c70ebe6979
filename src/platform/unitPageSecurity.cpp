/*
 * Decides by resolved file paths, not by address text, what a local page may load and where it may
 * go. The path helpers drop the host, clean the path and follow links; the folder and same-page
 * tests build on them, and the navigation rule builds on the same-page test. The guard applies the
 * folder test to the requests it is handed, with a folder kept under a mutex.
 */
#include "platform/unitPageSecurity.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace {

bool IsLocalHost(const QUrl& Url)
{
    const QString host = Url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// The path of a local address; Qt would write a host, even "localhost", as a network share.
QString LocalPath(const QUrl& Url)
{
    QUrl local(Url);
    local.setHost(QString());
    return local.toLocalFile();
}

// The real path of a file or folder when it exists, else the cleaned one.
QString RealPath(const QString& Path)
{
    // canonicalFilePath is empty for a missing file; without the fallback all missing paths would
    // compare equal.
    const QString cleaned = QDir::cleanPath(Path);
    const QString real = QFileInfo(cleaned).canonicalFilePath();
    return real.isEmpty() ? cleaned : real;
}

// The closing slash keeps a prefix test from matching a sibling: without it "/books/a" would also
// match "/books/ab/x.html".
QString WithSlash(const QString& Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

} // namespace

QString PageFolderOf(const QUrl& Page)
{
    if (!Page.isLocalFile() || !IsLocalHost(Page))
        return QString();
    // "/books/a/page.html" gives "/books/a/". Links are not followed yet; IsFileInFolder resolves
    // both sides when it compares.
    return WithSlash(QFileInfo(QDir::cleanPath(LocalPath(Page))).path());
}

bool IsFileInFolder(const QUrl& Url, const QString& Folder)
{
    if (Folder.isEmpty() || !Url.isLocalFile() || !IsLocalHost(Url))
        return false;
    const QString path = RealPath(LocalPath(Url));
    const QString folder = WithSlash(RealPath(Folder));
    // The length test matters for the root folder, where "/" starts with "/" and would count as a
    // file inside itself.
    return path.startsWith(folder) && path.size() > folder.size();
}

bool IsSamePage(const QUrl& Target, const QUrl& Page)
{
    if (!Target.isLocalFile() || !Page.isLocalFile() || !IsLocalHost(Target) || !IsLocalHost(Page))
        return false;
    return RealPath(LocalPath(Target)) == RealPath(LocalPath(Page));
}

bool IsLocalNavigationAllowed(const QUrl& Target, const QUrl& Page, const TNavigationInfo& How)
{
    if (!How.MainFrame)
        return false;
    if (How.ByProgram)
        return Target.isLocalFile() || Target == QUrl(QStringLiteral("about:blank"));
    return How.UserLink && IsSamePage(Target, Page);
}

void ApplyLocalPageSettings(QWebEngineSettings& Settings)
{
    using S = QWebEngineSettings;
    const S::WebAttribute off[] = {
        S::JavascriptCanOpenWindows,
        S::JavascriptCanAccessClipboard,
        S::JavascriptCanPaste,
        S::AllowWindowActivationFromJavaScript,
        S::LocalStorageEnabled,
        S::LocalContentCanAccessRemoteUrls,
        S::HyperlinkAuditingEnabled,
        S::PluginsEnabled,
        S::PdfViewerEnabled,
        S::FullScreenSupportEnabled,
        S::ScreenCaptureEnabled,
        S::WebGLEnabled,
        S::Accelerated2dCanvasEnabled,
        S::AutoLoadIconsForPage,
        S::TouchIconsEnabled,
        S::AllowRunningInsecureContent,
        S::AllowGeolocationOnInsecureOrigins,
        S::DnsPrefetchEnabled,
        S::NavigateOnDropEnabled,
        S::ErrorPageEnabled,
    };
    for (S::WebAttribute attribute : off)
        Settings.setAttribute(attribute, false);
    Settings.setAttribute(S::JavascriptEnabled, true);
    Settings.setAttribute(S::AutoLoadImages, true);
    // For this attribute and the next, true is the restricting value.
    Settings.setAttribute(S::PlaybackRequiresUserGesture, true);
    Settings.setAttribute(S::WebRTCPublicInterfacesOnly, true);
    Settings.setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
}

void TLocalPageGuard::SetFolder(const QString& Folder)
{
    QMutexLocker lock(&FLock);
    FFolder = Folder;
}

QString TLocalPageGuard::Folder() const
{
    QMutexLocker lock(&FLock);
    return FFolder;
}

void TLocalPageGuard::interceptRequest(QWebEngineUrlRequestInfo& Info)
{
    const QUrl url = Info.requestUrl();
    // Folder() hands out a copy, so the lock is not held during the file-system lookups and
    // SetFolder never waits for them.
    if (IsFileInFolder(url, Folder()))
        return;
    Info.block(true);
    emit RequestBlocked(url);
}
