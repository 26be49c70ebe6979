// unitTilePanel: a panel that fills itself with its background colour, or with a pixmap tiled from
// its top-left corner when it has one; its children are drawn over it.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class TTilePanel : public QWidget {
    Q_OBJECT
public:
    explicit TTilePanel(QWidget* Parent = nullptr);

    bool HasTile() const { return !FTile.isNull(); }
    QPixmap Tile() const { return FTile; }
    // A null pixmap removes the tile.
    void SetTile(const QPixmap& Tile);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Color);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QPixmap FTile;
    QColor FColor { 0x30, 0x3a, 0x40 };
};
