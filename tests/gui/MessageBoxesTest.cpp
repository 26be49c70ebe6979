// The standard messages as Qt boxes: over the window the person is in and captioned with its
// title, texts as plain text, Yes and No with No first, OK for the others.
#include "GuiTestSupport.h"

#include "platform/unitMessageBoxes.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

namespace {

// What a box looked like while it was open, copied out so that tests can check it after the call
// has returned. Shown stays false when no QMessageBox came up. Parent is kept only to be compared
// with a window the test still owns.
struct TSeenBox {
    bool Shown = false;
    QString Caption;
    QString Text;
    Qt::TextFormat Format = Qt::AutoText;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QWidget* Parent = nullptr;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

// Runs Call, notes the box it shows and presses Button (or Escape when Button is NoButton).
TSeenBox SeeBox(const std::function<void()>& Call, QMessageBox::StandardButton Button)
{
    TSeenBox seen;
    // The result of AnswerModal is not used: a modal window of another class would also count
    // there, while Shown is set only for a QMessageBox.
    AnswerModal(Call, [&](QWidget* Modal) {
        auto* box = qobject_cast<QMessageBox*>(Modal);
        if (box == nullptr)
            return;
        // Everything is read before a button is pressed, because the press ends the box and lets
        // Call return.
        seen.Shown = true;
        seen.Caption = box->windowTitle();
        seen.Text = box->text();
        seen.Format = box->textFormat();
        seen.Icon = box->icon();
        seen.Parent = box->parentWidget();
        seen.Buttons = box->standardButtons();
        // Turns the default push button back into its enum value, so that tests can compare it
        // with QMessageBox::No.
        seen.Default = box->standardButton(box->defaultButton());
        // NoButton stands for leaving by the keyboard. Any other value must be a button the box
        // has, since box->button() returns null for one it lacks.
        if (Button == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(Button)->click();
    });
    return seen;
}

} // namespace

// Each test creates a TMessageBoxes first, and while it lives the global Show functions open Qt
// boxes. SeeBox runs such a call, records the box and presses a button. The last test checks that
// this ends with the object's life.
class TMessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void confirmationAnswersTrueOnlyForYes()
    {
        const TMessageBoxes boxes;
        const std::string text = "Delete this book?";
        bool answer = false;
        TSeenBox seen = SeeBox([&] { answer = ShowConfirmation(text); }, QMessageBox::Yes);
        QVERIFY(seen.Shown && answer);
        QCOMPARE(seen.Buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(seen.Default, QMessageBox::No);
        QCOMPARE(seen.Icon, QMessageBox::Question);
        QCOMPARE(seen.Text, QString::fromStdString(text));
        seen = SeeBox([&] { answer = ShowConfirmation(text); }, QMessageBox::No);
        QVERIFY(seen.Shown && !answer);
        // The No click before left answer false, so it is set to true again; only the Escape run
        // itself can now turn it false.
        answer = true;
        seen = SeeBox([&] { answer = ShowConfirmation(text); }, QMessageBox::NoButton);
        QVERIFY(seen.Shown && !answer);
    }

    void errorWarningAndInformationHaveOkAndTheirIcon_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("icon");
        // The kind chooses the function to call: 0 for ShowError, 1 for ShowWarning, 2 for
        // ShowInformation. The icon travels as an int and is compared as one.
        QTest::newRow("error") << 0 << int(QMessageBox::Critical);
        QTest::newRow("warning") << 1 << int(QMessageBox::Warning);
        QTest::newRow("information") << 2 << int(QMessageBox::Information);
    }
    void errorWarningAndInformationHaveOkAndTheirIcon()
    {
        QFETCH(int, kind);
        QFETCH(int, icon);
        const TMessageBoxes boxes;
        // A file name that looks like markup is shown as it is.
        const std::string text
            = "Cannot read <b>\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0</b>.txt &amp;";
        const TSeenBox seen = SeeBox(
            [&] {
                if (kind == 0)
                    ShowError(text);
                else if (kind == 1)
                    ShowWarning(text);
                else
                    ShowInformation(text);
            },
            QMessageBox::Ok);
        QVERIFY(seen.Shown);
        QCOMPARE(int(seen.Icon), icon);
        QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen.Text, QString::fromStdString(text));
        // The text check alone is not enough: text() returns the string as it was set, even when
        // Qt would draw its tags as formatting. Only the plain text format keeps "<b>" and "&amp;"
        // visible on the screen.
        QCOMPARE(seen.Format, Qt::PlainText);
    }

    void boxSitsOverTheActiveWindowWithItsTitle()
    {
        const TMessageBoxes boxes;
        // No window of the test is open yet, so the caption falls back to the program's name.
        TSeenBox seen = SeeBox([] { ShowError("alone"); }, QMessageBox::Ok);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.Caption, QStringLiteral("Velmora"));

        QMainWindow window;
        window.setWindowTitle(QStringLiteral("My Books"));
        window.show();
        QApplication::setActiveWindow(&window);
        // Activation goes through the event loop. Without this wait the box could open before the
        // window is active and get neither its parent nor its title.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        seen = SeeBox([] { ShowError("over"); }, QMessageBox::Ok);
        QCOMPARE(seen.Parent, &window);
        QCOMPARE(seen.Caption, QStringLiteral("My Books"));

        // The window is still active but has an empty title, which must give the program's name
        // and not an empty caption.
        window.setWindowTitle(QString());
        seen = SeeBox([] { ShowInformation("untitled"); }, QMessageBox::Ok);
        QCOMPARE(seen.Caption, QStringLiteral("Velmora"));
    }

    void boxesGoWithTheirOwner()
    {
        // The recorder is installed first and the boxes inside its lifetime. When the inner scope
        // ends, messages must reach the recorder again.
        TRecordedMessages outer;
        {
            const TMessageBoxes boxes;
            QVERIFY(SeeBox([] { ShowError("shown"); }, QMessageBox::Ok).Shown);
        }
        ShowError("kept");
        // Holds "kept" alone: "shown" went to the real box and was not recorded as well.
        QCOMPARE(outer.Errors, QStringList { "kept" });
    }
};

VELMORA_GUI_TEST_MAIN(TMessageBoxesTest)
#include "MessageBoxesTest.moc"
