// unitPageLayout: where the page stands on its table and which parts of the frame show in each
// layout, as plain functions, and the small appliers that move the reader window's widgets there.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QWidget;
class TBrowserView;
class TTilePanel;

// The page rectangle on a table, relative to the table, and the shadow behind it.
struct TPageGeometry {
    QRect Page;
    bool ShadowVisible = false;
    // Three pixels right of and below the page, three pixels wider and higher; only when the page
    // stands more than 3 pixels from the table's left and top edges.
    QRect Shadow;
};

// Page width := Round(WidthPercent x table width / 100), height likewise, centred on the table.
// A negative percentage (a missing setting) gives the page no visible size.
TPageGeometry ComputePageGeometry(const QSize& Table, int WidthPercent, int HeightPercent);

// Which parts of the window show: the standard toolbar, the skinned top bar, the three frame
// panels.
struct TFrameLayout {
    bool Toolbar = false;
    bool UpperBar = true;
    bool Frame = false;
    bool operator==(const TFrameLayout& Other) const
    {
        return Toolbar == Other.Toolbar && UpperBar == Other.UpperBar && Frame == Other.Frame;
    }
};

// The professional layout shows the toolbar and hides the top bar and the frame whatever
// ShowFrame says; the normal one shows the top bar and the frame exactly when ShowFrame is set.
TFrameLayout ComputeFrameLayout(bool Professional, bool ShowFrame);

// The texture tile: a 24-bit picture of the texture's size with the texture drawn at its top-left
// corner; null for a null texture.
QImage MakeTableTile(const QImage& Texture);

// The reader window's widgets the layout moves; none owned. Any may be null in a test that does
// not have it.
struct TLayoutWidgets {
    QWidget* panDisplay = nullptr;
    QWidget* panToolbar = nullptr;
    QWidget* panUpperBar = nullptr;
    QWidget* panFrameBottom = nullptr;
    QWidget* panFrameLeft = nullptr;
    QWidget* panFrameRight = nullptr;
    TTilePanel* panMargin = nullptr;
    QWidget* Shadow = nullptr;
    TBrowserView* Display = nullptr;
    QWidget* panPageTrail = nullptr;
    QWidget* btCloseOptions = nullptr;
};

// Puts btCloseOptions 2 pixels from the right edge of panDisplay, at the top of its own parent.
void PlaceCloseButton(const TLayoutWidgets& W);
// Hides the page trail, places btCloseOptions, and places Display and Shadow on panMargin from the
// settings "Page Width" and "Page Height".
void LayoutPage(const TLayoutWidgets& W);
// The frame panels show exactly when "Show Frame" is set.
void ApplyFrame(const TLayoutWidgets& W);
// Store "Professional Layout" and show the parts of that layout.
void SetNormalLayout(const TLayoutWidgets& W);
void SetProfessionalLayout(const TLayoutWidgets& W);
// Tiles panMargin with Texture when On, else removes the tile.
void ApplyTableTexture(const TLayoutWidgets& W, const QImage& Texture, bool On);
