/*
 * Draws the start-up picture with painter calls alone, so no image file has to load first. The
 * constructor shows the window and pushes one override cursor, and HideSplash pops it, with
 * FBusyCursor linking the two. The picture appears only once Qt delivers a paint event, so events
 * must be processed after construction.
 */
#include "app/unitSplash.h"

#include "app/unitSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int kSplashSize = 300;
}

TfrmSplash::TfrmSplash(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Velmora"));
    setFixedSize(kSplashSize, kSplashSize);
    // Without a screen the window keeps its default place. On a 1920x1080 screen at the origin the
    // centres are (959, 539) and (149, 149), so the corner goes to (810, 390).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FBusyCursor = true;
}

void TfrmSplash::HideSplash()
{
    hide();
    // Qt stacks override cursors, so a second restore could pop one that other code had set.
    if (FBusyCursor) {
        QApplication::restoreOverrideCursor();
        FBusyCursor = false;
    }
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0, 62, 86));
    background.setColorAt(1, QColor(0, 24, 34));
    painter.fillRect(rect(), background);
    painter.setPen(QPen(QColor(0, 116, 125), 3));
    // drawRect ends one pixel past the rectangle's right and bottom, so its lines run at 2 and 297
    // and the 3-pixel stroke stays inside the window.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));

    const QRectF book(95, 70, 110, 90);
    painter.setPen(QPen(QColor(144, 238, 144), 3));
    painter.drawLine(QPointF(book.center().x(), book.top()), QPointF(book.center().x(), book.bottom()));
    painter.drawRoundedRect(book, 6, 6);

    QFont title = font();
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 170, width(), 50), Qt::AlignCenter, QStringLiteral("Velmora"));
    QFont version = font();
    version.setPixelSize(16);
    painter.setFont(version);
    painter.setPen(QColor(0, 116, 125));
    painter.drawText(QRect(0, 225, width(), 30), Qt::AlignCenter,
        QStringLiteral("%1").arg(QString::fromLatin1(AppVersion)));
}
