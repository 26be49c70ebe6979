/*
 * Hosts a Qt WebEngine page in a widget and turns the engine's asynchronous reports into a ready
 * state that callers can wait on. Navigate, Reload and Back announce a navigation,
 * AcceptNavigation allows or refuses it, and OnLoadingChanged reports how it ended; these steps
 * share FReadyState, FLoadOk, FProgramNavigations and FRefusedLoads. Questions to the page go
 * through Evaluate, which runs a nested event loop, so other events are handled, and the view may
 * even be destroyed, before it returns. Mouse, touch and key events seen by eventFilter start a
 * clock that decides whether links and title commands count as the user's. PrepareBrowserEngine
 * has to run before the application object is made.
 */
#include "platform/unitBrowser.h"

#include "platform/unitPageSecurity.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// Added to the engine's own command line; Chromium's background services would otherwise reach
// the network by themselves.
const char* const kEngineFlags[] = {
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-domain-reliability",
    "--disable-breakpad",
    "--no-pings",
};

const char* const kWebUserAgent = "Velmora";
const char* const kCommandPrefix = "Command: ";
const char* const kWordPrefix = "Word: ";
const int kSnapshotFrames = 3;

// One profile serves all local views. It is made at first use and belongs to qApp; the QPointer
// turns null when qApp deletes it, so no dangling pointer is handed out.
QWebEngineProfile* LocalProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        // Off the record: book pages leave no cache, cookies or storage behind.
        profile = new QWebEngineProfile(qApp);
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile->setSpellCheckEnabled(false);
    }
    return profile;
}

// Lives like LocalProfile. Having no storage name it is off the record too, but its cache and
// cookies keep the engine's in-memory defaults, shared by the web views until the application
// ends.
QWebEngineProfile* WebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        profile = new QWebEngineProfile(qApp);
        profile->setHttpUserAgent(QString::fromLatin1(kWebUserAgent));
        profile->setSpellCheckEnabled(false);
    }
    return profile;
}

// A JavaScript string literal holding Text.
QString JsString(const QString& Text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == 0x7F)
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// Scripts measure in CSS pixels, the widget in zoomed ones: at zoom 1.5, 101 CSS pixels make
// 151.5, rounded to 152. Code that sends positions to the page divides by the zoom instead.
int ToViewPixels(double CssPixels, double Zoom)
{
    return static_cast<int>(std::lround(CssPixels * Zoom));
}

} // namespace

// Hands navigation decisions to the view and answers whatever a page asks of the user with a
// refusal, so that no script is left waiting on a dialog.
class TBrowserPage : public QWebEnginePage {
public:
    TBrowserPage(QWebEngineProfile* Profile, TBrowserView* Owner)
        : QWebEnginePage(Profile, Owner)
        , FOwner(Owner)
    {
    }

protected:
    // Asked by the engine before it loads anything; returning false drops the navigation.
    bool acceptNavigationRequest(const QUrl& Url, NavigationType Type, bool MainFrame) override
    {
        return FOwner->AcceptNavigation(Url, static_cast<int>(Type), MainFrame);
    }
    // New windows are reported through newWindowRequested; none is ever made here.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // Pages never raise dialogs or pick files.
    void javaScriptAlert(const QUrl&, const QString&) override { }
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    // False means cancelled, so the script's prompt() yields null.
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override
    {
        return false;
    }
    // An empty list tells the engine that the choice was cancelled.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override
    {
        return {};
    }
    // Left empty because the base class would write the page's messages to the application's log.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    {
    }

private:
    TBrowserView* FOwner;
};

