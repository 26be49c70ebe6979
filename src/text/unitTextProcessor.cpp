/*
 * Shows the progress of a conversion in a fixed-size window and carries the person's BREAK back to
 * it. The job's callbacks drive the form: it is centred and shown, given a step caption, fed two
 * percentages and at last hidden. The converter calls in on the window's own thread, so painting
 * is forced at once and pending events are let through in the position report. Button, Escape and
 * close request all end in the job's Cancelled flag; none of them hides the window.
 */
#include "text/unitTextProcessor.h"

#include "app/unitTranslateForms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kClientWidth = 473;
constexpr int kClientHeight = 202;
constexpr int kAnimationSheets = 7;
constexpr int kAnimationFrames = 2 * kAnimationSheets;
constexpr int kAnimationIntervalMs = 90;

const QColor kDark(0, 62, 86);
const QColor kCaption(0, 116, 125);
const QColor kLightGreen(144, 238, 144);
const QColor kLime(0, 255, 0);

// An open book with lines of text on both pages.
QPixmap BookPicture()
{
    QPixmap picture(64, 64);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kDark);
    p.setPen(QPen(kCaption, 2));
    p.drawRoundedRect(QRectF(2, 6, 60, 52), 6, 6);
    for (const QRectF& page : { QRectF(7, 12, 24, 40), QRectF(33, 12, 24, 40) }) {
        p.setBrush(QColor(236, 240, 228));
        p.setPen(Qt::NoPen);
        p.drawRect(page);
        p.setPen(QPen(kDark, 2));
        for (int line = 0; line < 6; ++line) {
            const qreal y = page.top() + 6 + line * 6;
            p.drawLine(
                QPointF(page.left() + 3, y), QPointF(page.right() - (line == 5 ? 10 : 3), y));
        }
    }
    p.setPen(QPen(kCaption, 2));
    p.drawLine(QPointF(32, 10), QPointF(32, 54));
    return picture;
}

} // namespace

void TTextProcessorJob::ProgressShown()
{
    // showEvent clears the display too, but only when a hidden window appears; clearing here also
    // covers a window that is already visible.
    Form->ClearDisplay();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        Form->move(screen->availableGeometry().center() - Form->rect().center());
    Form->show();
    Form->repaint();
}

void TTextProcessorJob::ProgressHidden() { Form->hide(); }

// ShowStep reads the caption from the job, so StepName must be set before this is called.
void TTextProcessorJob::StepStarted() { Form->ShowStep(); }

void TTextProcessorJob::ProgressChanged(int Current, int Overall)
{
    Form->ShowFigures(Current, Overall);
    // Clicks and animation ticks are delivered here, so a conversion that reports rarely reacts
    // late to BREAK. Handlers run inside the converter's call, and Cancelled may be set by the
    // time it returns.
    QCoreApplication::processEvents();
}

TProgressAnimation::TProgressAnimation(QWidget* Parent)
    : QWidget(Parent)
    , FTimer(new QTimer(this))
{
    FTimer->setInterval(kAnimationIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FFrame = (FFrame + 1) % kAnimationFrames;
        update();
    });
}

void TProgressAnimation::Start() { FTimer->start(); }

void TProgressAnimation::Stop() { FTimer->stop(); }

bool TProgressAnimation::Running() const { return FTimer->isActive(); }

void TProgressAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), kDark);
    // Sheets light up one after the other, left to right, then go dark again in the same order.
    const qreal gap = 6;
    // Seven sheets take eight gaps, one at each edge: with a width of 232, (232 - 48) / 7 gives
    // about 26.3 for a sheet.
    const qreal w = (width() - gap * (kAnimationSheets + 1)) / kAnimationSheets;
    const qreal h = height() - 2 * gap - 8;
    for (int i = 0; i < kAnimationSheets; ++i) {
        // In frame 2 sheets 0 to 2 are lit; in frame 9 the test is i > 2, so those same three are
        // dark again; in frame 13 none is lit.
        const bool lit = FFrame < kAnimationSheets ? i <= FFrame : i > FFrame - kAnimationSheets;
        const bool leading = i == FFrame % kAnimationSheets;
        // The leading sheet stands 8 higher than the others; h leaves out those 8, so the lower
        // sheets still end one gap above the bottom edge.
        const QRectF sheet(gap + i * (w + gap), gap + (leading ? 0 : 8), w, h);
        QPainterPath path;
        path.addRoundedRect(sheet, 3, 3);
        p.fillPath(path, lit ? kLightGreen : kCaption.darker(160));
        p.setPen(QPen(leading ? kLime : kCaption, 1.5));
        p.drawPath(path);
    }
}

