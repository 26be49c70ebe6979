/*
 * Keeps a tile and a colour; each setter schedules a repaint, and painting picks one.
 */
#include "platform/unitTilePanel.h"

#include <QPainter>

TTilePanel::TTilePanel(QWidget* Parent)
    : QWidget(Parent)
{
    // Qt skips erasing behind it, so paintEvent must cover the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTilePanel::SetTile(const QPixmap& Tile)
{
    FTile = Tile;
    update();
}

void TTilePanel::SetColor(const QColor& Color)
{
    FColor = Color;
    update();
}

void TTilePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (HasTile())
        painter.drawTiledPixmap(rect(), FTile);
    else
        painter.fillRect(rect(), FColor);
}