// Call before QApplication is constructed: Qt wants the shared-context attribute set by then, and
// the engine reads the environment variables when it starts.
void PrepareBrowserEngine()
{
    // Chromium does not start as root with its sandbox on, so the engine would fail to come up for
    // that user.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag : kEngineFlags) {
        // Flags already in the environment are kept, and a flag found there as a whole word is not
        // added again, so a second call changes nothing.
        if (!flags.split(' ').contains(QByteArray(flag)))
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Empty text gives an invalid URL, which Navigate turns into a failed load.
QUrl AddressToUrl(const QString& FileOrAddress)
{
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (FileOrAddress.isEmpty())
        return QUrl();
    if (kScheme.match(FileOrAddress).hasMatch())
        return QUrl(FileOrAddress);
    // A relative path is resolved against the current working directory.
    return QUrl::fromLocalFile(QFileInfo(FileOrAddress).absoluteFilePath());
}

// Reads the paragraph number of a contents link: "page.html?42" gives 42. Everything after the
// first question mark must be the number, so "page.html?42#a" and "page.html?x=42" give nothing.
std::optional<int> ContentsLinkParagraph(const QUrl& Url)
{
    const QString address = Url.toString();
    const qsizetype mark = address.indexOf(QLatin1Char('?'));
    if (mark < 0)
        return std::nullopt;
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    const QString number = address.mid(mark + 1);
    if (!kInteger.match(number).hasMatch())
        return std::nullopt;
    // The pattern does not limit the length; 3000000000 matches it but does not fit an int, so
    // toInt fails and the link counts as having no number.
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The prefixes are looked for anywhere in the title, with case respected. This tests the text
// alone; OnTitleChanged adds the conditions on load state and user input.
bool IsPageCommandTitle(const QString& Title)
{
    return Title.contains(QLatin1String(kCommandPrefix)) || Title.contains(QLatin1String(kWordPrefix));
}

TBrowserView::TBrowserView(TPageKind Kind, QWidget* Parent)
    : QWidget(Parent)
    , FKind(Kind)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("wvBrowser"));
    // Replaces the engine's own menu with the customContextMenuRequested signal, which is passed
    // on below in screen coordinates.
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(FView);

    FPage = new TBrowserPage(FKind == TPageKind::pkLocal ? LocalProfile() : WebProfile(), this);
    if (FKind == TPageKind::pkLocal) {
        ApplyLocalPageSettings(*FPage->settings());
        // The guard sees the page's requests; the folder it works with is set in AcceptNavigation
        // each time a main-frame navigation is accepted.
        FGuard = new TLocalPageGuard(this);
        FPage->setUrlRequestInterceptor(FGuard);
        connect(FGuard, &TLocalPageGuard::RequestBlocked, this, [this](const QUrl& Url) {
            FBlockedRequests.append(Url);
            emit RequestBlocked(Url);
        });
    }
    FView->setPage(FPage);
    FView->installEventFilter(this);
    // The focus proxy may not exist yet. WatchInputWidget ignores null, and eventFilter looks
    // again when FView gets a child.
    WatchInputWidget(FView->focusProxy());

    connect(FPage, &QWebEnginePage::loadingChanged, this, &TBrowserView::OnLoadingChanged);
    connect(FPage, &QWebEnginePage::loadProgress, this, &TBrowserView::LoadProgress);
    connect(FPage, &QWebEnginePage::urlChanged, this, &TBrowserView::UrlChanged);
    connect(FPage, &QWebEnginePage::titleChanged, this, &TBrowserView::OnTitleChanged);
    connect(FPage, &QWebEnginePage::selectionChanged, this, &TBrowserView::SelectionChanged);
    // The request is never opened here, only reported: the receiver of NewWindowRequested decides
    // what to do with the address. A local page's request must first pass the same rule as its
    // navigations.
    connect(FPage, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest& Request) {
            const QUrl url = Request.requestedUrl();
            TNavigationInfo how;
            how.UserLink = Request.isUserInitiated() && RecentUserInput();
            if (FKind == TPageKind::pkLocal && !IsLocalNavigationAllowed(url, FPage->url(), how)) {
                emit NavigationRefused(url);
                return;
            }
            emit NewWindowRequested(url, Request.isUserInitiated());
        });
    connect(FPage, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl& Origin, QWebEnginePage::Feature Feature) {
            FPage->setFeaturePermission(Origin, Feature, QWebEnginePage::PermissionDeniedByUser);
        });
    connect(FPage, &QWebEnginePage::fullScreenRequested, this,
        [](QWebEngineFullScreenRequest Request) { Request.reject(); });
    connect(FView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& Pos) { emit ContextMenuRequested(FView->mapToGlobal(Pos)); });

    BuildFindBar();
}