// The hints leave a title bar without a close button. FJob receives the form before its child
// widgets exist, so the job's constructor may only keep the pointer.
TfrmTextProcessor::TfrmTextProcessor(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FJob(this)
{
    setObjectName(QStringLiteral("frmTextProcessor"));
    setWindowTitle(QStringLiteral("Convert progress"));
    setFixedSize(kClientWidth, kClientHeight);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(4, 4, kClientWidth - 8, kClientHeight - 8);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(14, 14, 64, 64);
    Image1->setPixmap(BookPicture());

    aniProgress = new TProgressAnimation(this);
    aniProgress->setObjectName(QStringLiteral("aniProgress"));
    aniProgress->setGeometry(90, 16, 232, 60);

    btnCancel = new QPushButton(QStringLiteral("BREAK"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(342, 30, 115, 32);
    btnCancel->setDefault(true);
    btnCancel->setAutoDefault(true);

    stJobName = new QLabel(QStringLiteral("None"), this);
    stJobName->setObjectName(QStringLiteral("stJobName"));
    stJobName->setFrameShape(QFrame::Panel);
    stJobName->setFrameShadow(QFrame::Sunken);
    stJobName->setGeometry(14, 90, kClientWidth - 28, 24);

    pbCurrent = new QProgressBar(this);
    pbCurrent->setObjectName(QStringLiteral("pbCurrent"));
    pbCurrent->setToolTip(QStringLiteral("Current book progress"));
    pbCurrent->setGeometry(14, 124, kClientWidth - 28, 24);

    pbOverall = new QProgressBar(this);
    pbOverall->setObjectName(QStringLiteral("pbOverall"));
    pbOverall->setToolTip(QStringLiteral("Overall books progress"));
    pbOverall->setGeometry(14, 158, kClientWidth - 28, 24);

    for (QProgressBar* bar : { pbCurrent, pbOverall }) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    ConnectHandlers();
}

void TfrmTextProcessor::ConnectHandlers()
{
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTextProcessor::btnCancelClick);
}

void TfrmTextProcessor::btnCancelClick() { FJob.Cancelled = true; }

void TfrmTextProcessor::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FJob.Reset();
    // A caption or figure set while the window was hidden is lost here, so steps have to be
    // reported after ProgressShown.
    ClearDisplay();
    aniProgress->Start();
}

void TfrmTextProcessor::hideEvent(QHideEvent* Event)
{
    aniProgress->Stop();
    QDialog::hideEvent(Event);
}

void TfrmTextProcessor::closeEvent(QCloseEvent* Event)
{
    // A window manager's close while converting means the same as BREAK.
    btnCancelClick();
    Event->ignore();
}

// QDialog::reject would hide the window, so it is not called here.
void TfrmTextProcessor::reject() { btnCancelClick(); }

void TfrmTextProcessor::ClearDisplay()
{
    stJobName->clear();
    pbCurrent->setValue(0);
    pbOverall->setValue(0);
}

void TfrmTextProcessor::ShowStep()
{
    stJobName->setText(TranslateText(FJob.StepName.c_str()));
    // Only the label is drawn, and at once, so the caption is visible before the step's first
    // report.
    stJobName->repaint();
}

void TfrmTextProcessor::ShowFigures(int Current, int Overall)
{
    // Reports come for every line of a text; the window is drawn again only when a figure moved.
    if (pbCurrent->value() == Current && pbOverall->value() == Overall)
        return;
    // The bars themselves hold the last figures shown, which the test above compares with; after
    // ClearDisplay a first report of 0 and 0 therefore draws nothing.
    pbCurrent->setValue(Current);
    pbOverall->setValue(Overall);
    repaint();
}
