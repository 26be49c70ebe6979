// The windowed import's side of the person: the progress job and the cover window it hands out,
// the member choice, and boxes that show the system's texts in the ANSI code page correctly.
#include "GuiTestSupport.h"

#include "common/unitAnsi.h"
#include "text/unitBookWizard.h"
#include "text/unitImportUi.h"
#include "text/unitTextProcessor.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include "text/unitDlgImportType.h"
#include <QTimer>

#include <functional>

namespace {

// The order matters: the member choice test picks row 1 and expects "books/second.txt", and it
// also expects exactly three rows.
TStringList Members()
{
    TStringList names;
    names.Add("books/first.txt");
    names.Add("books/second.txt");
    names.Add("third.delf");
    return names;
}

} // namespace

// Each test builds a TWindowImportUi from only the windows it needs and passes null for the rest.
// The progress window goes first, the type dialog third and the member list fourth. Questions are
// answered through AnswerModal, because the calls under test return only after their dialog has
// closed.
class TImportUiTest : public QObject {
    Q_OBJECT

private slots:
    void handsOutTheWindowsJobAndNothingWithoutWindows()
    {
        TfrmTextProcessor progress;
        TWindowImportUi withWindows(&progress, nullptr, nullptr, nullptr);
        // The cast gives both sides the type TJobInfo*, since QCOMPARE compares values of one
        // type. The addresses must match: the import is handed the window's own job.
        QCOMPARE(withWindows.ConversionJob(), static_cast<TJobInfo*>(progress.Job()));
        TWindowImportUi without(nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(without.ConversionJob(), static_cast<TJobInfo*>(nullptr));
        TBookObject book;
        QVERIFY(!without.MakeCover(book));
        // No dialog was handed: nobody is asked and nothing is chosen.
        int type = -1;
        // Starts non-empty, so that the check for an empty string below proves the call cleared
        // it.
        std::string selected = "stale";
        // AnswerModal returns false when no window appeared. The answer that closes a window is
        // there only so that an unexpected one fails the test instead of blocking it.
        QVERIFY(!AnswerModal(
            [&] {
                type = without.ExecuteImportType("notes.xyz", false);
                without.ChooseArchiveMember(Members(), selected);
            },
            [](QWidget* Modal) { Modal->close(); }));
        QCOMPARE(type, kImportByExtension);
        QVERIFY(selected.empty());
    }

    void theTypeQuestionGoesToTheImportTypeDialog()
    {
        TdlgImportType types;
        TWindowImportUi ui(nullptr, nullptr, &types, nullptr);
        int type = -1;
        QVERIFY(AnswerModal([&] { type = ui.ExecuteImportType("notes.xyz", false); },
            [&](QWidget* Modal) {
                auto* dialog = qobject_cast<TdlgImportType*>(Modal);
                // Checked before the pointer is used, as qobject_cast gives null for a window of
                // another class. A failed check leaves only this lambda, not the test function.
                QCOMPARE(dialog, &types);
                dialog->findChild<QRadioButton*>("rbPreformattedText")->click();
                dialog->btOK->click();
            }));
        QCOMPARE(type, kImportPreformattedText);
        // The same dialog is asked again after "preformatted" was chosen in it. Rejecting it must
        // give kImportByExtension, not the earlier pick.
        QVERIFY(AnswerModal([&] { type = ui.ExecuteImportType("inside.xyz", true); },
            [](QWidget* Modal) { qobject_cast<QDialog*>(Modal)->reject(); }));
        QCOMPARE(type, kImportByExtension);
    }

    void theJobOfAWindowThatWentAwayIsNone()
    {
        auto* progress = new TfrmTextProcessor;
        TWindowImportUi ui(progress, nullptr, nullptr, nullptr);
        // The window is deleted while ui still refers to it, so ui has to notice the deletion by
        // itself; a plain stored pointer would dangle here.
        delete progress;
        QCOMPARE(ui.ConversionJob(), static_cast<TJobInfo*>(nullptr));
    }

    void memberChoiceTakesThePersonsPick()
    {
        TdlgSelectFile members;
        TWindowImportUi ui(nullptr, nullptr, nullptr, &members);
        const TStringList names = Members();
        std::string selected = "stale";
        QVERIFY(AnswerModal([&] { ui.ChooseArchiveMember(names, selected); },
            [&](QWidget* Modal) {
                auto* dialog = qobject_cast<TdlgSelectFile*>(Modal);
                QCOMPARE(dialog, &members);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Select file"));
                QCOMPARE(dialog->lbFiles->count(), 3);
                // Rows count from 0, so row 1 is the second name. The list is checked to hold
                // three rows before one is picked.
                dialog->lbFiles->setCurrentRow(1);
                dialog->btProcess->click();
            }));
        QCOMPARE(QString::fromStdString(selected), QStringLiteral("books/second.txt"));
    }

    void cancelledMemberChoiceSelectsNothing()
    {
        TdlgSelectFile members;
        TWindowImportUi ui(nullptr, nullptr, nullptr, &members);
        const TStringList names = Members();
        // A cancelled choice must overwrite this value with an empty string; leaving the argument
        // untouched would fail the test.
        std::string selected = "stale";
        QVERIFY(AnswerModal([&] { ui.ChooseArchiveMember(names, selected); },
            [](QWidget* Modal) { qobject_cast<QDialog*>(Modal)->reject(); }));
        QVERIFY(selected.empty());
    }

    void boxesShowTextsOfTheAnsiCodePage_data()
    {
        QTest::addColumn<bool>("error");
        // The flag chooses both the call and the list the text must land in: true for ShowError
        // and Errors, false for ShowMessage and Informations.
        QTest::newRow("error") << true;
        QTest::newRow("message") << false;
    }
    void boxesShowTextsOfTheAnsiCodePage()
    {
        QFETCH(bool, error);
        const TCodePage saved = AnsiCodePage();
        SetAnsiCodePage(TCodePage::cp1251);
        TWindowImportUi ui(nullptr, nullptr, nullptr, nullptr);
        // "Ошибка" in Windows-1251.
        const std::string text = "\xCE\xF8\xE8\xE1\xEA\xE0";
        // Has to exist before the call below, or a real box would open and wait for an answer
        // nobody gives.
        TRecordedMessages messages;
        error ? ui.ShowError(text) : ui.ShowMessage(text);
        // Restored before the checks, since a failing QCOMPARE returns from the function at once
        // and would leave Windows-1251 set for the tests that follow.
        SetAnsiCodePage(saved);
        QCOMPARE(error ? messages.Errors : messages.Informations,
            QStringList { QString::fromUtf8("Ошибка") });
        // The expected list holds one text, so a sum of 1 means that the list of the other kind
        // stayed empty.
        QCOMPARE(messages.Errors.size() + messages.Informations.size(), 1);
    }
};

VELMORA_GUI_TEST_MAIN(TImportUiTest)
#include "ImportUiTest.moc"