// The guard is a child of this widget, so the base destructor removes it after this body has run.
// Deleting the view and page here takes them off the child list, so they are not deleted twice.
TBrowserView::~TBrowserView()
{
    // The page goes before the guard it refers to.
    delete FView;
    FView = nullptr;
    delete FPage;
    FPage = nullptr;
}

void TBrowserView::Navigate(const QString& FileOrAddress) { Navigate(AddressToUrl(FileOrAddress)); }

void TBrowserView::Navigate(const QUrl& Url)
{
    // Ends as a failed load at once, without the engine: a following WaitReady returns true and
    // NavigateAndWait returns false.
    if (!Url.isValid()) {
        OnLoadFinished(false);
        return;
    }
    // Set before the engine reports the start; otherwise a WaitReady called right after this would
    // still see the previous page's completed state.
    FReadyState = kReadyLoading;
    FLoadOk = false;
    // Lets AcceptNavigation recognise the coming request as the program's own; it takes one off
    // the count when that request arrives.
    ++FProgramNavigations;
    FPage->load(Url);
}

void TBrowserView::Reload()
{
    FReadyState = kReadyLoading;
    ++FProgramNavigations;
    FPage->triggerAction(QWebEnginePage::Reload);
}

void TBrowserView::Back()
{
    // With no history no load would follow: a waiter would sit until its timeout, and the raised
    // count would credit some later navigation to the program.
    if (!FPage->history()->canGoBack())
        return;
    FReadyState = kReadyLoading;
    ++FProgramNavigations;
    FPage->triggerAction(QWebEnginePage::Back);
}

void TBrowserView::Stop() { FPage->triggerAction(QWebEnginePage::Stop); }

// False after a timeout, a failed or refused load, or the loss of the view. WaitReady must stay on
// the left: it returns false when the view is gone, and FLoadOk is then not read.
bool TBrowserView::NavigateAndWait(const QString& FileOrAddress, int TimeoutMs)
{
    Navigate(FileOrAddress);
    return WaitReady(TimeoutMs) && FLoadOk;
}

// Tells that loading has ended, not that it went well; a failed load also gives true. FLoadOk
// holds the difference.
bool TBrowserView::WaitReady(int TimeoutMs)
{
    if (FReadyState == kReadyComplete)
        return true;
    // Nothing was ever asked to load, so no LoadFinished would come to end the wait.
    if (FReadyState == kReadyUninitialized)
        return false;
    QEventLoop loop;
    // The nested loop may run code that deletes this view, so members are read afterwards only
    // through this pointer.
    QPointer<TBrowserView> self(this);
    connect(this, &TBrowserView::LoadFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return self && self->FReadyState == kReadyComplete;
}

QUrl TBrowserView::Url() const { return FPage->url(); }

QString TBrowserView::Title() const { return FPage->title(); }

// No value means a timeout or a destroyed view. A script that yields null still gives a value, an
// invalid QVariant, so callers check the content separately.
std::optional<QVariant> TBrowserView::Evaluate(const QString& Script, int TimeoutMs)
{
    struct TAnswer {
        bool Done = false;
        QVariant Value;
        // The loop lives on Evaluate's stack; this pointer is null once it is gone, so a late
        // answer does not call quit on it.
        QPointer<QEventLoop> Loop;
    };
    // The answer may come after the wait has given up; it then finds only this shared record.
    auto answer = std::make_shared<TAnswer>();
    QEventLoop loop;
    answer->Loop = &loop;
    // The application world shares the document with the page but not its script variables, so
    // page code cannot replace the functions used here.
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& Value) {
        answer->Done = true;
        answer->Value = Value;
        if (answer->Loop)
            answer->Loop->quit();
    });
    QPointer<TBrowserView> self(this);
    // If the answer is already in, the loop must not start: a quit sent before exec has no effect,
    // and the call would last the full timeout.
    if (!answer->Done) {
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!self || !answer->Done)
        return std::nullopt;
    return answer->Value;
}

