/*
 * Places the page and its shadow on the table and decides which bars and frame parts of the window
 * are visible. The Compute functions only calculate from their arguments, while the others read or
 * store settings and apply the results to the widgets passed in. Settings therefore have to be
 * stored before LayoutPage or ApplyFrame is called. Many of the widgets may be null and are then
 * skipped.
 */
#include "reader/unitPageLayout.h"

#include "app/unitSettings.h"
#include "platform/unitBrowser.h"
#include "platform/unitTilePanel.h"

#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// Rounds to the nearest pixel and turns a negative result into 0, so a percentage of -1 gives an
// empty length.
int PercentOf(int Percent, int Length)
{
    const long value = std::lround(static_cast<double>(Percent) * Length / 100.0);
    return value < 0 ? 0 : static_cast<int>(value);
}

void ShowWidget(QWidget* Widget, bool Visible)
{
    if (Widget)
        Widget->setVisible(Visible);
}

void ApplyFrameLayout(const TLayoutWidgets& W, const TFrameLayout& Layout)
{
    ShowWidget(W.panToolbar, Layout.Toolbar);
    ShowWidget(W.panUpperBar, Layout.UpperBar);
    ShowWidget(W.panFrameBottom, Layout.Frame);
    ShowWidget(W.panFrameLeft, Layout.Frame);
    ShowWidget(W.panFrameRight, Layout.Frame);
}

}

TPageGeometry ComputePageGeometry(const QSize& Table, int WidthPercent, int HeightPercent)
{
    TPageGeometry g;
    const int width = PercentOf(WidthPercent, Table.width());
    const int height = PercentOf(HeightPercent, Table.height());
    // On a 1000 by 600 table, 80 and 90 percent give an 800 by 540 page at (100, 30). Its shadow
    // starts at (103, 33) and measures 803 by 543, so it shows 6 pixels past the right and bottom
    // edges. A full-size page starts at 0 and has no room for one.
    g.Page = QRect((Table.width() - width) / 2, (Table.height() - height) / 2, width, height);
    g.ShadowVisible = g.Page.left() > 3 && g.Page.top() > 3;
    if (g.ShadowVisible)
        g.Shadow = QRect(g.Page.left() + 3, g.Page.top() + 3, width + 3, height + 3);
    return g;
}

TFrameLayout ComputeFrameLayout(bool Professional, bool ShowFrame)
{
    TFrameLayout layout;
    layout.Toolbar = Professional;
    layout.UpperBar = !Professional;
    // The frame belongs to the normal layout, so the professional one hides it even when Show
    // Frame is on.
    layout.Frame = !Professional && ShowFrame;
    return layout;
}

QImage MakeTableTile(const QImage& Texture)
{
    if (Texture.isNull())
        return QImage();
    QImage tile(Texture.size(), QImage::Format_RGB888);
    // The tile has no alpha channel, so transparent parts of the texture come out black.
    tile.fill(Qt::black);
    QPainter painter(&tile);
    painter.drawImage(0, 0, Texture);
    return tile;
}

void PlaceCloseButton(const TLayoutWidgets& W)
{
    if (!W.btCloseOptions || !W.panDisplay || !W.btCloseOptions->parentWidget())
        return;
    // Goes through global coordinates because the display and the button may have different
    // parents. With the display's right edge at 800 and a button 20 wide, x becomes 778.
    const QPoint right = W.panDisplay->mapToGlobal(QPoint(W.panDisplay->width(), 0));
    const int x = W.btCloseOptions->parentWidget()->mapFromGlobal(right).x();
    W.btCloseOptions->move(x - 2 - W.btCloseOptions->width(), 2);
}

void LayoutPage(const TLayoutWidgets& W)
{
    ShowWidget(W.panPageTrail, false);
    PlaceCloseButton(W);
    if (!W.panMargin)
        return;
    const TPageGeometry g = ComputePageGeometry(
        W.panMargin->size(), Settings().GetInt("Page Width", -1), Settings().GetInt("Page Height", -1));
    if (W.Display)
        W.Display->setGeometry(g.Page);
    if (W.Shadow) {
        if (g.ShadowVisible)
            W.Shadow->setGeometry(g.Shadow);
        // Keeps the page above its shadow; stackUnder needs both to share a parent.
        if (W.Display)
            W.Shadow->stackUnder(W.Display);
    }
}

void ApplyFrame(const TLayoutWidgets& W)
{
    const bool frame = Options && Options->GetBool("Show Frame");
    ShowWidget(W.panFrameBottom, frame);
    ShowWidget(W.panFrameLeft, frame);
    ShowWidget(W.panFrameRight, frame);
}

void SetNormalLayout(const TLayoutWidgets& W)
{
    if (Options)
        Options->SetBool("Professional Layout", false);
    // Show Frame is read again here, so returning from the professional layout brings the frame
    // back if the user had it on.
    ApplyFrameLayout(W, ComputeFrameLayout(false, Options && Options->GetBool("Show Frame")));
}

void SetProfessionalLayout(const TLayoutWidgets& W)
{
    if (Options)
        Options->SetBool("Professional Layout", true);
    ApplyFrameLayout(W, ComputeFrameLayout(true, Options && Options->GetBool("Show Frame")));
}

void ApplyTableTexture(const TLayoutWidgets& W, const QImage& Texture, bool On)
{
    if (!W.panMargin)
        return;
    // A null pixmap stands for no tile, and a null Texture gives the same result even when On is
    // true.
    W.panMargin->SetTile(On ? QPixmap::fromImage(MakeTableTile(Texture)) : QPixmap());
}
