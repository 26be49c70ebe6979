/*
 * Shows the contents page in a browser view and turns its paragraph links into jumps in the
 * reader. A hook sees each navigation first: a paragraph link is cancelled and its jump queued on
 * the event loop, while other addresses load normally.
 */
#include "reader/unitTOC.h"

#include "common/unitAnsi.h"
#include "platform/unitBrowser.h"
#include "render/unitViewerFuncs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kFormWidth = 575;
constexpr int kFormHeight = 451;

} // namespace

TfrmTOC::TfrmTOC(QWidget* Parent)
    : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmTOC"));
    setWindowTitle(QStringLiteral("Table of Contents"));
    resize(kFormWidth, kFormHeight);

    TOC = new TBrowserView(TPageKind::pkLocal, this);
    TOC->setObjectName(QStringLiteral("TOC"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(TOC);

    TOC->SetBeforeNavigate([this](const QUrl& Url, bool, bool) { return TOCBeforeNavigate(Url); });
    connect(TOC, &TBrowserView::LoadFinished, this, &TfrmTOC::ContentsShown);
}

void TfrmTOC::ShowContents()
{
    // Centred only on the first showing, so a moved window reopens where it was left. With 1920 x
    // 1040 free at 0,0 the centres are 959,519 and 287,225, giving 672,294.
    if (!FPlaced) {
        FPlaced = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
    TOC->Navigate(
        QString::fromStdString(ToUtf8(TemplatesFolder() + kContentsFileName, AnsiCodePage())));
}

bool TfrmTOC::TOCBeforeNavigate(const QUrl& Url)
{
    const std::optional<int> paragraph = ContentsLinkParagraph(Url);
    if (!paragraph)
        return true;
    // Out of the browser's question: showing the page waits for the reader's browser.
    QTimer::singleShot(0, this, [this, number = *paragraph] { FollowLink(number); });
    // False cancels the load, so the contents page stays in the view.
    return false;
}

void TfrmTOC::FollowLink(int Paragraph)
{
    // Calling an empty std::function throws, hence the test; the window closes either way.
    if (Paragraph != 0 && FShowPage)
        FShowPage(Paragraph, true, true);
    close();
}
