/*
 * Finds which numbered paragraph a view shows at a height, builds the page scripts that mark what
 * is read aloud, and takes a picture of the view. The paragraph search lays out probe points, asks
 * the page in batches for the element ids there and stops at the first paragraph id. The marking
 * functions only return script text for the caller to run; each script first unwraps the word
 * marks left by an earlier one.
 */
#include "platform/unitBrowserFuncs.h"

#include "platform/unitBrowser.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QWebEngineView>

#include <algorithm>

namespace {

// Probes asked of the page in one exchange.
constexpr size_t kProbesPerExchange = 256;

bool IsParagraphId(const QString& Id) { return Id.startsWith(QLatin1String("par")); }

} // namespace

// With Width 250, Height 40, Y 0, PageMargin 5 and FontSize 16 the points are (125,15), then
// (125,31) and (25,31), then (250,47), (150,47) and (50,47); 47 is past the bottom, so the loop
// ends. A Y at or beyond Height gives the first point alone.
std::vector<QPoint> ParagraphProbePoints(int Width, int Height, int Y, int PageMargin, int FontSize)
{
    // A font size of 0 would probe the same row for ever.
    const int step = std::max(FontSize, 1);
    int x = Width / 2;
    int y = Y <= 0 ? PageMargin + 10 : Y;
    std::vector<QPoint> points { QPoint(x, y) };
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
    // toInt would accept a sign, as in "par+5", so a digit must follow the prefix. Trailing text
    // ("par12x") or a number too big for an int clears ok below and gives -1 as well.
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
    // ElementIdsAt runs pending events while it waits, and one of them may destroy the view; the
    // pointer is then null and no further batch is asked.
    QPointer<TBrowserView> alive(&Browser);
    for (size_t first = 0; first < points.size(); first += kProbesPerExchange) {
        const size_t last = std::min(points.size(), first + kProbesPerExchange);
        const QList<QPoint> batch(points.begin() + static_cast<std::ptrdiff_t>(first),
            points.begin() + static_cast<std::ptrdiff_t>(last));
        if (!alive)
            return -1;
        const QStringList ids = Browser.ElementIdsAt(batch);
        // A batch holds at least one point, so a list of another size means that the page did not
        // answer.
        if (ids.size() != batch.size())
            return -1;
        for (const QString& id : ids) {
            if (IsParagraphId(id))
                return ParagraphOfElementId(id);
        }
    }
    return -1;
}

namespace {

// Unwraps every word mark (merging the text it split) and the paragraph mark.
const char* const kUnmarkSpoken
    = "var old=document.querySelectorAll('span.vspokenword');"
      "for(var i=0;i<old.length;i++){var o=old[i],up=o.parentNode;"
      "while(o.firstChild)up.insertBefore(o.firstChild,o);up.removeChild(o);up.normalize();}";

} // namespace

QString MarkSpokenParagraphScript(int Paragraph)
{
    return QStringLiteral("(function(n){%1"
                          "var o=document.querySelectorAll('.vspeak');"
                          "for(var i=0;i<o.length;i++)o[i].classList.remove('vspeak');"
                          "var e=n>0?document.getElementById('par'+n):null;"
                          "if(e)e.classList.add('vspeak');return true;})(%2)")
        .arg(QLatin1String(kUnmarkSpoken))
        .arg(Paragraph);
}

// The script joins the text nodes from the paragraph's element up to the next paragraph and
// compares the text at Start with Word. On a mismatch it takes the next occurrence, else the last
// one before. Each text node the word touches gets a span of its own: over "Hel" and "lo you",
// Start 0 and Length 5 wrap "lo" and "Hel" separately.
QString MarkSpokenWordScript(int Paragraph, int Start, int Length, const QString& Word)
{
    // A JSON document has an array or object at its top, hence the array here and the [0] in the
    // script. The word is filled in last, so a "%1" inside it is not taken for a placeholder.
    const QString word = QString::fromUtf8(
        QJsonDocument(QJsonArray { Word }).toJson(QJsonDocument::Compact));
    return QStringLiteral(
        "(function(n,s,l,w){%1"
        "var e=n>0?document.getElementById('par'+n):null;if(!e||l<=0)return false;"
        "var nodes=[],starts=[],text='';"
        "var walk=document.createTreeWalker(document.body,NodeFilter.SHOW_ELEMENT|NodeFilter.SHOW_TEXT);"
        "walk.currentNode=e;"
        "for(var t=walk.nextNode();t;t=walk.nextNode()){"
        "if(t.nodeType===1){if(/^par[0-9]+$/.test(t.id)&&!e.contains(t))break;continue;}"
        "nodes.push(t);starts.push(text.length);text+=t.data;}"
        "if(text.substr(s,l)!==w){var f=text.indexOf(w,Math.max(0,s));"
        "if(f<0)f=text.lastIndexOf(w,s);if(f<0)return false;s=f;}"
        "var end=s+l,marked=false;"
        "for(var k=nodes.length-1;k>=0;k--){"
        "var a=Math.max(s,starts[k]),b=Math.min(end,starts[k]+nodes[k].data.length);"
        "if(a>=b)continue;"
        "var mid=nodes[k].splitText(a-starts[k]);mid.splitText(b-a);"
        "var span=document.createElement('span');span.className='vspokenword';"
        "mid.parentNode.insertBefore(span,mid);span.appendChild(mid);marked=true;}"
        "return marked;})(%2,%3,%4,%5[0])")
        .arg(QLatin1String(kUnmarkSpoken))
        .arg(Paragraph)
        .arg(Start)
        .arg(Length)
        .arg(word);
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
