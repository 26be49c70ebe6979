// The paragraph at a height of the shown page -- the probe pattern, the ids, real pages with
// paragraphs in the centre, on the left, below gaps and none at all -- and the picture of a view.
#include "GuiTestSupport.h"

#include "platform/unitBrowser.h"
#include "platform/unitBrowserFuncs.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Style comes after the base rules in the same style element, so a test can override them. Body
// goes in as it is, without escaping.
QByteArray Page(const QByteArray& Style, const QByteArray& Body)
{
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><style>html, body { margin: 0; "
           "padding: 0; }"
           "div { margin: 0; }"
        + Style + "</style></head><body>" + Body + "</body></html>";
}

// Paragraphs par<First>.. of Height pixels, full width, one under the other from Top.
QByteArray Paragraphs(int First, int Count, int Height, int Top = 0)
{
    // The head is written even for Top 0, where it has no height and moves nothing. Its id holds
    // no paragraph number, so probes that land on it go on searching.
    QByteArray body = "<div id='head' style='height:" + QByteArray::number(Top) + "px'></div>";
    // Paragraph i starts at Top + (i - First) * Height: Paragraphs(7, 10, 30, 100) puts par7 at
    // 100 to 129 and par8 at 130.
    for (int i = First; i < First + Count; ++i)
        body += "<div id='par" + QByteArray::number(i) + "' style='height:"
            + QByteArray::number(Height) + "px'>Paragraph " + QByteArray::number(i) + "</div>";
    return body;
}

} // namespace

class TBrowserFuncsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FFolder;
    std::unique_ptr<TBrowserView> FView;

    // A failed QVERIFY in here leaves only this helper. The failure is recorded, but the calling
    // test runs on with whatever the view holds.
    void Show(const QByteArray& Html)
    {
        const QString path = FFolder.filePath(QStringLiteral("page.html"));
        WriteFile(path, Html);
        QVERIFY(FView->NavigateAndWait(path));
    }

