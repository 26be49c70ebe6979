/*
 * Paints rows of text as a grid of equal cells, each with a faint "8" and the lit character over
 * it. The setters store lines, columns or colours and request a repaint, and painting reads the
 * rows back through Line, which tolerates missing ones. Measuring and painting share one font and
 * one cell width, so the size hint fits what is drawn.
 */
#include "platform/unitLcdDisplay.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

namespace {

constexpr int kPadding = 4;

QFont LcdFont(const QWidget& Widget)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    // A font sized in pixels reports -1 points, and a size of zero or less is invalid, so 10
    // points stand in.
    font.setPointSizeF(Widget.font().pointSizeF() > 0 ? Widget.font().pointSizeF() : 10.0);
    return font;
}

}

TLcdDisplay::TLcdDisplay(QWidget* Parent)
    : QWidget(Parent)
{
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QString TLcdDisplay::Line(int Index) const
{
    return Index >= 0 && Index < FLines.size() ? FLines[Index] : QString();
}

void TLcdDisplay::SetLine(int Index, const QString& Text)
{
    if (Index < 0)
        return;
    // Index 3 on an empty display leaves four lines, the first three blank.
    while (FLines.size() <= Index)
        FLines.append(QString());
    if (FLines[Index] == Text)
        return;
    FLines[Index] = Text;
    update();
}

void TLcdDisplay::SetLines(const QStringList& Lines)
{
    FLines = Lines;
    update();
}

void TLcdDisplay::SetColumns(int Columns)
{
    FColumns = Columns < 1 ? 1 : Columns;
    updateGeometry();
    update();
}

void TLcdDisplay::SetColors(const QColor& Background, const QColor& Lit)
{
    FBackground = Background;
    FLit = Lit;
    update();
}

QSize TLcdDisplay::sizeHint() const
{
    const QFontMetrics metrics(LcdFont(*this));
    const int rows = FLines.size() < 1 ? 1 : static_cast<int>(FLines.size());
    // A cell of 9 by 18 pixels with 20 columns and two lines gives 188 by 44.
    return QSize(metrics.horizontalAdvance(QLatin1Char('8')) * FColumns + 2 * kPadding,
        metrics.height() * rows + 2 * kPadding);
}

void TLcdDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBackground);
    painter.setPen(FBackground.lighter(160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QFont font = LcdFont(*this);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int cell = metrics.horizontalAdvance(QLatin1Char('8'));
    const int rows = FLines.size() < 1 ? 1 : static_cast<int>(FLines.size());
    // Unlit segments: the faint "8" of every cell, as on a real display.
    QColor unlit = FLit;
    unlit.setAlpha(28);
    const QColor lit = isEnabled() ? FLit : FLit.darker(220);
    for (int row = 0; row < rows; ++row) {
        // drawText takes the baseline, not the top of the row, hence the ascent.
        const int baseline = kPadding + row * metrics.height() + metrics.ascent();
        const QString text = Line(row).left(FColumns);
        for (int column = 0; column < FColumns; ++column) {
            const int x = kPadding + column * cell;
            painter.setPen(unlit);
            painter.drawText(x, baseline, QStringLiteral("8"));
            if (column < text.size() && text[column] != QLatin1Char(' ')) {
                painter.setPen(lit);
                painter.drawText(x, baseline, QString(text[column]));
            }
        }
    }
}

void TLcdDisplay::changeEvent(QEvent* Event)
{
    // The lit colour depends on the enabled state and the cell size on the font.
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(Event);
}
