/*
 * Runs a modal browser window that gives its caller the address of a book file instead of loading
 * it. Addresses come in through the address bar, the before-navigation hook and new-window
 * requests, and all three paths ask IsBookAddress, which filters by scheme and leaves the decision
 * on the extension to BookAddressOf. A match is kept in FIntercepted, and a queued click on the
 * hidden btOk ends the modal loop with Accepted, so that Execute can return it. FTyped links the
 * address bar to the hook: it must be set before navigation starts, because the hook compares
 * against it to tell a typed address from one supplied by a page.
 */
#include "net/unitWebBrowser.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "persist/unitDataStreaming.h"
#include "platform/unitBrowser.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <iterator>

namespace {

const char* const kPanelStyle = "background-color: rgb(0, 62, 86); color: rgb(128, 255, 0);";
const char* const kButtonStyle = "QToolButton, QPushButton { color: rgb(0, 116, 125); background: transparent;"
                                 " border: none; font-weight: bold; }"
                                 "QToolButton:hover, QPushButton:hover { color: rgb(0, 255, 0); }";

// A missing Options object, a missing key and an empty value all lead to Default. Saving an empty
// home address in the options dialog therefore brings the built-in one back.
std::string Setting(const char* Key, const char* Default)
{
    const std::string value = Options ? Options->GetValue(Key) : std::string();
    return value.empty() ? Default : value;
}

// The size test has to come first: with a Tail longer than S the subtraction would wrap around and
// compare would throw std::out_of_range.
bool EndsWith(const std::string& S, const std::string& Tail)
{
    return S.size() >= Tail.size() && S.compare(S.size() - Tail.size(), Tail.size(), Tail) == 0;
}

bool OnHost(const std::string& Address, const std::string& Host)
{
    // An address without a host parses to an empty host name, which would equal an empty Host;
    // this keeps the two from matching.
    if (Host.empty())
        return false;
    const QString host = QUrl(QString::fromStdString(Address)).host().toLower();
    const QString wanted = QString::fromStdString(Host).toLower();
    return host == wanted || host.endsWith(QLatin1Char('.') + wanted);
}

} // namespace

std::string BookAddressOf(const std::string& Address, const std::string& AsciiHost)
{
    // The form in which the largest public-domain library links its plain texts.
    if (EndsWith(Address, ".txt.utf-8"))
        return Address;
    const size_t dot = Address.rfind('.');
    if (dot == std::string::npos || Address.find_first_of("\\:", dot) != std::string::npos)
        return std::string();
    const std::string extension = Address.substr(dot);
    static const char* const kBookExtensions[] = { ".zip", ".rar", ".gz", ".txt", ".fb2", ".epub" };
    if (std::find(std::begin(kBookExtensions), std::end(kBookExtensions), extension) == std::end(kBookExtensions))
        return std::string();
    if (extension == ".txt" && OnHost(Address, AsciiHost))
        return Address + "_Ascii.txt";
    return Address;
}

// BuildComponents must run before ConnectHandlers, which uses the widgets and actions it creates;
// those pointers are null until then. No page is requested here, as the first navigation waits for
// Execute.
TfrmWebBrowser::TfrmWebBrowser(QWidget* Parent)
    : QDialog(Parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmWebBrowser"));
    setWindowTitle(QStringLiteral("On-line Library Browser"));
    BuildComponents();
    ConnectHandlers();
}

TfrmWebBrowser::~TfrmWebBrowser() = default;

