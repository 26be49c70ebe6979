// The reader's main window on a real book imported from the corpus, in a fresh data folder: the
// front page without a book, the remembered book on its saved paragraph, chapters back and forth,
// to the top and to the bottom, the guard of ShowPage, the reading position in the book file at
// close, the commands of the page, the keyboard map, the skin buttons and the lock file.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitThreadTimer.h"
#include "reader/unitMain.h"
#include "reader/unitMainLogic.h"
#include "reader/unitOptionsPanel.h"
#include "reader/unitPaging.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"
#include "translate/unitTransForm.h"
#include "translate/unitTranslate.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

// Lets the command travel through a test data column and QFETCH. It has to stand at global scope,
// before its first use.
Q_DECLARE_METATYPE(TReaderCommand)

namespace {

// Long enough to scroll, short enough to load at once.
const int kTestPages = 4;

} // namespace

// One imported book serves all tests. A typical test writes the state it wants with Remember,
// makes a new window with Start, works it through its actions or through real input, and leaves
// the window for cleanup to destroy. Positions are checked in three places: the open book, the
// paragraph at the reading line, and the book file on disk.
class TMainWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // Set once in initTestCase; the book is looked up in the library by this id, and SelectedBook
    // holds it.
    std::string FBookId;
    std::string FBookFile;
    std::unique_ptr<TfrmMain> FForm;
    // Texts the window would have shown to the person, caught by the sink set in Start and emptied
    // there for each window.
    QStringList FMessages;

    // Gives null for an unknown name, and the callers use the result at once, so a renamed action
    // stops the test program.
    QAction* Action(const char* Name) const { return FForm->findChild<QAction*>(QLatin1String(Name)); }
    // Works only once initTestCase has imported the book.
    TOptionsList* LibraryState() const { return Library->FindBookById(FBookId)->CurrentState(); }

    // The book remembered with its reading position; a paragraph below 1 means never read.
    void Remember(const std::string& Id, int Paragraph)
    {
        // An empty id stands for no remembered book; the stored position of the book is then left
        // as it was.
        Options->SetValue("SelectedBook", Id);
        if (Id.empty())
            return;
        // The state is that of FBookId, so a non-empty Id has to be the same book.
        TOptionsList* state = LibraryState();
        // Emptied so that the paragraph alone decides where the book opens.
        state->SetValue("Current Page", "");
        if (Paragraph >= 1)
            state->SetInt("Current Paragraph", Paragraph);
        else
            state->SetValue("Current Paragraph", "");
        // Written to the book file, so the position is there for whoever opens the file next. A
        // failure here returns from this helper, not from the test.
        QVERIFY(Library->FindBookById(Id)->SaveInfo());
    }

    // Makes the window as the program does and waits for its first show.
    void Start()
    {
        FMessages.clear();
        FForm = std::make_unique<TfrmMain>();
        // Set before the window is shown, so messages from opening the book are caught as well.
        FForm->SetMessageSink([this](const QString& Text) { FMessages << Text; });
        // Has to exist before show(), or a signal sent during the first show would be missed.
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1000, 700);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // The first show may already be over by the time the window is exposed.
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
    }

    // The page of the paragraph, as the book has it.
    int PageOfParagraph(int Paragraph)
    {
        TStringList lines;
        // The call takes the paragraph in this variable and puts the page in its place. Pages
        // count from 1, so 0 can stand for "not found".
        int number = Paragraph;
        if (!FForm->Book()->GetPageOfParagraph(number, &lines))
            return 0;
        return number;
    }

    int AtReadingLine() { return FForm->Paging()->ParagraphAtReadingLine(); }
    int CurrentParagraph() const { return FForm->Book()->CurrentParagraph(); }

    // Stored "Current Paragraph" of the book file on disk.
    int StoredParagraph()
    {
        // A separate object reads the file anew, so the answer comes from the disk and not from
        // what the library or the window holds in memory.
        TBookObject fresh;
        fresh.FileName = FBookFile;
        if (fresh.Open() != 0)
            return -2;
        const int paragraph = fresh.CurrentParagraph();
        fresh.Close();
        return paragraph;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // The settings come from the temporary folder, while the program path points into the
        // build tree.
        LoadSettings(TStartupOptions { (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        TBookObject* book = ImportFile(*Library,
            CorpusFile("gutenberg/pg844-importance-of-being-earnest.txt").toStdString(), kImportPlainText);
        QVERIFY(book);
        FBookId = book->GeneralInfo()->GetValue("Uniquie Identifier");
        FBookFile = book->FileName;
        QVERIFY(!FBookId.empty());
        // The tests turn to chapters by number, up to the fourth, so a shorter book would make
        // them fail for the wrong reason.
        QVERIFY2(book->PageCount() >= kTestPages, "the book has too few chapters for the test");
    }
    void cleanup()
    {
        // Runs after failed tests too. The window has to go before the next one is made, as it
        // holds the lock file while it lives.
        FForm.reset();
    }
    void cleanupTestCase() { SaveSettings(); }

    void freshStartShowsTheFrontPage()
    {
        Remember("", 0);
        Start();
        QVERIFY(!FForm->Book());
        QCOMPARE(QFileInfo(FForm->Display->Url().toLocalFile()).fileName(), QString("frontpage.html"));
        QCOMPARE(FForm->lcdStatus->Line(0), QString("Click \"MyBooks\" to open a book"));
        // These commands need an open book.
        for (const char* name : { "actNext", "actPrev", "actPgDn", "actToTop", "actAddBookmark", "actCopy" })
            QVERIFY2(!Action(name)->isEnabled(), name);
        QCOMPARE(FForm->windowTitle(), QString("Velmora 4.6"));
    }

    void aBookNeverReadOpensOnItsFirstChapter()
    {
        Remember(FBookId, 0);
        Start();
        QVERIFY(FForm->Book());
        QCOMPARE(FForm->CurrentPage(), 1);
        QCOMPARE(QFileInfo(FForm->Display->Url().toLocalFile()).fileName(), QString("vpage.html"));
        QCOMPARE(FForm->lcdStatus->Line(0), BookTitleText(*FForm->Book()));
        QVERIFY(Action("actNext")->isEnabled());
        QVERIFY(FForm->Paging()->tmStatus()->Enabled());
    }

    void theRememberedBookOpensOnItsSavedParagraph()
    {
        // This first window serves just to learn which paragraph to remember: the third one of
        // chapter 3.
        Remember(FBookId, 1);
        Start();
        const int paragraph = FForm->Book()->FirstParagraphOfPage(3) + 2;
        // Closing stores the reading position of this window. The wanted paragraph is therefore
        // remembered after it; the other way round, closing would overwrite it.
        FForm->close();
        FForm.reset();
        Remember(FBookId, paragraph);
        Start();
        // The book's own answer and the plain number are both checked: the first ties page to
        // paragraph, the second makes sure the paragraph did not slip into another chapter.
        QCOMPARE(FForm->CurrentPage(), PageOfParagraph(paragraph));
        QCOMPARE(FForm->CurrentPage(), 3);
        QCOMPARE(AtReadingLine(), paragraph);
    }

    void nextAndPreviousCrossChaptersAndStopAtTheEnds()
    {
        Remember(FBookId, 0);
        Start();
        // There is nothing before the first chapter, so the page stays at 1.
        Action("actPrev")->trigger();
        QCOMPARE(FForm->CurrentPage(), 1);
        Action("actNext")->trigger();
        QCOMPARE(FForm->CurrentPage(), 2);
        // Paragraphs carry the ids "par" and their number. Finding the first of chapter 2 but not
        // the first of chapter 3 shows that the page holds one chapter.
        QVERIFY(FForm->Display->HasElement(QString("par%1").arg(FForm->Book()->FirstParagraphOfPage(2))));
        QVERIFY(!FForm->Display->HasElement(QString("par%1").arg(FForm->Book()->FirstParagraphOfPage(3))));
        Action("actPrev")->trigger();
        QCOMPARE(FForm->CurrentPage(), 1);
        const int last = FForm->Book()->PageCount();
        FForm->ShowPage(last, true, false);
        QCOMPARE(FForm->CurrentPage(), last);
        Action("actNext")->trigger();
        QCOMPARE(FForm->CurrentPage(), last);
        // At the last chapter the command does nothing, yet it is not greyed out.
        QVERIFY(Action("actNext")->isEnabled());
    }

    void toTheTopAndToTheBottomTwice()
    {
        Remember(FBookId, 0);
        Start();
        TBookObject& book = *FForm->Book();
        FForm->ShowPage(2, true, false);
        // Three paragraphs down, so that the first press has a way to go within the chapter.
        FForm->ScrollToParagraph(book.FirstParagraphOfPage(2) + 3);
        Action("actToTop")->trigger();
        QCOMPARE(FForm->CurrentPage(), 2);
        QCOMPARE(AtReadingLine(), book.FirstParagraphOfPage(2));
        // Now the reading line is already on the chapter's first paragraph, so the target lies one
        // paragraph before it, which is the last one of the previous chapter.
        Action("actToTop")->trigger();
        QCOMPARE(FForm->CurrentPage(), 1);
        QCOMPARE(CurrentParagraph(), book.LastParagraphOfPage(1));
        QCOMPARE(AtReadingLine(), book.LastParagraphOfPage(1));

        FForm->ShowPage(2, true, false);
        Action("actToBottom")->trigger();
        QCOMPARE(FForm->CurrentPage(), 2);
        QCOMPARE(CurrentParagraph(), book.LastParagraphOfPage(2));
        // The end of the chapter scrolls up to the reading line, so a second press goes on.
        QCOMPARE(AtReadingLine(), book.LastParagraphOfPage(2));
        // The mirror case: from the last paragraph the target is the next one, and that belongs to
        // chapter 3.
        Action("actToBottom")->trigger();
        QCOMPARE(FForm->CurrentPage(), 3);
        QCOMPARE(CurrentParagraph(), book.FirstParagraphOfPage(3));
        QCOMPARE(AtReadingLine(), book.FirstParagraphOfPage(3));
    }

    void showPageDoesNothingWhileAnotherRuns()
    {
        Remember(FBookId, 0);
        Start();
        bool sawFlag = false;
        int pageInside = -1;
        // The timer can fire only while ShowPage is waiting for its page and lets events run. That
        // is how a second call gets inside the first one.
        QTimer::singleShot(0, FForm.get(), [&] {
            sawFlag = FForm->ShowingPage();
            FForm->ShowPage(4, true, false);
            pageInside = FForm->CurrentPage();
        });
        FForm->ShowPage(2, true, false);
        QVERIFY(sawFlag);
        // Still the old page: the inner call changed nothing, and the outer one has not finished.
        QCOMPARE(pageInside, 1);
        QCOMPARE(FForm->CurrentPage(), 2);
        // If the flag stayed up, later calls would be refused as well.
        QVERIFY(!FForm->ShowingPage());
    }

    void changingTheFontSizeKeepsPageAndParagraph()
    {
        Remember(FBookId, 0);
        Start();
        FForm->ShowPage(3, true, false);
        // Well below the chapter's start, so that a jump back to the top would be noticed.
        const int paragraph = FForm->Book()->FirstParagraphOfPage(3) + 5;
        FForm->ScrollToParagraph(paragraph);
        QCOMPARE(AtReadingLine(), paragraph);
        // The 22 counts when no size has been stored yet. It is kept to be put back at the end.
        const int size = Options->GetInt("Font Size", 22);
        Action("actOptions")->trigger();
        QVERIFY(FForm->panOptions->isVisible());
        // Setting the value is enough; the new size takes effect without a further button.
        FForm->panOptions->edFontSize->setValue(size + 8);
        // The fallback is 0 here, so a size that was not stored cannot pass by chance.
        QCOMPARE(Options->GetInt("Font Size", 0), size + 8);
        QCOMPARE(FForm->CurrentPage(), 3);
        QCOMPARE(AtReadingLine(), paragraph);
        // The position is in the book file by now, although the window is still open.
        QCOMPARE(StoredParagraph(), paragraph);
        // The same action that opened the panel closes it.
        Action("actOptions")->trigger();
        QVERIFY(!FForm->panOptions->isVisible());
        Options->SetInt("Font Size", size);
    }

    void aPageThatCannotBeBuiltIsReportedAndLeavesABlankPage()
    {
        Remember(FBookId, 0);
        Start();
        const QString head = QString::fromStdString(TemplatesFolder() + kPageHeadTemplate);
        // Without the head template no chapter page can be made, which is the simplest way to
        // force the failure.
        QVERIFY(QFile::rename(head, head + ".away"));
        FForm->ShowPage(2, true, false);
        // Put back before any check, since a failed check would leave the tests after this one
        // without the template.
        QVERIFY(QFile::rename(head + ".away", head));
        // One failure gives one message, and it names the file that is missing.
        QCOMPARE(FMessages.size(), 1);
        QVERIFY2(FMessages.first().contains("pagehead.tml"), qPrintable(FMessages.first()));
        // The blank page loads on its own time, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(FForm->Display->Url(), QUrl("about:blank"), 10000);
        // The failed call must lower the flag too, or the next ShowPage would do nothing.
        QVERIFY(!FForm->ShowingPage());
        QVERIFY(!Action("actNext")->isEnabled());
        // A page that was not shown does not become the current one, and the window recovers as
        // soon as the template is back.
        QCOMPARE(FForm->CurrentPage(), 1);
        FForm->ShowPage(2, true, false);
        QCOMPARE(FForm->CurrentPage(), 2);
        QVERIFY(Action("actNext")->isEnabled());
    }

    void closingStoresTheParagraphAtTheReadingLineInTheBookFile()
    {
        Remember(FBookId, 0);
        Start();
        Action("actNext")->trigger();
        const int paragraph = FForm->Book()->FirstParagraphOfPage(2) + 4;
        FForm->ScrollToParagraph(paragraph);
        QCOMPARE(AtReadingLine(), paragraph);
        FForm->close();
        // Closing lets go of the book, so from here on the file is the one place to ask.
        QVERIFY(!FForm->Book());
        QCOMPARE(StoredParagraph(), paragraph);
    }

    void continueFromThePageTurnsToTheNextChapter()
    {
        Remember(FBookId, 0);
        Start();
        // The person clicks what they see: the page trail must not cover the link, and the page
        // must have drawn the scroll that brought the link into view.
        QVERIFY(FForm->Display->ScrollIntoView("vnext"));
        FForm->Paging()->HidePageTrail();
        QVERIFY(!FForm->Display->Snapshot().isNull());
        const auto link = FForm->Display->ElementRect("vnext");
        QVERIFY(link);
        ClickAt(*FForm->Display, link->center());
        // The click takes its way through the page and back to the reader, so the new chapter does
        // not come at once.
        QTRY_COMPARE_WITH_TIMEOUT(FForm->CurrentPage(), 2, 10000);
    }

    void aWordFromThePageTellsThatNoDictionaryIsThere()
    {
        Remember(FBookId, 0);
        Start();
        const int paragraph = FForm->Book()->FirstParagraphOfPage(1);
        FForm->Display->ScrollIntoView(QString("par%1").arg(paragraph));
        const auto box = FForm->Display->ElementRect(QString("par%1").arg(paragraph));
        QVERIFY(box);
        // Eight pixels in from the left edge and halfway down the paragraph, to land on text and
        // not on the margin.
        DoubleClickAt(*FForm->Display, QPoint(box->left() + 8, box->top() + box->height() / 2));
        // The whole list is compared, so a second message would fail as well.
        QTRY_COMPARE_WITH_TIMEOUT(FMessages, QStringList({ "Dictionary not found" }), 10000);
        QCOMPARE(FForm->CurrentPage(), 1);
    }

    void aWordFromThePageOpensTheDictionaryWithItsArticle()
    {
        // Every two-letter headword, so the word the click hits has a headword of its own two
        // first letters.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QByteArray text;
        QByteArray index;
        // All 676 pairs from "aa" to "zz", in alphabetical order.
        for (char a = 'a'; a <= 'z'; ++a) {
            for (char b = 'a'; b <= 'z'; ++b) {
                const QByteArray head = QByteArray(1, a) + QByteArray(1, b);
                // Each article has 16 bytes: two for the headword, four for the blanks, bracket
                // and D, two for the headword again, two for the closing bracket and blank, five
                // for the Russian word and one for the line end.
                text += head + "  [D" + head + "] \xD3\xCC\xCF\xD7\xCF\n";  // KOI8-R "слово"
                // The number is the size of the text after the article was added, so it marks
                // where the article ends: "aa16", "ab32" and so on up to "zz10816".
                index += head + QByteArray::number(text.size()) + "\n";
            }
        }
        WriteFile(folder.filePath("d.koi"), text);
        WriteFile(folder.filePath("d.koi.hash"), index);
        TDictionaryIndex dictionaryIndex;
        QVERIFY(dictionaryIndex.LoadFromFile(folder.filePath("d.koi.hash").toStdString()));

        Remember(FBookId, 0);
        Start();
        TdlgTranslate dialog(dictionaryIndex, folder.filePath("d.koi").toStdString(), FForm.get());
        FForm->SetTranslateDialog(&dialog);
        // A global flag, kept so that the other tests go on without a dictionary.
        const bool present = DictionaryPresent;
        DictionaryPresent = true;
        const int paragraph = FForm->Book()->FirstParagraphOfPage(1);
        FForm->Display->ScrollIntoView(QString("par%1").arg(paragraph));
        const auto box = FForm->Display->ElementRect(QString("par%1").arg(paragraph));
        QVERIFY(box);
        DoubleClickAt(*FForm->Display, QPoint(box->left() + 8, box->top() + box->height() / 2));
        // The word arrives by way of the page; the history fills once the dialog has been asked.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.History().isEmpty(), 10000);
        // The dialog is a local object and is gone at the end of this test, while the window lives
        // until cleanup. The window must not keep a pointer to it.
        FForm->SetTranslateDialog(nullptr);
        DictionaryPresent = present;

        QVERIFY(FMessages.isEmpty());
        const QString word = dialog.History().last();
        // The headwords are made of small Latin letters, so a word starting with anything else
        // could not be found.
        QVERIFY2(word.size() >= 2 && word[0].isLetter() && word[0].unicode() < 128, qPrintable(word));
        const QString head = word.left(2).toLower();
        // The dictionary has no long words, so the search falls back to the first two letters:
        // "Algernon" would end at "al".
        QCOMPARE(dialog.edWord->text(), head);
        // The D of the dictionary text is a phonetic sign and is shown as "th", so "[Dal]" becomes
        // "[thal]".
        QCOMPARE(dialog.lbTranscription->text(), "[th" + head + "]");
        QCOMPARE(dialog.memoArticle->toPlainText(), "[th" + head + QString::fromUtf8("] слово"));
        dialog.close();
    }

    void keyboardMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("keypad");
        // This is the column that needs the metatype declared at the top.
        QTest::addColumn<TReaderCommand>("command");
        QTest::addColumn<bool>("handled");
        using C = TReaderCommand;
        // The columns after the key are ctrl, shift and keypad, then the expected command and
        // whether the window keeps the key. A key can be kept without a command: it then does
        // nothing and does not reach the browser either.
        QTest::newRow("space") << int(Qt::Key_Space) << false << false << false << C::rcPgDn << true;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << false << false << false << C::rcPgDn << true;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << false << false << false << C::rcPgUp << true;
        QTest::newRow("up") << int(Qt::Key_Up) << false << false << false << C::rcScrollUp << true;
        QTest::newRow("ctrl up") << int(Qt::Key_Up) << true << false << false << C::rcPrev << true;
        QTest::newRow("down") << int(Qt::Key_Down) << false << false << false << C::rcScrollDn << true;
        QTest::newRow("ctrl down") << int(Qt::Key_Down) << true << false << false << C::rcNext << true;
        QTest::newRow("insert") << int(Qt::Key_Insert) << false << false << false << C::rcAutoScroll << true;
        QTest::newRow("ctrl f") << int(Qt::Key_F) << true << false << false << C::rcSearch << true;
        QTest::newRow("f alone") << int(Qt::Key_F) << false << false << false << C::rcNone << true;
        QTest::newRow("ctrl o") << int(Qt::Key_O) << true << false << false << C::rcBooks << true;
        QTest::newRow("ctrl s") << int(Qt::Key_S) << true << false << false << C::rcFind << true;
        // The plus sign exists twice on a keyboard, and Qt gives both the same key code; the
        // keypad flag tells them apart.
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << false << false << true << C::rcSpeedUp << true;
        QTest::newRow("plus off the keypad") << int(Qt::Key_Plus) << false << false << false << C::rcNone << true;
        QTest::newRow("keypad minus") << int(Qt::Key_Minus) << false << false << true << C::rcSpeedDown << true;
        QTest::newRow("f1") << int(Qt::Key_F1) << false << false << false << C::rcHelp << true;
        QTest::newRow("shift f1") << int(Qt::Key_F1) << false << true << false << C::rcAbout << true;
        QTest::newRow("f2") << int(Qt::Key_F2) << false << false << false << C::rcSpeak << true;
        QTest::newRow("f3") << int(Qt::Key_F3) << false << false << false << C::rcBooks << true;
        // The browser gets this key because it is reported as not handled.
        QTest::newRow("ctrl home reaches the browser") << int(Qt::Key_Home) << true << false << false << C::rcNone << false;
        QTest::newRow("ctrl end reaches the browser") << int(Qt::Key_End) << true << false << false << C::rcNone << false;
        QTest::newRow("home alone does not") << int(Qt::Key_Home) << false << false << false << C::rcNone << true;
        QTest::newRow("a letter does not") << int(Qt::Key_A) << false << false << false << C::rcNone << true;
    }
    void keyboardMap()
    {
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, keypad);
        QFETCH(TReaderCommand, command);
        QFETCH(bool, handled);
        const TKeyAnswer answer = KeyCommand(key, ctrl, shift, keypad);
        QCOMPARE(answer.Command, command);
        QCOMPARE(answer.Handled, handled);
    }

    void keysInThePageRunTheCommands()
    {
        Remember(FBookId, 0);
        Start();
        // Keys go to the widget that takes the view's input; this tests the whole way from there
        // to the command.
        QWidget* input = FForm->Display->InputWidget();
        QVERIFY(input);
        QTest::keyClick(input, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(FForm->CurrentPage(), 2);
        QTest::keyClick(input, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(FForm->CurrentPage(), 1);

        // The position may be missing, so it is checked before use.
        const auto before = FForm->Display->ScrollPosition();
        QVERIFY(before);
        QTest::keyClick(input, Qt::Key_Down);
        const auto after = FForm->Display->ScrollPosition();
        QVERIFY(after);
        // One press moves by one line, and the height of a line follows from the font size.
        QCOMPARE(after->y() - before->y(), LineScrollPixels(Options->GetInt("Font Size", 22)));
        QTest::keyClick(input, Qt::Key_Up);
        QCOMPARE(FForm->Display->ScrollPosition()->y(), before->y());
    }

    void titleCommands_data()
    {
        QTest::addColumn<QString>("title");
        // The kind is passed as a plain number, because this enumeration is not declared as a
        // metatype.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("word");
        QTest::newRow("continue") << "Command: Continue" << int(TTitleCommand::tcContinue) << "";
        QTest::newRow("another command") << "Command: Stop" << int(TTitleCommand::tcNone) << "";
        QTest::newRow("a word") << "Word: Algernon" << int(TTitleCommand::tcWord) << "Algernon";
        // The prefix alone is not a word, so nothing is looked up.
        QTest::newRow("no word after the prefix") << "Word: " << int(TTitleCommand::tcNone) << "";
        QTest::newRow("a plain title") << "Velmora" << int(TTitleCommand::tcNone) << "";
    }
    void titleCommands()
    {
        QFETCH(QString, title);
        QFETCH(int, kind);
        QFETCH(QString, word);
        const TTitleCommand command = ParsePageTitle(title);
        QCOMPARE(int(command.Kind), kind);
        QCOMPARE(command.Word, word);
    }

    void skinButtonsShowTheirHintWhileTheMouseIsOver()
    {
        Remember(FBookId, 0);
        Start();
        auto* button = FForm->findChild<QToolButton*>("btNext");
        QVERIFY(button);
        // The mouse is not really moved: the event is built by hand, with the same point given in
        // button, window and screen terms, and sent straight to the button.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(FForm->lcdStatus->Line(0), QString("Next Chapter"));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        // Leaving the button brings the book title back to the display.
        QCOMPARE(FForm->lcdStatus->Line(0), BookTitleText(*FForm->Book()));
    }

    void theMenusHoldTheirCommands()
    {
        Remember("", 0);
        Start();
        // Turns a menu into a list to compare: "-" for a separator, the title for a submenu, the
        // object name for any other action.
        auto names = [](QMenu* Menu) {
            QStringList list;
            for (QAction* action : Menu->actions())
                list << (action->isSeparator() ? QString("-") : action->menu() ? action->menu()->title() : action->objectName());
            return list;
        };
        QCOMPARE(names(FForm->popNavigate),
            QStringList({ "actPgDn", "actPgUp", "-", "actPrev", "actNext", "-", "actToTop", "actToBottom", "-",
                "actTOC", "Bookmarks" }));
        QCOMPARE(names(FForm->mnContext),
            QStringList({ "actCopy", "actFind", "actSearch", "-", "actTOC", "actAddBookmark", "actManageBookmarks", "-",
                "actPgDn", "actPgUp" }));
        // The default action is the one a double click on the menu's parent would run.
        QCOMPARE(FForm->popBookmarks->defaultAction()->objectName(), QString("actAddBookmark"));
    }

    void theWheelScrollsByALineAndABookmarkTakesTheParagraphText()
    {
        Remember(FBookId, 0);
        Start();
        QWidget* input = FForm->Display->InputWidget();
        // The fallbacks differ on purpose, -1 here and 0 in the later reads: a view that gives no
        // position at all would then fail to match.
        const int start = FForm->Display->ScrollPosition().value_or(QPoint(0, -1)).y();
        // Qt counts one notch of a wheel as 120; the minus sign is a turn towards the person,
        // which moves down the text.
        QWheelEvent towards(QPointF(100, 100), input->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &towards);
        // Accepted means the event was used up, so the page does not scroll a second time by
        // itself.
        QVERIFY(towards.isAccepted());
        const int step = LineScrollPixels(Options->GetInt("Font Size", 22));
        QCOMPARE(FForm->Display->ScrollPosition().value_or(QPoint()).y(), start + step);
        QWheelEvent away(QPointF(100, 100), input->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input, &away);
        QCOMPARE(FForm->Display->ScrollPosition().value_or(QPoint()).y(), start);

        const int paragraph = FForm->Book()->FirstParagraphOfPage(1) + 1;
        FForm->ScrollToParagraph(paragraph);
        Action("actAddBookmark")->trigger();
        // The key is the paragraph number as text, and the value is what the person sees in the
        // list of bookmarks.
        const std::string stored = FForm->Book()->Info.Section("User Bookmarks")->GetValue(std::to_string(paragraph));
        QVERIFY(!stored.empty());
        QCOMPARE(stored, FForm->Book()->GetParagraphText(paragraph, true));
        // The text must come without its markup.
        QVERIFY(stored.find('<') == std::string::npos);
        // Emptied again, as the book is shared with the tests that follow.
        FForm->Book()->Info.Section("User Bookmarks")->SetValue(std::to_string(paragraph), "");
    }

    void restoreSwitchesBetweenBorderlessAndASizeableWindow()
    {
        Remember("", 0);
        Start();
        QVERIFY(FForm->windowFlags().testFlag(Qt::FramelessWindowHint));
        Action("actRestore")->trigger();
        QVERIFY(!FForm->windowFlags().testFlag(Qt::FramelessWindowHint));
        // The skin's buttons may need more room than that.
        QCOMPARE(FForm->size(), QSize(640, 480).expandedTo(FForm->minimumSizeHint()));
        Action("actRestore")->trigger();
        QVERIFY(FForm->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void theProgramClosesOnSigtermAsExitDoes()
    {
        const int paragraph = 7;
        // No window is made here. The position is saved to the book file first, and the copy made
        // below takes it along.
        Remember(FBookId, paragraph);
        // The program runs as a process of its own on its own folder, so it meets neither the
        // settings nor the lock file of this test program.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QString shipped = BuildFolder() + "data/";
        QVERIFY(QDir().mkpath(data.filePath("data/templates")));
        QVERIFY(QDir().mkpath(data.filePath("MyBooks")));
        for (const QString& name : QDir(shipped + "templates").entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped + "templates/" + name, data.filePath("data/templates/" + name)));
        QVERIFY(QFile::copy(shipped + "encodings.dat", data.filePath("data/encodings.dat")));
        // The shipped settings with one line added, so that the program opens the copied book by
        // itself.
        WriteFile(data.filePath("data/config.dat"),
            ReadFile(shipped + "config.dat") + "SelectedBook=" + QByteArray::fromStdString(FBookId) + "\r\n");
        const QString book = data.filePath("MyBooks/" + QFileInfo(QString::fromStdString(FBookFile)).fileName());
        QVERIFY(QFile::copy(QString::fromStdString(FBookFile), book));

        QProcess program;
        // What the program writes to its error channel appears in the test's own output, which
        // helps when it fails to start.
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        program.start(BuildFolder() + "velmora", { "--data-dir", data.path() });
        QVERIFY(program.waitForStarted(10000));
        // The chapter page is waited for before the signal, so that there is an open book to
        // close.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data.filePath("data/templates/vpage.html")), 30000);
        // On Unix this sends SIGTERM.
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        // A process that the signal itself had ended would be reported as a crash; a normal exit
        // shows that the program closed of its own accord.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        // The settings were written back: the system language is set at every start.
        QVERIFY(ReadFile(data.filePath("data/config.dat")).contains("System Language="));
        TBookObject stored;
        stored.FileName = book.toStdString();
        QCOMPARE(stored.Open(), 0);
        // Nobody scrolled, so the program must have stored the very paragraph it opened on.
        QCOMPARE(stored.CurrentParagraph(), paragraph);
        stored.Close();
    }

    void theLockFileIsHeldWhileTheWindowLives()
    {
        Remember("", 0);
        Start();
        QVERIFY(FForm->InstanceLockHeld());
        QVERIFY(QFileInfo::exists(QString::fromStdString(DataFolder + kInstanceLockName)));
        // A second lock on the same file is refused even within the same process.
        TInstanceLock second(DataFolder + kInstanceLockName);
        QVERIFY(!second.Held());
    }

    void toTopAndToBottomGoPastThePageOnASecondPress()
    {
        // The first number is the chapter's edge, the second the paragraph at the reading line.
        // Standing on the edge goes one further, 7 to 6 upwards and 9 to 10 downwards; standing
        // anywhere else goes to the edge itself.
        QCOMPARE(ToTopTarget(7, 7), 6);
        QCOMPARE(ToTopTarget(7, 9), 7);
        QCOMPARE(ToBottomTarget(9, 9), 10);
        QCOMPARE(ToBottomTarget(9, 7), 9);
    }
};

VELMORA_GUI_TEST_MAIN(TMainWindowTest)

#include "MainWindowTest.moc"
