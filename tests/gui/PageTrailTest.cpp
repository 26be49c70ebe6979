// The page trail in the reader's main window after the layout changes under it: the scroll bar
// switched on and off in both layouts, the other layout, the frame, the page width, the window's
// size, the options panel opened and closed, the font size and the margin. Once the page has laid
// itself out again, the trail must cut no line, hide no line shown whole, hide the cut line at the
// bottom and leave the scroll bar free. The lines are the page's own boxes (measured by script in
// the page); whether a box's part holds ink is read from the picture the view shows.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitThreadTimer.h"
#include "reader/unitMain.h"
#include "reader/unitOptionsPanel.h"
#include "reader/unitPaging.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The layout changes of the table.
enum class TChange {
    ScrollBar,
    OtherLayout,
    Frame,
    PageWidth,
    WindowSize,
    ClosePanel,
    OpenPanel,
    FontSize,
    Margin
};

// What the page reports of itself: the viewport it laid out in and the boxes of its text lines
// that reach into the viewport, in pixels of the view.
struct TPageReport {
    int Width = 0;
    int Height = 0;
    // The width beside a vertical scroll bar.
    int ClientWidth = 0;
    QList<QRect> Lines;
};

// Every text fragment's boxes, one per line it takes; fragments of one line are joined below.
const char* const kMeasureScript = R"JS(
(function () {
    var h = window.innerHeight, boxes = [], range = document.createRange();
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
        if (!n.data.trim()) continue;
        range.selectNodeContents(n);
        var rects = range.getClientRects();
        for (var i = 0; i < rects.length; i++) {
            var r = rects[i];
            if (r.width < 1 || r.bottom <= 0 || r.top >= h) continue;
            boxes.push([Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right), Math.ceil(r.bottom)]);
        }
    }
    return [window.innerWidth, h, document.documentElement.clientWidth, boxes];
})()
)JS";

std::optional<TPageReport> MeasurePage(TBrowserView& View)
{
    const auto answer = View.Evaluate(QLatin1String(kMeasureScript));
    if (!answer || answer->toList().size() != 4)
        return std::nullopt;
    const QVariantList values = answer->toList();
    TPageReport report;
    report.Width = values[0].toInt();
    report.Height = values[1].toInt();
    report.ClientWidth = values[2].toInt();
    QList<QRect> fragments;
    for (const QVariant& box : values[3].toList()) {
        const QVariantList b = box.toList();
        fragments << QRect(
            QPoint(b[0].toInt(), b[1].toInt()), QPoint(b[2].toInt() - 1, b[3].toInt() - 1));
    }
    std::sort(fragments.begin(), fragments.end(),
        [](const QRect& A, const QRect& B) { return A.top() < B.top(); });
    // Fragments that share most of their height stand on one line.
    for (const QRect& f : fragments) {
        if (!report.Lines.isEmpty()) {
            QRect& line = report.Lines.last();
            const int shared
                = std::min(line.bottom(), f.bottom()) - std::max(line.top(), f.top()) + 1;
            if (shared * 2 > std::min(line.height(), f.height())) {
                line = line.united(f);
                continue;
            }
        }
        report.Lines << f;
    }
    return report;
}

// Whether any pixel of Area differs from the page's background (the picture is 24 bits a pixel).
bool HasInk(const QImage& Picture, const QRect& Area, const QColor& Background)
{
    const QRect area = Area.intersected(Picture.rect());
    const uchar rgb[3]
        = { uchar(Background.red()), uchar(Background.green()), uchar(Background.blue()) };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = Picture.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const uchar* pixel = row + 3 * x;
            if (pixel[0] != rgb[0] || pixel[1] != rgb[1] || pixel[2] != rgb[2])
                return true;
        }
    }
    return false;
}

