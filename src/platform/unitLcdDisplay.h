// unitLcdDisplay: an LCD-style text display -- lines of text drawn in a fixed-pitch font, lit
// segments over the faint outline of unlit ones, dimmed while disabled. The hint is the tool tip.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class TLcdDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TLcdDisplay(QWidget* Parent = nullptr);

    // Lines beyond those set read as "".
    QString Line(int Index) const;
    void SetLine(int Index, const QString& Text);
    QStringList Lines() const { return FLines; }
    void SetLines(const QStringList& Lines);
    // Characters per line drawn; longer lines are cut, shorter ones padded with unlit cells.
    int Columns() const { return FColumns; }
    void SetColumns(int Columns);

    void SetColors(const QColor& Background, const QColor& Lit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    QStringList FLines;
    int FColumns = 20;
    QColor FBackground { 0x10, 0x22, 0x1c };
    QColor FLit { 0x7c, 0xff, 0x9a };
};