void TfrmWebBrowser::BuildComponents()
{
    setStyleSheet(QString::fromLatin1(kButtonStyle));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panToolbar = new QWidget(this);
    panToolbar->setObjectName(QStringLiteral("panToolbar"));
    panToolbar->setFixedHeight(48);
    panToolbar->setAttribute(Qt::WA_StyledBackground);
    panToolbar->setStyleSheet(QString::fromLatin1(kPanelStyle) + QString::fromLatin1(kButtonStyle));
    auto* toolbar = new QHBoxLayout(panToolbar);
    toolbar->setContentsMargins(4, 0, 4, 0);
    // Makes an action and its toolbar button as a pair; the button takes its caption and tooltip
    // from the action. Name must start with a three-letter prefix, because mid(3) cuts it off:
    // "actHome" gives the button name "btHome". Buttons stand in the order of the calls.
    auto makeAction = [this, toolbar](const char* Name, const char* Caption, const char* Hint) {
        auto* action = new QAction(QString::fromLatin1(Caption), this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(QString::fromLatin1(Hint));
        addAction(action);
        auto* button = new QToolButton(panToolbar);
        button->setObjectName(QStringLiteral("bt") + QString::fromLatin1(Name).mid(3));
        button->setDefaultAction(action);
        button->setFixedSize(53, 48);
        button->setAutoRaise(true);
        toolbar->addWidget(button);
        return action;
    };
    actHome = makeAction("actHome", "Home", "Home Page");
    actBack = makeAction("actBack", "Back", "Go Back");
    actStop = makeAction("actStop", "Stop", "Stop");
    actOptions = makeAction("actOptions", "Options", "Browser options");
    ProgressBar = new QProgressBar(panToolbar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedSize(265, 20);
    ProgressBar->setTextVisible(false);
    ProgressBar->setStyleSheet(QStringLiteral("QProgressBar { background-color: rgb(0, 62, 86);"
                                              " border: 1px solid rgb(0, 116, 125); }"
                                              "QProgressBar::chunk { background-color: lime; }"));
    toolbar->addSpacing(12);
    toolbar->addWidget(ProgressBar);
    toolbar->addStretch();
    btClose = new QPushButton(QStringLiteral("Close"), panToolbar);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setFixedHeight(48);
    toolbar->addWidget(btClose);
    layout->addWidget(panToolbar);

    panAddressBar = new QWidget(this);
    panAddressBar->setObjectName(QStringLiteral("panAddressBar"));
    panAddressBar->setFixedHeight(34);
    auto* addressLayout = new QHBoxLayout(panAddressBar);
    addressLayout->setContentsMargins(4, 4, 4, 4);
    edAddress = new QLineEdit(panAddressBar);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setStyleSheet(QStringLiteral("color: rgb(0, 62, 86);"));
    // Fills the field until the first UrlChanged replaces it. This is the built-in address, even
    // when the settings hold another.
    edAddress->setText(QString::fromLatin1(kDefaultEnglishLibraryURL));
    addressLayout->addWidget(edAddress);
    layout->addWidget(panAddressBar);

    Br = new TBrowserView(TPageKind::pkWeb, this);
    Br->setObjectName(QStringLiteral("Br"));
    // The stretch of 1 gives this row all the height the fixed bars leave: in a window 1080 high,
    // 1080 - 48 - 34 - 24 = 974.
    layout->addWidget(Br, 1);

    panStatus = new QWidget(this);
    panStatus->setObjectName(QStringLiteral("panStatus"));
    panStatus->setFixedHeight(24);
    panStatus->setAttribute(Qt::WA_StyledBackground);
    panStatus->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto* statusLayout = new QHBoxLayout(panStatus);
    statusLayout->setContentsMargins(6, 0, 6, 0);
    lbStatus = new QLabel(QStringLiteral("Web Browser"), panStatus);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    statusLayout->addWidget(lbStatus, 1);
    btOk = new QPushButton(QStringLiteral("OK"), panStatus);
    btOk->setObjectName(QStringLiteral("btOk"));
    // Stays hidden and serves as the route to accept(): IsBookAddress clicks it from code, which
    // works on a hidden button as long as it is enabled.
    btOk->hide();
    statusLayout->addWidget(btOk);
    layout->addWidget(panStatus);
}

void TfrmWebBrowser::ConnectHandlers()
{
    connect(actHome, &QAction::triggered, this, &TfrmWebBrowser::actHomeExecute);
    connect(actBack, &QAction::triggered, Br, &TBrowserView::Back);
    connect(actStop, &QAction::triggered, Br, &TBrowserView::Stop);
    connect(actOptions, &QAction::triggered, this, &TfrmWebBrowser::actOptionsExecute);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(edAddress, &QLineEdit::returnPressed, this, &TfrmWebBrowser::edAddressReturn);
    connect(Br, &TBrowserView::UrlChanged, this, [this](const QUrl& Url) {
        // An empty URL is skipped so that the field keeps the address it shows.
        if (!Url.isEmpty())
            edAddress->setText(Url.toString());
    });
    connect(Br, &TBrowserView::LoadProgress, this, [this](int Percent) {
        ProgressBar->setMaximum(100);
        ProgressBar->setValue(Percent);
    });
    // The flag is ignored, so the bar empties after a failed load as well as after a successful
    // one.
    connect(Br, &TBrowserView::LoadFinished, this, [this](bool) { ProgressBar->setValue(0); });
    // An empty Url means the pointer has left the link, which brings the idle caption back. The
    // connection belongs to the page the view holds now; a page set later would need its own.
    connect(Br->View()->page(), &QWebEnginePage::linkHovered, this,
        [this](const QString& Url) { lbStatus->setText(Url.isEmpty() ? QStringLiteral("Web Browser") : Url); });
    connect(Br, &TBrowserView::NewWindowRequested, this, &TfrmWebBrowser::BrNewWindow);
    // An answer of false keeps the address from being loaded. The two flags play no part in the
    // decision.
    Br->SetBeforeNavigate([this](const QUrl& Url, bool, bool) { return BrBeforeNavigate(Url); });
}

// Blocks in a nested event loop until the window closes. The object is meant to be kept and
// executed again, since FFirstOpening lives in it.
std::string TfrmWebBrowser::Execute()
{
    std::string result;
    if (FFirstOpening) {
        FFirstOpening = false;
        actHomeExecute();
    }
    // Borderless over the whole screen, also where no window manager maximizes it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // FIntercepted is not cleared between runs, so it may be read only after Accepted; a rejected
    // run returns the empty result even when an earlier address is still stored.
    if (exec() == QDialog::Accepted)
        result = FIntercepted;
    return result;
}

// Only the exact value "Russian" selects the Russian address; any other language, or no Options,
// selects the English one. The settings are read on each call, so an edited address takes effect
// the next time.
void TfrmWebBrowser::actHomeExecute()
{
    const bool russian = Options && Options->GetValue("System Language") == "Russian";
    const std::string home = russian ? Setting("Russian Library URL", kDefaultRussianLibraryURL)
                                     : Setting("English Library URL", kDefaultEnglishLibraryURL);
    Br->Navigate(QUrl(QString::fromStdString(home)));
}

void TfrmWebBrowser::edAddressReturn()
{
    const QString text = edAddress->text().trimmed();
    if (text.isEmpty())
        return;
    FTyped = AddressToUrl(text.contains(QStringLiteral("://")) || text.startsWith(QStringLiteral("about:"))
            ? text
            : QStringLiteral("https://") + text);
    // A typed book address is taken at once, without starting a navigation.
    if (IsBookAddress(FTyped, true))
        return;
    Br->Navigate(FTyped);
}

// Has side effects on success: it records the address and schedules the closing of the window.
// Schemes other than the three web ones and a typed "file", such as "about", are answered with
// false and leave the state untouched.
bool TfrmWebBrowser::IsBookAddress(const QUrl& Url, bool Typed)
{
    const QString scheme = Url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
    // A page may not hand a local file to the library; the person may.
    if (!web && !(Typed && scheme == QLatin1String("file")))
        return false;
    // The fully encoded form keeps the address in ASCII, with a space as "%20", so the conversion
    // to std::string loses nothing.
    const std::string address = BookAddressOf(Url.toString(QUrl::FullyEncoded).toStdString(),
        Setting("Ascii Text Host", kDefaultAsciiTextHost));
    if (address.empty())
        return false;
    // Must be stored before the click runs, because Execute reads it as soon as the dialog is
    // accepted.
    FIntercepted = address;
    // The window closes once the event that brought the address has returned.
    QMetaObject::invokeMethod(btOk, &QPushButton::click, Qt::QueuedConnection);
    return true;
}

// An address counts as typed when it equals FTyped exactly. An untyped local file is refused
// outright; a typed one that is no book file is allowed to load.
bool TfrmWebBrowser::BrBeforeNavigate(const QUrl& Url)
{
    FLastTranslated = Url;
    const bool typed = Url == FTyped;
    if (Url.isLocalFile() && !typed)
        return false;
    return !IsBookAddress(Url, typed);
}

// The book test comes before the look at UserInitiated, so a book address is taken even from a
// pop-up the person did not ask for. Typed stays at its default of false, which rules out local
// files here.
void TfrmWebBrowser::BrNewWindow(const QUrl& Url, bool UserInitiated)
{
    // No second window is ever opened: a book file is taken, another page the person asked for
    // opens here, and a page's own pop-up goes nowhere.
    if (IsBookAddress(Url))
        return;
    if (UserInitiated)
        Br->Navigate(Url);
}

void TfrmWebBrowser::actOptionsExecute()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgBrowserOptions"));
    dialog.setWindowTitle(TranslateText("Browser options"));
    auto* layout = new QFormLayout(&dialog);
    auto* edEnglishURL = new QLineEdit(QString::fromStdString(Setting("English Library URL", kDefaultEnglishLibraryURL)), &dialog);
    edEnglishURL->setObjectName(QStringLiteral("edEnglishURL"));
    edEnglishURL->setMinimumWidth(420);
    auto* edRussianURL = new QLineEdit(QString::fromStdString(Setting("Russian Library URL", kDefaultRussianLibraryURL)), &dialog);
    edRussianURL->setObjectName(QStringLiteral("edRussianURL"));
    layout->addRow(TranslateText("English Library URL"), edEnglishURL);
    layout->addRow(TranslateText("Russian Library URL"), edRussianURL);
    auto* btClearCookies = new QPushButton(TranslateText("Clear cookies"), &dialog);
    btClearCookies->setObjectName(QStringLiteral("btClearCookies"));
    auto* btClearCache = new QPushButton(TranslateText("Clear cache"), &dialog);
    btClearCache->setObjectName(QStringLiteral("btClearCache"));
    auto* clearRow = new QHBoxLayout();
    clearRow->addWidget(btClearCookies);
    clearRow->addWidget(btClearCache);
    clearRow->addStretch();
    layout->addRow(clearRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QWebEngineProfile* profile = Br->View()->page()->profile();
    // Both clearing buttons act at once, so Cancel does not undo them. Each is then disabled until
    // the dialog is opened again, which shows that the request was made.
    connect(btClearCookies, &QPushButton::clicked, &dialog, [profile, btClearCookies] {
        profile->cookieStore()->deleteAllCookies();
        btClearCookies->setEnabled(false);
    });
    connect(btClearCache, &QPushButton::clicked, &dialog, [profile, btClearCache] {
        profile->clearHttpCache();
        btClearCache->setEnabled(false);
    });
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    TranslateForm(&dialog);
    // Without Options the dialog still opens and shows the defaults, but OK has nowhere to store
    // the entries.
    if (dialog.exec() != QDialog::Accepted || !Options)
        return;
    Options->SetValue("English Library URL", edEnglishURL->text().trimmed().toStdString());
    Options->SetValue("Russian Library URL", edRussianURL->text().trimmed().toStdString());
}
