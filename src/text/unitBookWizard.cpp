#include "text/unitBookWizard.h"

#include "common/unitResample.h"
#include "common/unitStringList.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitBrowserFuncs.h"
#include "render/unitViewerFuncs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>

namespace {

constexpr int kWizardWidth = 692;
constexpr int kWizardHeight = 569;
constexpr int kExposeTimeoutMs = 5000;
constexpr int kDrawTimeoutMs = 5000;
constexpr int kDrawRetryMs = 40;

// Lets events run until the window is on the screen, so that its browser view draws.
void WaitExposed(QWidget& Window)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kExposeTimeoutMs) {
        const QWindow* handle = Window.windowHandle();
        if (handle != nullptr && handle->isExposed())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

bool IsFlatPicture(const QImage& Picture)
{
    if (Picture.isNull())
        return true;
    const QRgb first = Picture.pixel(0, 0);
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            if (Picture.pixel(x, y) != first)
                return false;
    return true;
}

TImage ImageOfPicture(const QImage& Picture, int Width, int Height)
{
    TImage image;
    image.Allocate(Width, Height, TRgb { 255, 255, 255 });
    const QImage rgb = Picture.convertToFormat(QImage::Format_RGB888);
    const int w = std::min(Width, rgb.width());
    const int h = std::min(Height, rgb.height());
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, TRgb { line[3 * x], line[3 * x + 1], line[3 * x + 2] });
    }
    return image;
}

TfrmBookWizard::TfrmBookWizard(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmBookWizard"));
    setWindowTitle(QStringLiteral("Book Creation Wizard"));
    setFixedSize(kWizardWidth, kWizardHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0, 62, 86));
    setPalette(colours);
    setAutoFillBackground(true);

    Label1 = new QLabel(QStringLiteral("Preparing Cover Page ..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont large(QStringLiteral("Arial"));
    large.setPixelSize(28);
    large.setBold(true);
    Label1->setFont(large);
    Label1->setStyleSheet(QStringLiteral("color: lime;"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 12, kWizardWidth, 48);

    Display = new TBrowserView(TPageKind::pkLocal, this);
    Display->setObjectName(QStringLiteral("Display"));
    Display->SetScrollBarsVisible(false);
    Display->setGeometry(
        (kWizardWidth - kCoverPageWidth) / 2, 72, kCoverPageWidth, kCoverPageHeight);
}

bool TfrmBookWizard::MakeCover(TBookObject& Book, TImage& Target)
{
    // The cover page is made in a folder of its own: the reader's page and style sheet in the
    // templates folder stay as they are, so the open book keeps its look.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmora-cover-XXXXXX"));
    if (!folder.isValid())
        return false;
    const std::string dir = QDir(folder.path()).canonicalPath().toStdString() + "/";
    return WriteCoverPageTo(Book, dir) && PhotographCover(dir + kPageFileName, Target);
}

bool TfrmBookWizard::PhotographCover(const std::string& PageFile, TImage& Target)
{
    // A view shown again first shows what it drew before it was hidden, the previous book's
    // cover; only once it has drawn the blank page is a picture with text this book's.
    if (!Display->NavigateAndWait(QStringLiteral("about:blank")) || PhotographPage(true).isNull())
        return false;
    if (!Display->NavigateAndWait(QString::fromStdString(PageFile)))
        return false;
    const QImage shot = PhotographPage(false);
    if (shot.isNull())
        return false;
    TImage cover = LanczosResample(
        ImageOfPicture(shot, kCoverPageWidth, kCoverPageHeight), kCoverWidth, kCoverHeight);
    if (cover.Empty())
        return false;
    Target = std::move(cover);
    return true;
}

QImage TfrmBookWizard::PhotographPage(bool Flat)
{
    // A view just shown may be photographed before the page's first frame has reached it: the
    // picture is then the page's background colour alone, or what the view showed before. The
    // cover page always has its frame and text and the blank page has nothing, so the picture is
    // taken again until it is as the page must look.
    QPointer<TfrmBookWizard> self(this);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QImage shot = SnapshotBrowser(*Display);
        if (!self || shot.isNull())
            return QImage();
        if (IsFlatPicture(shot) == Flat)
            return shot;
        if (clock.elapsed() >= kDrawTimeoutMs)
            return QImage();
        QEventLoop wait;
        QTimer::singleShot(kDrawRetryMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

namespace {

// Shows Wizard centred while Make runs, as only a shown view draws.
template <typename TMake>
bool WhileShown(TfrmBookWizard& Wizard, TMake Make)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        Wizard.move(screen->availableGeometry().center() - Wizard.rect().center());
    Wizard.show();
    WaitExposed(Wizard);
    const bool made = Make();
    Wizard.hide();
    return made;
}

} // namespace

bool ShowAndMakeCover(TfrmBookWizard& Wizard, TBookObject& Book)
{
    return WhileShown(Wizard, [&] { return Wizard.MakeCover(Book, Book.Picture); });
}

bool ShowAndPhotographCover(TfrmBookWizard& Wizard, const std::string& PageFile, TImage& Target)
{
    return WhileShown(Wizard, [&] { return Wizard.PhotographCover(PageFile, Target); });
}