// Returns at once and drops the result; unlike Evaluate it runs no nested event loop.
void TBrowserView::RunScript(const QString& Script)
{
    FPage->runJavaScript(Script, QWebEngineScript::ApplicationWorld);
}

// An empty string stands both for an element without an id and for a failed query.
QString TBrowserView::ElementIdAt(const QPoint& Point)
{
    const QStringList ids = ElementIdsAt({ Point });
    return ids.isEmpty() ? QString() : ids.first();
}

// Asks for all points in one script, so the cost is one round trip. The answer has one entry per
// point in the same order, empty where there is no id; an empty list means the query failed.
QStringList TBrowserView::ElementIdsAt(const QList<QPoint>& Points)
{
    const double zoom = FView->zoomFactor();
    QStringList coordinates;
    // At zoom 1.25 the view point (250, 100) is sent as [200,80].
    for (const QPoint& p : Points)
        coordinates << QStringLiteral("[%1,%2]").arg(p.x() / zoom).arg(p.y() / zoom);
    // elementFromPoint gives null outside the visible area. String() covers an id that is not
    // text, as in a form that has a field named "id".
    const auto value = Evaluate(QStringLiteral("[%1].map(function (p) {"
                                               "  var e = document.elementFromPoint(p[0], p[1]);"
                                               "  return e && e.id ? String(e.id) : '';"
                                               "})")
                                    .arg(coordinates.join(QLatin1Char(','))));
    if (!value)
        return {};
    QStringList ids = value->toStringList();
    // Callers match ids to points by index, so a list of another length is dropped whole.
    if (ids.size() != Points.size())
        return {};
    return ids;
}

bool TBrowserView::HasElement(const QString& Id)
{
    const auto value = Evaluate(QStringLiteral("document.getElementById(%1) !== null").arg(JsString(Id)));
    return value && value->toBool();
}

// The rectangle is relative to the visible area and moves as the page scrolls.
std::optional<QRect> TBrowserView::ElementRect(const QString& Id)
{
    const auto value = Evaluate(QStringLiteral("(function (e) {"
                                               "  if (!e) return null;"
                                               "  var r = e.getBoundingClientRect();"
                                               "  return [r.left, r.top, r.width, r.height];"
                                               "})(document.getElementById(%1))")
                                    .arg(JsString(Id)));
    if (!value)
        return std::nullopt;
    // A missing element comes back as null, which converts to an empty list and fails the size
    // check.
    const QVariantList box = value->toList();
    if (box.size() != 4)
        return std::nullopt;
    const double zoom = FView->zoomFactor();
    // Each number is rounded by itself: at zoom 1, left 10.4 and width 10.4 give 10 and 10, though
    // the true right edge, 20.8, would round to 21.
    return QRect(ToViewPixels(box[0].toDouble(), zoom), ToViewPixels(box[1].toDouble(), zoom),
        ToViewPixels(box[2].toDouble(), zoom), ToViewPixels(box[3].toDouble(), zoom));
}

// False when the element does not exist or the script gave no answer in time.
bool TBrowserView::ScrollIntoView(const QString& Id, bool AlignToTop)
{
    // Instant, whatever the page's style asks, so that what follows measures the new position.
    const auto value = Evaluate(QStringLiteral("(function (e) {"
                                               "  if (!e) return false;"
                                               "  e.scrollIntoView({block: %2, behavior: 'instant'});"
                                               "  return true;"
                                               "})(document.getElementById(%1))")
                                    .arg(JsString(Id), AlignToTop ? QStringLiteral("'start'")
                                                                  : QStringLiteral("'end'")));
    return value && value->toBool();
}

bool TBrowserView::ScrollBy(int Dx, int Dy)
{
    const double zoom = FView->zoomFactor();
    // The closing "true" is the script's result, as scrollBy returns nothing. It shows that the
    // script ran, not that the page moved; at the end of the page it is still true.
    const auto value = Evaluate(QStringLiteral("window.scrollBy({left: %1, top: %2, behavior: 'instant'});"
                                               "true")
                                    .arg(Dx / zoom)
                                    .arg(Dy / zoom));
    return value && value->toBool();
}