// Lets events run until Condition holds or the time is up; the condition's own waits on the page
// count against the time.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Condition()) {
        if (clock.elapsed() > TimeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(TChange)

class TPageTrailTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    std::string FBookId;
    std::unique_ptr<TfrmMain> FForm;

    QAction* Action(const char* Name) const
    {
        return FForm->findChild<QAction*>(QLatin1String(Name));
    }
    template <typename T> T* Control(const char* Name) const
    {
        T* control = FForm->findChild<T*>(QLatin1String(Name));
        if (!control)
            qFatal("no control %s", Name);
        return control;
    }
    QWidget* Trail() const { return Control<QWidget>("panPageTrail"); }

    void Start()
    {
        FForm = std::make_unique<TfrmMain>();
        FForm->SetMessageSink([](const QString&) {});
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1100, 900);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QVERIFY(FForm->Book());
    }

    // The page is loaded and has laid itself out at the view's present size.
    bool PageLaidOut()
    {
        TBrowserView& view = *FForm->Display;
        if (FForm->ShowingPage() || view.ReadyState() != kReadyComplete || !view.LoadSucceeded())
            return false;
        const auto report = MeasurePage(view);
        return report && report->Width == view.width() && report->Height == view.height();
    }

    // Empty when the trail stands where it should over the page as it is shown now; else what is
    // wrong. A hidden trail hides nothing and is no fault here.
    QString TrailProblem()
    {
        TBrowserView& view = *FForm->Display;
        if (!Trail()->isVisible())
            return QString();
        const auto report = MeasurePage(view);
        const QImage picture = view.Snapshot().convertToFormat(QImage::Format_RGB888);
        if (!report)
            return QStringLiteral("the page did not answer");
        if (picture.isNull())
            return QStringLiteral("the page drew no picture");
        const QRect trail(Trail()->pos() - view.pos(), Trail()->size());
        const int height = report->Height;
        const int margin = Settings().GetInt("Page Margin", 10);
        const QColor background(
            QLatin1Char('#') + QString::fromStdString(Options->GetValue("Background Color")));
        if (trail.left() != 0 || trail.bottom() != view.height() - 1)
            return QStringLiteral("the trail %1 does not reach the view's bottom")
                .arg(QVariant(trail).toString());
        if (report->ClientWidth < report->Width && trail.right() >= report->ClientWidth)
            return QStringLiteral("the trail reaches x %1 over the scroll bar from x %2")
                .arg(trail.right())
                .arg(report->ClientWidth);
        const int top = trail.top();
        for (const QRect& line : report->Lines) {
            const QRect box = line.intersected(QRect(0, 0, report->ClientWidth, height));
            if (box.isEmpty())
                continue;
            const QRect above(box.left(), box.top(), box.width(), top - box.top());
            const QRect below(box.left(), std::max(top, box.top()), box.width(),
                box.bottom() + 1 - std::max(top, box.top()));
            const bool inkAbove = above.height() > 0 && HasInk(picture, above, background);
            const bool inkBelow = below.height() > 0 && HasInk(picture, below, background);
            const QString where
                = QStringLiteral("the line %1,%2..%3,%4 (trail %5,%6..%7,%8, page %9 wide)")
                      .arg(line.left())
                      .arg(line.top())
                      .arg(line.right())
                      .arg(line.bottom())
                      .arg(trail.left())
                      .arg(trail.top())
                      .arg(trail.right())
                      .arg(trail.bottom())
                      .arg(report->ClientWidth);
            if (inkAbove && inkBelow)
                return where + QStringLiteral(" is cut by the trail");
            if (line.top() >= 0 && line.bottom() < height - margin - 2 && inkBelow)
                return where + QStringLiteral(" is shown whole but covered");
            if (line.bottom() >= height && inkAbove)
                return where + QStringLiteral(" is cut by the view but not covered");
            if (inkBelow) {
                const QRect left(
                    box.left(), below.top(), trail.left() - box.left(), below.height());
                const QRect right(
                    trail.right() + 1, below.top(), box.right() - trail.right(), below.height());
                if ((left.width() > 0 && HasInk(picture, left, background))
                    || (right.width() > 0 && HasInk(picture, right, background)))
                    return where + QStringLiteral(" shows beside the trail");
            }
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        TBookObject* book = ImportFile(*Library,
            CorpusFile("gutenberg/pg1342-pride-and-prejudice.txt").toStdString(), kImportPlainText);
        QVERIFY(book);
        FBookId = book->GeneralInfo()->GetValue("Uniquie Identifier");
        QVERIFY(!FBookId.empty());
    }

    void init()
    {
        Options->SetValue("SelectedBook", FBookId);
        Options->SetValue("Font Name", "DejaVu Sans");
        Options->SetInt("Font Size", 22);
        Options->SetInt("Page Margin", 10);
        Options->SetInt("Page Width", 90);
        Options->SetInt("Page Height", 96);
        Options->SetValue("Background Color", "C0CBCA");
        Options->SetBool("Show Frame", true);
    }

    void cleanup() { FForm.reset(); }

    void trailFollowsTheLayout_data()
    {
        QTest::addColumn<bool>("professional");
        QTest::addColumn<bool>("scrollBar");
        // The options panel is open while the trail is shown (its controls make the change).
        QTest::addColumn<bool>("panelOpen");
        QTest::addColumn<TChange>("change");
        // The view changes its size: the change has come once it has another.
        QTest::addColumn<bool>("resizes");
        // The trail shows again afterwards; otherwise it is hidden.
        QTest::addColumn<bool>("trailShown");
        QTest::newRow("scroll bar on, professional layout")
            << true << false << true << TChange::ScrollBar << false << true;
        QTest::newRow("scroll bar on, normal layout")
            << false << false << true << TChange::ScrollBar << false << true;
        QTest::newRow("scroll bar off, professional layout")
            << true << true << true << TChange::ScrollBar << false << true;
        QTest::newRow("scroll bar off, normal layout")
            << false << true << true << TChange::ScrollBar << false << true;
        QTest::newRow("normal to professional layout")
            << false << false << true << TChange::OtherLayout << true << true;
        QTest::newRow("professional to normal layout, scroll bar on")
            << true << true << true << TChange::OtherLayout << true << true;
        QTest::newRow("frame hidden") << false << false << true << TChange::Frame << true << true;
        QTest::newRow("page width") << true << true << true << TChange::PageWidth << true << true;
        QTest::newRow("window size")
            << false << true << false << TChange::WindowSize << true << true;
        QTest::newRow("options panel closed")
            << true << false << true << TChange::ClosePanel << true << true;
        // Opening the panel and a new style sheet hide the trail until the next page down.
        QTest::newRow("options panel opened")
            << false << false << false << TChange::OpenPanel << true << false;
        QTest::newRow("font size") << true << true << true << TChange::FontSize << false << false;
        QTest::newRow("page margin") << false << false << true << TChange::Margin << false << false;
    }
    void trailFollowsTheLayout()
    {
        QFETCH(bool, professional);
        QFETCH(bool, scrollBar);
        QFETCH(bool, panelOpen);
        QFETCH(TChange, change);
        QFETCH(bool, resizes);
        QFETCH(bool, trailShown);
        Options->SetBool("Professional Layout", professional);
        Options->SetBool("Show ScrollBar", scrollBar);
        // A long chapter: a screen of text below the one shown.
        TBookObject* stored = Library->FindBookById(FBookId);
        stored->SetCurrentParagraph(stored->FirstParagraphOfPage(3) + 3);
        QVERIFY(stored->SaveInfo());
        Start();
        // The start-up's own trail comes a few status ticks after the first show; it is over first.
        QSignalSpy ticks(FForm->Paging()->tmStatus(), &TThreadTimer::Timer);
        QVERIFY(WaitUntil([&] { return ticks.count() > kTrailDelayTicks + 2; }, 20000));
        QVERIFY(Trail()->isVisible());

        if (panelOpen) {
            Action("actOptions")->trigger();
            QVERIFY(FForm->panOptions->isVisible());
        }
        QVERIFY(WaitUntil([this] { return PageLaidOut(); }, 20000));
        Action("actPgDn")->trigger();
        QVERIFY(Trail()->isVisible());
        const QString before = TrailProblem();
        QVERIFY2(before.isEmpty(), qPrintable(QStringLiteral("before the change: ") + before));

        const QSize size = FForm->Display->size();
        switch (change) {
        case TChange::ScrollBar:
            Control<QCheckBox>("cbShowScrollBar")->click();
            break;
        case TChange::OtherLayout:
            Control<QButtonGroup>("grpLayout")->button(professional ? 0 : 1)->click();
            break;
        case TChange::Frame:
            Control<QCheckBox>("ckShowFrame")->click();
            break;
        case TChange::PageWidth:
            Control<QSlider>("trPageWidth")->setValue(70);
            break;
        case TChange::WindowSize:
            FForm->resize(900, 760);
            break;
        case TChange::ClosePanel:
        case TChange::OpenPanel:
            Action("actOptions")->trigger();
            break;
        case TChange::FontSize:
            Control<QSpinBox>("edFontSize")->setValue(27);
            break;
        case TChange::Margin:
            Control<QSpinBox>("edPageMargin")->setValue(24);
            break;
        }
        QString problem;
        const bool settled = WaitUntil(
            [&] {
                problem.clear();
                if ((resizes && FForm->Display->size() == size) || !PageLaidOut())
                    return false;
                if (Trail()->isVisible() != trailShown) {
                    problem
                        = QStringLiteral("the trail is %1").arg(trailShown ? "hidden" : "shown");
                    return false;
                }
                problem = TrailProblem();
                return problem.isEmpty();
            },
            30000);
        QVERIFY2(settled,
            qPrintable(
                problem.isEmpty() ? QStringLiteral("the page never laid out again") : problem));
    }
};

VELMORA_GUI_TEST_MAIN(TPageTrailTest)
#include "PageTrailTest.moc"
