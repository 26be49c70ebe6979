// The LCD display and the tiled panel: what they hold and what they draw.
#include "GuiTestSupport.h"

#include "platform/unitLcdDisplay.h"
#include "platform/unitTilePanel.h"

#include <QPainter>

namespace {

// The comparison is exact and includes alpha, so blended edge pixels are not counted. The result
// is in image pixels, which equal widget units only at a device pixel ratio of 1.
int CountColor(const QImage& Image, const QColor& Color)
{
    int count = 0;
    for (int y = 0; y < Image.height(); ++y) {
        for (int x = 0; x < Image.width(); ++x) {
            if (Image.pixelColor(x, y) == Color)
                ++count;
        }
    }
    return count;
}

}

// Renders each widget with grab(), which needs no shown window, and checks pixels of the resulting
// image. The widgets are local to each test, so no state passes between them.
class TPlatformWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void lcdLinesReadBackAndMissingOnesAreEmpty()
    {
        TLcdDisplay lcd;
        lcd.SetLine(1, QStringLiteral("second"));
        QCOMPARE(lcd.Line(0), QString());
        QCOMPARE(lcd.Line(1), QStringLiteral("second"));
        QCOMPARE(lcd.Line(7), QString());
        QCOMPARE(lcd.Lines().size(), 2);
        lcd.SetLine(-1, QStringLiteral("ignored"));
        QCOMPARE(lcd.Lines().size(), 2);
    }

    void lcdDrawsLitTextOnlyWhereThereIsText()
    {
        TLcdDisplay lcd;
        const QColor background(0, 0, 0);
        lcd.SetColors(background, QColor(0, 255, 0));
        lcd.SetColumns(8);
        lcd.resize(lcd.sizeHint());
        const QImage blank = lcd.grab().toImage();
        lcd.SetLine(0, QStringLiteral("12:34"));
        const QImage lit = lcd.grab().toImage();
        // Lit text is pure green at 255, so a threshold of 200 passes over anything drawn dimmer
        // and also skips faint glyph edges.
        auto brightGreen = [](const QImage& Image) {
            int count = 0;
            for (int y = 0; y < Image.height(); ++y)
                for (int x = 0; x < Image.width(); ++x)
                    count += Image.pixelColor(x, y).green() > 200 ? 1 : 0;
            return count;
        };
        QCOMPARE(brightGreen(blank), 0);
        QVERIFY(brightGreen(lit) > 20);
        // The text is still set here, so the missing bright pixels come from the disabled state
        // alone.
        lcd.setEnabled(false);
        QCOMPARE(brightGreen(lcd.grab().toImage()), 0);
    }

    void tilePanelRepeatsItsTileAndFallsBackToItsColour()
    {
        TTilePanel panel;
        panel.resize(40, 30);
        panel.SetColor(QColor(1, 2, 3));
        QCOMPARE(CountColor(panel.grab().toImage(), QColor(1, 2, 3)), 40 * 30);

        QPixmap tile(10, 10);
        tile.fill(QColor(200, 0, 0));
        {
            // The inner block ends the painter before the pixmap is handed to the panel.
            QPainter painter(&tile);
            painter.fillRect(0, 0, 1, 1, QColor(0, 0, 200));
        }
        panel.SetTile(tile);
        QVERIFY(panel.HasTile());
        const QImage tiled = panel.grab().toImage();
        // Tiling starts at the top left corner, so the blue pixel recurs at multiples of 10. (10,
        // 20) is such a corner, while (35, 25) falls on (5, 5) inside a tile and is red.
        QCOMPARE(tiled.pixelColor(0, 0), QColor(0, 0, 200));
        QCOMPARE(tiled.pixelColor(10, 20), QColor(0, 0, 200));
        QCOMPARE(tiled.pixelColor(35, 25), QColor(200, 0, 0));
        // 40 by 30 holds 4 columns and 3 rows of whole tiles, with one blue pixel in each: 12.
        QCOMPARE(CountColor(tiled, QColor(0, 0, 200)), 4 * 3);

        // A null pixmap takes the tile away, and the colour set at the beginning fills all 1200
        // pixels again.
        panel.SetTile(QPixmap());
        QVERIFY(!panel.HasTile());
        QCOMPARE(CountColor(panel.grab().toImage(), QColor(1, 2, 3)), 40 * 30);
    }
};

VELMORA_GUI_TEST_MAIN(TPlatformWidgetsTest)
#include "PlatformWidgetsTest.moc"