private slots:
    void init()
    {
        QVERIFY(FFolder.isValid());
        FView = std::make_unique<TBrowserView>(TPageKind::pkLocal);
        FView->SetScrollBarsVisible(false);
        // The page rows count on this size: the centre is at x 400, a y of 590 is still inside the
        // view and 700 is below it.
        ShowView(*FView, QSize(800, 600));
    }
    void cleanup() { FView.reset(); }

    void paragraphOfElementId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("paragraph");
        QTest::newRow("paragraph") << "par12" << 12;
        // Zero is a real paragraph number, which is why "none" has to be -1.
        QTest::newRow("end of page marker") << "par0" << 0;
        QTest::newRow("no number") << "par" << -1;
        QTest::newRow("letters after par") << "part" << -1;
        QTest::newRow("digits then letters") << "par12x" << -1;
        // A plain integer conversion would accept the sign, so the id must be checked for digits
        // only.
        QTest::newRow("sign") << "par-3" << -1;
        QTest::newRow("other id") << "vtext" << -1;
        QTest::newRow("other id with digits") << "img1234" << -1;
        QTest::newRow("no id") << "" << -1;
        // The number is above the int limit of 2147483647 and must give -1, not a wrapped value.
        QTest::newRow("too large") << "par99999999999" << -1;
    }
    void paragraphOfElementId()
    {
        QFETCH(QString, id);
        QFETCH(int, paragraph);
        QCOMPARE(ParagraphOfElementId(id), paragraph);
    }

    void probesCentreThenLeftwardsThenFromTheRightEdge()
    {
        const std::vector<QPoint> points = ParagraphProbePoints(400, 100, 30, 10, 40);
        // Rows are 40 apart, the last argument, and points in a row 100 apart. The first row has
        // only the centre, the second goes left from it, the third starts at the right edge. The
        // search ends with the row at 110, the first one past the height of 100.
        const std::vector<QPoint> expected { { 200, 30 }, { 200, 70 }, { 100, 70 }, { 400, 110 },
            { 300, 110 }, { 200, 110 }, { 100, 110 } };
        QCOMPARE(points, expected);
    }

    void probesStartAtTheReadingLineWithoutAHeight()
    {
        for (int y : { 0, -5 }) {
            const std::vector<QPoint> points = ParagraphProbePoints(400, 100, y, 25, 50);
            // With y 30 the search above starts at exactly 30. Zero and negative heights are not
            // used as a start, and both give the same first point.
            QCOMPARE(points.front(), QPoint(200, 35));
        }
    }

    void probesEndEvenWithoutAFontSize()
    {
        // A step of zero or less would never move down, so the search needs a step of its own to
        // get past the height of 50.
        for (int fontSize : { 0, -22 }) {
            const std::vector<QPoint> points = ParagraphProbePoints(300, 50, 10, 10, fontSize);
            QVERIFY(!points.empty());
            QVERIFY(points.back().y() >= 50);
        }
    }

    void paragraphAtHeightsOfARealPage_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("paragraph");
        const QByteArray column = Page("", Paragraphs(1, 30, 30));
        QTest::newRow("inside the second paragraph") << column << 45 << 2;
        QTest::newRow("reading line") << column << 0 << 1;
        // 590 lies in par20, which covers 570 to 599.
        QTest::newRow("far down") << column << 590 << 20;
        // Below the head the probes move down by the font size until they meet a paragraph.
        QTest::newRow("over a head above paragraphs")
            << Page("", Paragraphs(7, 10, 30, 100)) << 20 << 7;
        // The two paragraphs end at 60, so 200 is inside the marker and the answer is its number
        // 0, not -1.
        QTest::newRow("end of page marker")
            << Page("", Paragraphs(1, 2, 30) + "<div id='par0' style='height:500px'></div>") << 200
            << 0;
        QTest::newRow("no paragraph anywhere")
            << Page("", "<div id='head' style='height:2000px'>Head</div>") << 20 << -1;
        QTest::newRow("other ids only")
            << Page("", "<div id='img1234' style='height:2000px'>Picture</div>") << 20 << -1;
        // The column is 900 pixels high and has a paragraph at 700, but the view shows only the
        // first 600.
        QTest::newRow("below the view") << column << 700 << -1;
        // A narrow paragraph on the left is missed in the centre and found by the second row.
        QTest::newRow("narrow paragraph on the left")
            << Page("#par5 { width: 150px; height: 300px; }", "<div id='par5'>Narrow</div>") << 20
            << 5;
        // Only the later rows, which start at the right edge, reach a paragraph on the right.
        QTest::newRow("narrow paragraph on the right") << Page(
            "#par9 { margin-left: 700px; width: 100px; height: 600px; }",
            "<div id='par9'>Right</div>") << 20 << 9;
    }
    void paragraphAtHeightsOfARealPage()
    {
        QFETCH(QByteArray, html);
        QFETCH(int, y);
        QFETCH(int, paragraph);
        Show(html);
        QCOMPARE(ParagraphAtPoint(*FView, y, 10, 22), paragraph);
    }

    void paragraphAtPointOfAPageThatDoesNotAnswerIsNone()
    {
        // This view has never been given a page, so there is no element to ask for.
        TBrowserView fresh(TPageKind::pkLocal);
        QCOMPARE(ParagraphAtPoint(fresh, 20, 10, 22), -1);
    }

    void snapshotHoldsWhatTheViewShowsAtItsSize()
    {
        Show(Page("html, body { background: #ffffff; }"
                  "#block { position: absolute; left: 100px; top: 50px; width: 200px; height: "
                  "100px; background: #c00000; }",
            "<div id='block'></div>"));
        const QImage shot = SnapshotBrowser(*FView);
        QCOMPARE(shot.size(), QSize(800, 600));
        QCOMPARE(shot.format(), QImage::Format_RGB888);
        // The block covers x 100 to 299 and y 50 to 149. The three points lie inside it, left of
        // it and below it, so a shifted or scaled picture fails.
        QCOMPARE(QColor(shot.pixel(200, 100)), QColor(0xc0, 0, 0));
        QCOMPARE(QColor(shot.pixel(50, 100)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(200, 300)), QColor(Qt::white));
    }
};

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class definition.
VELMORA_GUI_TEST_MAIN(TBrowserFuncsTest)
#include "BrowserFuncsTest.moc"