// In view pixels, like the arguments of ScrollBy: at zoom 2 a scrollY of 150 is returned as 300.
std::optional<QPoint> TBrowserView::ScrollPosition()
{
    const auto value = Evaluate(QStringLiteral("[window.scrollX, window.scrollY]"));
    if (!value)
        return std::nullopt;
    const QVariantList offset = value->toList();
    if (offset.size() != 2)
        return std::nullopt;
    const double zoom = FView->zoomFactor();
    return QPoint(ToViewPixels(offset[0].toDouble(), zoom), ToViewPixels(offset[1].toDouble(), zoom));
}

QString TBrowserView::SelectedText() const { return FPage->selectedText(); }

bool TBrowserView::HasSelection() const { return FPage->hasSelection(); }

void TBrowserView::Copy() { FPage->triggerAction(QWebEnginePage::Copy); }

void TBrowserView::ClearSelection() { FPage->triggerAction(QWebEnginePage::Unselect); }

// The bar is a child of this widget but not in its layout, so it floats over the page and
// PlaceFindBar has to position it by hand.
void TBrowserView::BuildFindBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("panFindBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 3, 3, 3);
    row->setSpacing(3);
    FFindEdit = new QLineEdit(bar);
    FFindEdit->setObjectName(QStringLiteral("edFind"));
    FFindEdit->setClearButtonEnabled(true);
    FFindEdit->setMinimumWidth(180);
    FFindEdit->installEventFilter(this);
    FFindCount = new QLabel(bar);
    FFindCount->setObjectName(QStringLiteral("lbFindCount"));
    // Each call appends to the row, so the order of the calls below is the order on screen.
    auto addButton = [bar, row](const char* Name, const QString& Text, const char* Hint) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QLatin1String(Name));
        button->setText(Text);
        button->setToolTip(QLatin1String(Hint));
        button->setAutoRaise(true);
        row->addWidget(button);
        return button;
    };
    row->addWidget(FFindEdit);
    row->addWidget(FFindCount);
    QToolButton* previous = addButton("btFindPrev", QStringLiteral("\u25B2"), "Previous match");
    QToolButton* next = addButton("btFindNext", QStringLiteral("\u25BC"), "Next match");
    QToolButton* close = addButton("btFindClose", QStringLiteral("\u2715"), "Close");
    connect(FFindEdit, &QLineEdit::textChanged, this, [this](const QString& Text) { FindText(Text); });
    connect(previous, &QToolButton::clicked, this, [this] { FindText(FFindEdit->text(), true); });
    connect(next, &QToolButton::clicked, this, [this] { FindText(FFindEdit->text()); });
    connect(close, &QToolButton::clicked, this, &TBrowserView::HideFindBar);
    bar->hide();
    FFindBar = bar;
}

// Keeps the bar at the top right, 16 pixels from the edge. A view 800 wide and a bar of 300 give x
// 484; a view only 250 wide gives x 0 and a bar cut to 250.
void TBrowserView::PlaceFindBar()
{
    const QSize size = FFindBar->sizeHint();
    FFindBar->setGeometry(std::max(0, width() - size.width() - 16), 0, std::min(width(), size.width()),
        size.height());
}

void TBrowserView::ShowFindBar()
{
    // Needed at each showing, because resizeEvent does not move a hidden bar.
    PlaceFindBar();
    FFindBar->show();
    FFindBar->raise();
    FFindEdit->setFocus(Qt::ShortcutFocusReason);
    FFindEdit->selectAll();
}

void TBrowserView::HideFindBar()
{
    // Without this a call with the bar already closed would still pull the focus to the page.
    if (!FFindBar->isVisible())
        return;
    FFindBar->hide();
    FFindCount->clear();
    // Empty text removes the match highlights. The page is called directly, so FindFinished is not
    // emitted, and the edit keeps its text for the next showing.
    FPage->findText(QString());
    FView->setFocus(Qt::OtherFocusReason);
}

