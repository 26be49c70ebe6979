/*
 * Turns each standard message into a blocking Qt box and hands the answer back to the caller. The
 * four overrides all pass through ShowBox, which picks the parent window, takes the caption from
 * it and sets the buttons; only Confirmation uses the result. Instances put back the handler they
 * replaced, so nested ones must be destroyed in reverse order of creation.
 */
#include "platform/unitMessageBoxes.h"

#include "app/unitSettings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The window the person is looking at: a running modal dialog first, else the active window.
QWidget* BoxParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QString Caption(const QWidget* Parent)
{
    const QString title = Parent ? Parent->window()->windowTitle() : QString();
    return title.isEmpty() ? QStringLiteral("Velmora") : title;
}

QString ButtonText(const char* Text) { return QString::fromStdString(TranslateUtf8(Text)); }

QMessageBox::StandardButton ShowBox(QMessageBox::Icon Icon, const std::string& Text, bool Question)
{
    // The parent may be null when the program has no active window; Caption and QMessageBox both
    // accept that.
    QWidget* const parent = BoxParent();
    const QMessageBox::StandardButtons buttons = Question
        ? QMessageBox::Yes | QMessageBox::No
        : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(Icon, Caption(parent), QString::fromStdString(Text), buttons, parent);
    // File names and book texts reach these boxes; none of it is markup.
    box.setTextFormat(Qt::PlainText);
    if (Question) {
        box.button(QMessageBox::Yes)->setText(ButtonText("&Yes"));
        box.button(QMessageBox::No)->setText(ButtonText("&No"));
        box.setDefaultButton(QMessageBox::No);
        // Escape and closing the box count as No, so only a deliberate Yes confirms.
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.button(QMessageBox::Ok)->setText(ButtonText("OK"));
        box.setDefaultButton(QMessageBox::Ok);
    }
    // exec runs a nested event loop, so timers and queued calls are still handled while the caller
    // waits.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

TMessageBoxes::TMessageBoxes()
    : FPrevious(SetStdMessages(this))
{
}

TMessageBoxes::~TMessageBoxes() { SetStdMessages(FPrevious); }

bool TMessageBoxes::Confirmation(const std::string& Text)
{
    return ShowBox(QMessageBox::Question, Text, true) == QMessageBox::Yes;
}

void TMessageBoxes::Error(const std::string& Text) { ShowBox(QMessageBox::Critical, Text, false); }

void TMessageBoxes::Warning(const std::string& Text) { ShowBox(QMessageBox::Warning, Text, false); }

void TMessageBoxes::Information(const std::string& Text)
{
    ShowBox(QMessageBox::Information, Text, false);
}
