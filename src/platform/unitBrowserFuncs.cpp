/*
 * Finds the paragraph at a height of the page by hit-testing a grid of points, and takes a picture
 * of the view at its own size. ParagraphAtPoint has the grid built, sends it to the page in
 * batches and turns the first paragraph id that comes back into a number. Both entry points wait
 * for the page while events run, so they belong on the interface thread.
 */
#include "platform/unitBrowserFuncs.h"

#include "platform/unitBrowser.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWebEngineView>

#include <algorithm>

namespace {

// Probes asked of the page in one exchange.
constexpr size_t kProbesPerExchange = 256;

bool IsParagraphId(const QString& Id) { return Id.startsWith(QLatin1String("par")); }

} // namespace

std::vector<QPoint> ParagraphProbePoints(int Width, int Height, int Y, int PageMargin, int FontSize)
{
    // A font size of 0 would probe the same row for ever.
    const int step = std::max(FontSize, 1);
    int x = Width / 2;
    int y = Y <= 0 ? PageMargin + 10 : Y;
    std::vector<QPoint> points { QPoint(x, y) };
    // With Width 250, Height 100, a start at 30 and steps of 40, the rows probed are 30 (x 125),
    // 70 (x 125, 25) and 110 (x 250, 150, 50).
    while (y > 0 && y < Height) {
        y += step;
        do {
            points.emplace_back(x, y);
            x -= 100;
        } while (x > 0);
        x = Width;
    }
    return points;
}

int ParagraphOfElementId(const QString& Id)
{
    // The digit test keeps out "par-5" and "par+5", whose signs toInt would accept.
    if (!IsParagraphId(Id) || Id.size() < 4 || !Id.at(3).isDigit())
        return -1;
    bool ok = false;
    const int number = Id.mid(3).toInt(&ok, 10);
    return ok && number >= 0 ? number : -1;
}

int ParagraphAtPoint(TBrowserView& Browser, int Y, int PageMargin, int FontSize)
{
    if (QCoreApplication::closingDown() || QCoreApplication::instance() == nullptr)
        return -1;
    const std::vector<QPoint> points
        = ParagraphProbePoints(Browser.width(), Browser.height(), Y, PageMargin, FontSize);
    QPointer<TBrowserView> alive(&Browser);
    for (size_t first = 0; first < points.size(); first += kProbesPerExchange) {
        const size_t last = std::min(points.size(), first + kProbesPerExchange);
        const QList<QPoint> batch(points.begin() + static_cast<std::ptrdiff_t>(first),
            points.begin() + static_cast<std::ptrdiff_t>(last));
        // The previous exchange ran events, which may have destroyed the view.
        if (!alive)
            return -1;
        const QStringList ids = Browser.ElementIdsAt(batch);
        if (ids.size() != batch.size())
            return -1;
        for (const QString& id : ids) {
            if (IsParagraphId(id))
                return ParagraphOfElementId(id);
        }
    }
    return -1;
}

QImage SnapshotBrowser(TBrowserView& Browser)
{
    QImage shot = Browser.Snapshot();
    if (shot.isNull())
        return shot;
    // On a high-density screen the view draws more pixels than it is wide; the picture keeps the
    // view's own size.
    const QSize size = Browser.View()->size();
    if (shot.size() != size)
        shot = shot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shot.setDevicePixelRatio(1.0);
    return shot.convertToFormat(QImage::Format_RGB888);
}