bool TBrowserView::FindBarVisible() const { return FFindBar->isVisible(); }

// The result arrives later through the callback, possibly after the view is gone, hence the
// guarded pointer. The third of twelve matches shows as "3/12"; no match leaves the label empty.
void TBrowserView::FindText(const QString& Text, bool Backward)
{
    QPointer<TBrowserView> self(this);
    FPage->findText(Text, Backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
        [self](const QWebEngineFindTextResult& Result) {
            if (!self)
                return;
            self->FFindCount->setText(Result.numberOfMatches() > 0
                    ? QStringLiteral("%1/%2").arg(Result.activeMatch()).arg(Result.numberOfMatches())
                    : QString());
            emit self->FindFinished(Result.activeMatch(), Result.numberOfMatches());
        });
}

// Clears a flag, asks for Frames animation frames in a chain and polls until the last one sets it:
// with 3, wait(3), wait(2) and wait(1) each take one frame. Polling goes through Evaluate, so
// events keep being handled meanwhile.
bool TBrowserView::WaitFrames(int Frames)
{
    // In the script's own world, so the page can neither see nor fake the flag.
    if (!Evaluate(QStringLiteral("window.velmoraFrameDone = false;"
                                 "(function wait(n) {"
                                 "  requestAnimationFrame(function () {"
                                 "    if (n <= 1) window.velmoraFrameDone = true; else wait(n - 1);"
                                 "  });"
                                 "})(%1); true")
                      .arg(Frames)))
        return false;
    QElapsedTimer clock;
    clock.start();
    // A page that is not being drawn may get no animation frames, so the time limit ends the wait.
    while (clock.elapsed() < kScriptTimeoutMs) {
        const auto done = Evaluate(QStringLiteral("window.velmoraFrameDone === true"));
        if (!done)
            return false;
        if (done->toBool())
            return true;
    }
    return false;
}

QImage TBrowserView::Snapshot()
{
    // The frames requested after the last change carry it through the engine's compositor; by the
    // third one it has reached the view.
    QPointer<TBrowserView> self(this);
    // A null image means that the frames did not come in time or the view was destroyed while
    // waiting.
    if (!WaitFrames(kSnapshotFrames) || !self)
        return QImage();
    return FView->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

void TBrowserView::SetScrollBarsVisible(bool Visible)
{
    FPage->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, Visible);
}

// The widget inside FView that receives mouse and key events; it can be null until the engine has
// made it.
QWidget* TBrowserView::InputWidget() const { return FView->focusProxy(); }

bool TBrowserView::RecentUserInput() const
{
    // The clock is invalid before the first input and after each load start; elapsed() means
    // nothing then, so validity is tested first.
    return FLastUserInput.isValid() && FLastUserInput.elapsed() <= kUserActionWindowMs;
}

bool TBrowserView::AcceptNavigation(const QUrl& Url, int Type, bool MainFrame)
{
    TNavigationInfo how;
    how.MainFrame = MainFrame;
    // The kinds that load, Reload and Back give rise to.
    const bool programKind = Type == QWebEnginePage::NavigationTypeTyped
        || Type == QWebEnginePage::NavigationTypeReload || Type == QWebEnginePage::NavigationTypeBackForward;
    // Frames inside the page and followed links do not use up the count, so it stays for the
    // navigation the program asked for.
    if (MainFrame && programKind && FProgramNavigations > 0) {
        --FProgramNavigations;
        how.ByProgram = true;
    }
    // A script can click a link as well; the click counts as the user's only shortly after real
    // input.
    how.UserLink = Type == QWebEnginePage::NavigationTypeLinkClicked && RecentUserInput();

    bool allowed = FKind == TPageKind::pkWeb || IsLocalNavigationAllowed(Url, FPage->url(), how);
    // Asked only about navigations allowed so far, so the callback can refuse more but cannot let
    // a refused one through.
    if (allowed && FBeforeNavigate)
        allowed = FBeforeNavigate(Url, how.UserLink, MainFrame);
    if (!allowed) {
        // The engine still reports a load of it, started and stopped, that never replaces the
        // page shown.
        if (MainFrame)
            FRefusedLoads.append(Url);
        emit NavigationRefused(Url);
        // A wait on the program's own navigation ends here, with the old page still shown.
        if (how.ByProgram)
            OnLoadFinished(false);
        return false;
    }
    // Done while the navigation is being accepted, before the new page asks for its pictures and
    // styles. A page that is not a local file gets an empty folder, and inner frames leave the
    // folder as it is.
    if (FGuard && MainFrame)
        FGuard->SetFolder(Url.isLocalFile() ? PageFolderOf(Url) : QString());
    return true;
}

