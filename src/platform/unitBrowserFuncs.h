// unitBrowserFuncs: what the reader and the cover maker ask of the shown page through the browser
// view -- the paragraph shown at a height and a picture of the view.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <vector>

class TBrowserView;

// The points ParagraphAtPoint probes for a view of Width x Height, in order, starting at height Y
// (0 or less: PageMargin + 10). The first row only at its centre; each next row FontSize lower
// (at least one pixel), probed leftwards in steps of 100 pixels -- the second from the centre,
// later ones from the right edge -- until a row at or beyond the bottom has been probed.
std::vector<QPoint> ParagraphProbePoints(
    int Width, int Height, int Y, int PageMargin, int FontSize);

// The paragraph number of an element id "par" followed by decimal digits; -1 for any other id.
int ParagraphOfElementId(const QString& Id);

// The number of the paragraph shown at height Y of Browser (pixels of the view from the top; 0 or
// less means the reading line, PageMargin + 10), 0 over the end-of-page marker, -1 when the probes
// meet no paragraph, the page does not answer or the program is shutting down.
int ParagraphAtPoint(TBrowserView& Browser, int Y, int PageMargin, int FontSize);

// Scripts that mark what is read aloud with classes of the page's style sheet: the paragraph
// element "par" + Paragraph gets "vspeak" (0: no paragraph), and the word at Start, Length (UTF-16
// units of the paragraph's text: the text from the start of its element up to the next paragraph
// element) is wrapped in a "vspokenword" span. Each takes away the marks before it; the page's
// text, its elements and their ids stay as they were. When the text there is not Word (the page
// read the markup otherwise), the occurrence of Word nearest after it is marked instead.
QString MarkSpokenParagraphScript(int Paragraph);
QString MarkSpokenWordScript(int Paragraph, int Start, int Length, const QString& Word);

// What Browser shows, 24 bits a pixel, at the view's size in pixels; a null image when the page
// did not draw in time.
QImage SnapshotBrowser(TBrowserView& Browser);