void TBrowserView::OnLoadingChanged(const QWebEngineLoadingInfo& Info)
{
    const bool started = Info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    // Both reports of a refused load are swallowed, so the state of the page still shown is not
    // disturbed. The entry goes at the end report, and one at a time, because the same address may
    // have been refused twice.
    if (FRefusedLoads.contains(Info.url())) {
        if (!started)
            FRefusedLoads.removeOne(Info.url());
        return;
    }
    // Every status other than started ends the load here; stopped and failed loads both count as
    // not successful.
    if (started)
        OnLoadStarted();
    else
        OnLoadFinished(Info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

// Also runs for loads the page starts itself, such as a followed link, so waiting works for those
// too.
void TBrowserView::OnLoadStarted()
{
    FReadyState = kReadyLoading;
    FLoadOk = false;
    FBlockedRequests.clear();
    // An input of the person belongs to the page it was made on.
    FLastUserInput.invalidate();
    emit LoadStarted();
}

// Besides the engine's reports, Navigate and AcceptNavigation call this for loads that end before
// they begin. The state is set before the signal because slots and WaitReady read it.
void TBrowserView::OnLoadFinished(bool Ok)
{
    FReadyState = kReadyComplete;
    FLoadOk = Ok;
    emit LoadFinished(Ok);
}

void TBrowserView::OnTitleChanged(const QString& Title)
{
    emit TitleChanged(Title);
    // A title set while the page loads, or without recent input, is still reported as a title but
    // not as a command.
    if (IsPageCommandTitle(Title) && FReadyState == kReadyComplete && RecentUserInput())
        emit PageCommand(Title);
}

// Keeps the filter on one input widget at a time; a repeated call with the same widget does
// nothing.
void TBrowserView::WatchInputWidget(QObject* Widget)
{
    if (!Widget || Widget == FWatched)
        return;
    if (FWatched)
        FWatched->removeEventFilter(this);
    FWatched = Widget;
    Widget->installEventFilter(this);
}

// Returning true swallows the event; false lets it go on to the widget.
bool TBrowserView::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FView) {
        // The engine makes the widget that takes the input when it sets up a page.
        if (Event->type() == QEvent::ChildAdded || Event->type() == QEvent::ChildPolished)
            QTimer::singleShot(0, this, [this] { WatchInputWidget(FView->focusProxy()); });
        return false;
    }
    if (Watched == FFindEdit && Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        // Return is the main key, Enter the one on the number pad; with Shift either searches
        // backward.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindText(FFindEdit->text(), key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            HideFindBar();
            return true;
        }
        return false;
    }
    if (Watched != FWatched)
        return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    // The release restarts the clock, so a click after a long press is measured from letting go,
    // when the link is followed.
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
        FLastUserInput.start();
        return false;
    case QEvent::KeyPress:
        // Started before the handler runs, so a key that the handler swallows also counts as user
        // input.
        FLastUserInput.start();
        return FKeyHandler && FKeyHandler(*static_cast<QKeyEvent*>(Event));
    // Turning the wheel does not start the clock: scrolling is no sign that the user chose a link
    // or command.
    case QEvent::Wheel:
        return FWheelHandler && FWheelHandler(*static_cast<QWheelEvent*>(Event));
    default:
        return false;
    }
}

void TBrowserView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (FFindBar->isVisible())
        PlaceFindBar();
}
