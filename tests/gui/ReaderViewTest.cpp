// The reader as a reader sees it, on real books: where the view stands after each move between
// chapters (its scroll offset and the paragraph at the reading line), what the displays show right
// after another book is opened, and what the window says when the desktop cannot show the help.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitLcdDisplay.h"
#include "platform/unitThreadTimer.h"
#include "reader/unitMain.h"
#include "reader/unitMainLogic.h"
#include "reader/unitPaging.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QClipboard>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// Each test makes its own window through Start and loses it in cleanup, while Library, Options and
// the two imported books last for the whole run. A setting changed by one test is therefore still
// there in the next, so the tests set what they depend on before calling Start.
class TReaderViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // Never read before each test: a play in verse (Boris Godunov) and a novel in chapters.
    std::string FPlay;
    // The book's identifier, not its title or path. It is filled by initTestCase, and an empty
    // string means the import failed.
    std::string FNovel;
    // Null between tests, so the helpers below may be used only after Start.
    std::unique_ptr<TfrmMain> FForm;
    // The texts the window gave to its message sink since the last Start.
    QStringList FMessages;

    // The name is the action's object name. An unknown name gives null, and the tests use the
    // result without checking it, so a renamed action has to be renamed here too.
    QAction* Action(const char* Name) const { return FForm->findChild<QAction*>(QLatin1String(Name)); }

    // An import that gives no book comes back as an empty identifier, which initTestCase checks
    // once for both books.
    std::string Import(const char* CorpusName)
    {
        TBookObject* book = ImportFile(*Library, CorpusFile(QLatin1String(CorpusName)).toStdString(), kImportPlainText);
        return book ? book->GeneralInfo()->GetValue("Uniquie Identifier") : std::string();
    }

    // The book as never read, chosen for the next start.
    void Choose(const std::string& Id)
    {
        // The option decides which book the next Start or OpenSelectedBook takes. Nothing happens
        // to a book that is already open in the window, so a test can choose the second book while
        // the first is still shown.
        Options->SetValue("SelectedBook", Id);
        TBookObject* book = Library->FindBookById(Id);
        QVERIFY(book);
        // Both position values are emptied and saved, because earlier tests moved through the same
        // books and left a position behind. Without this the book would open where the last test
        // stopped.
        book->CurrentState()->SetValue("Current Page", "");
        book->CurrentState()->SetValue("Current Paragraph", "");
        QVERIFY(book->SaveInfo());
    }

    // An unknown scroll position becomes -1, which fails both the "at the top" check (equal to 0)
    // and the "scrolled down" check (above 0).
    int ViewOffset() const
    {
        const auto position = FForm->Display->ScrollPosition();
        return position ? position->y() : -1;
    }
    int AtReadingLine() { return FForm->Paging()->ParagraphAtReadingLine(); }

    // The chapter is shown from its top: the view at offset 0, its first paragraph at the reading line.
    void ExpectChapterTop(int Page)
    {
        // The chapter number is compared first, so landing in the wrong chapter is reported as
        // that and not as a wrong offset or paragraph.
        QCOMPARE(FForm->CurrentPage(), Page);
        QCOMPARE(ViewOffset(), 0);
        QCOMPARE(AtReadingLine(), FForm->Book()->FirstParagraphOfPage(Page));
    }

    // Two screens down into the chapter.
    void PageDownTwice()
    {
        Action("actPgDn")->trigger();
        Action("actPgDn")->trigger();
        // Proves that the view has left the top. Otherwise the later check for offset 0 could pass
        // without the move having reset anything.
        QVERIFY(ViewOffset() > 0);
    }

    // Builds a new window and returns only after it has reported FormShown, so a test can look at
    // the page straight away.
    void Start()
    {
        FMessages.clear();
        FForm = std::make_unique<TfrmMain>();
        FForm->SetMessageSink([this](const QString& Text) { FMessages << Text; });
        // The spy must exist before show(), because the signal may come while waiting for the
        // window to be exposed. For the same reason the count is looked at before wait(), which
        // notices new signals only.
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1000, 700);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        LoadSettings(TStartupOptions { (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        FPlay = Import("russian/boris-godunov.cp1251.txt");
        FNovel = Import("russian/kapitanskaya-dochka.cp1251.txt");
        QVERIFY(!FPlay.empty() && !FNovel.empty());
    }
    void cleanup()
    {
        FForm.reset();
        // A handler set by a test may refer to that test's local variables, so it must not outlive
        // the test. Cleanup also runs after a failed test.
        SetOpenDocumentHandler(nullptr);
    }
    void cleanupTestCase() { SaveSettings(); }

    // The forward moves start in chapter 1 and the backward ones in chapter 3, so the five rows
    // share chapter 2 as their goal.
    void aChapterShownByNumberOpensAtItsTop_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("Next Chapter button") << "actNext" << 1 << 2;
        QTest::newRow("Ctrl+Down") << "ctrl+down" << 1 << 2;
        QTest::newRow("the page's Next chapter link") << "vnext" << 1 << 2;
        QTest::newRow("Prev Chapter button") << "actPrev" << 3 << 2;
        QTest::newRow("Ctrl+Up") << "ctrl+up" << 3 << 2;
    }
    // For "Ctrl+Up", chapter 3 is opened at its top and paged down twice, then the key is pressed.
    // The view must now be at offset 0 of chapter 2, with neither the offset of chapter 3 kept nor
    // the end of chapter 2 shown.
    void aChapterShownByNumberOpensAtItsTop()
    {
        QFETCH(QString, move);
        QFETCH(int, from);
        QFETCH(int, to);
        Choose(FNovel);
        Start();
        ExpectChapterTop(1);
        // With false as the last argument the number is a chapter. The tests that pass true give a
        // paragraph number instead.
        FForm->ShowPage(from, true, false);
        ExpectChapterTop(from);
        PageDownTwice();
        // Keys go to the widget that takes the display's input, as they would with the page in
        // focus, not to the form.
        QWidget* input = FForm->Display->InputWidget();
        if (move == QLatin1String("ctrl+down")) {
            QTest::keyClick(input, Qt::Key_Down, Qt::ControlModifier);
        } else if (move == QLatin1String("ctrl+up")) {
            QTest::keyClick(input, Qt::Key_Up, Qt::ControlModifier);
        } else if (move == QLatin1String("vnext")) {
            // The person scrolls to the end of the chapter and clicks the link there.
            FForm->Paging()->HidePageTrail();
            QVERIFY(ClickElement(*FForm->Display, QStringLiteral("vnext")));
            // A click in the page is answered later, through events, so the test waits for the new
            // chapter number and then for the end of showing it before measuring the offset.
            QTRY_COMPARE_WITH_TIMEOUT(FForm->CurrentPage(), to, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!FForm->ShowingPage(), 10000);
        } else {
            // The actions and the keys get no wait: once the call returns, the new chapter is
            // expected to be in place.
            Action(move.toLatin1().constData())->trigger();
        }
        ExpectChapterTop(to);
    }

    void aBookNeverReadOpensOnItsFirstChapterAtTheTop()
    {
        Choose(FNovel);
        Start();
        // Leaves a chapter number and a scroll offset in the window that differ from those the
        // play must open with, so anything carried over from the novel shows up as a failure.
        FForm->ShowPage(4, true, false);
        PageDownTwice();
        // My Books chooses the other book, never read: the reader closes this one and opens it.
        Choose(FPlay);
        FForm->CloseBook();
        FForm->OpenSelectedBook();
        QVERIFY(FForm->Book());
        QCOMPARE(QString::fromStdString(FForm->Book()->GeneralInfo()->GetValue("Uniquie Identifier")),
            QString::fromStdString(FPlay));
        ExpectChapterTop(1);
    }

    void aBookClosedBeforeItsPageIsScrolledKeepsItsPosition()
    {
        // The window closes (a SIGTERM, say) in the events right after the page has loaded,
        // before it is scrolled to the paragraph it was opened on.
        Choose(FNovel);
        Start();
        // Thirty paragraphs into the chapter, so that a position saved from the unscrolled page,
        // which is at the chapter's top, would differ from the expected one.
        const int paragraph = FForm->Book()->FirstParagraphOfPage(3) + 30;
        // Copied now because Book() is null once the window has closed the book, and the file is
        // needed afterwards.
        const std::string file = FForm->Book()->FileName;
        // The zero timer puts CloseBook into the next round of events after LoadFinished, not
        // inside the signal itself. That is the gap between loading and scrolling that the test is
        // about.
        const QMetaObject::Connection closing = connect(FForm->Display, &TBrowserView::LoadFinished,
            this, [this] { QTimer::singleShot(0, this, [this] { FForm->CloseBook(); }); });
        FForm->ShowPage(paragraph, true, true);
        disconnect(closing);
        QTRY_VERIFY_WITH_TIMEOUT(!FForm->Book(), 10000);
        // A separate object reads the book from its file, so the paragraph compared is the one
        // stored on disk and not one left in memory.
        TBookObject stored;
        stored.FileName = file;
        QCOMPARE(stored.Open(), 0);
        QCOMPARE(stored.CurrentParagraph(), paragraph);
        stored.Close();
    }

    void theDisplaysFollowTheNewBookAtOnce()
    {
        Choose(FNovel);
        Start();
        // Far into the novel, so that its figures differ from those of the play's first page.
        const int last = FForm->Book()->PageCount();
        FForm->ShowPage(last, true, false);
        // Waits until the display has left the figure for 0 percent. The novel's progress is then
        // really on show, and a display that was not updated for the play can be told apart.
        QTRY_VERIFY_WITH_TIMEOUT(FForm->lcdProgress->Line(0) != ProgressText(0), 5000);
        Choose(FPlay);
        FForm->CloseBook();
        // What the displays show the moment the new page is there and navigation comes back,
        // before any status tick.
        QString progress;
        QString hint;
        bool seen = false;
        QAction* next = Action("actNext");
        // The signal also reports changes other than enabling, hence the isEnabled() check. Only
        // the first enabling is recorded, since later updates could hide a display that was late.
        connect(next, &QAction::changed, this, [&] {
            if (next->isEnabled() && !seen) {
                seen = true;
                progress = FForm->lcdProgress->Line(0);
                hint = FForm->lcdProgress->toolTip();
            }
        });
        FForm->OpenSelectedBook();
        QVERIFY(seen);
        const int first = FForm->Book()->FirstParagraphOfPage(1);
        const int count = FForm->Paging()->ParagraphCount();
        QVERIFY(count > 0);
        // Whole-number division, to match the display: with first = 5 and count = 2000, 500 / 2000
        // gives 0 percent.
        QCOMPARE(progress, ProgressText(first * 100 / count));
        QCOMPARE(hint, ProgressHint(1, first));
        disconnect(next, &QAction::changed, this, nullptr);
    }

    void autoScrollGoesOnIntoTheNextChapterFromItsTop()
    {
        Choose(FNovel);
        Start();
        // Starts at the chapter's end, so that auto-scrolling has little left to cover before it
        // goes on to chapter 2.
        QVERIFY(FForm->Display->ScrollIntoView(QStringLiteral("vnext")));
        auto* speed = FForm->findChild<QSpinBox*>(QStringLiteral("edScrollSpeed"));
        QVERIFY(speed);
        // A speed change starts auto-scrolling; at 100 a pixel every millisecond.
        speed->setValue(100);
        QVERIFY(FForm->Paging()->AutoScrolling());
        QTRY_VERIFY_WITH_TIMEOUT(FForm->CurrentPage() == 2 && !FForm->ShowingPage(), 30000);
        // The new chapter starts at its top margin: it has not yet scrolled far, and its first
        // paragraphs are at the reading line, not its end.
        const int offset = ViewOffset();
        const int paragraph = AtReadingLine();
        // Both values were read above while scrolling; this trigger then switches it off so that
        // the view stands still during the checks.
        Action("actAutoScroll")->trigger();
        QVERIFY2(offset >= 0 && offset < FForm->Display->height() / 2, qPrintable(QString::number(offset)));
        // The upper bound allows for the few paragraphs scrolled past since the chapter opened. If
        // chapter 2 began at paragraph 40, then 40 to 44 would pass and 45 would not.
        QVERIFY2(paragraph >= 0 && paragraph < FForm->Book()->FirstParagraphOfPage(2) + 5,
            qPrintable(QString::number(paragraph)));
        QCOMPARE(FForm->CurrentPage(), 2);
    }

    void theAutoScrollButtonsLookOnWhileScrolling()
    {
        Choose(FNovel);
        Start();
        auto* skin = FForm->findChild<QToolButton*>(QStringLiteral("btAutoScroll"));
        auto* tool = FForm->findChild<QToolButton*>(QStringLiteral("ToolButton11"));
        QVERIFY(skin && tool);
        // Taken before scrolling starts. It is the reference for two checks: the lit button must
        // differ from it, and after switching off the picture must equal it again.
        const QImage unlit = skin->grab().toImage();
        Action("actAutoScroll")->trigger();
        QVERIFY(FForm->Paging()->AutoScrolling());
        QVERIFY(tool->isChecked());
        // The mouse passing over the lit button and away again leaves it lit.
        QEvent enter(QEvent::Enter);
        // The events are sent directly, so the test does not depend on where the real mouse
        // pointer is.
        QApplication::sendEvent(skin, &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(skin, &leave);
        QVERIFY(skin->property("lit").toBool());
        QVERIFY(skin->grab().toImage() != unlit);
        Action("actAutoScroll")->trigger();
        QVERIFY(!FForm->Paging()->AutoScrolling());
        QVERIFY(!tool->isChecked());
        QVERIFY(!skin->property("lit").toBool());
        QCOMPARE(skin->grab().toImage(), unlit);
    }

    void theParagraphStaysAtTheReadingLine_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("page width") << "page width";
        QTest::newRow("window size") << "window size";
        QTest::newRow("font size") << "font size";
    }
    // Moves a paragraph in the middle of a chapter to the reading line, changes the layout in one
    // of three ways, and expects the same paragraph there again, although its pixel offset may
    // have changed.
    void theParagraphStaysAtTheReadingLine()
    {
        QFETCH(QString, change);
        Choose(FNovel);
        // Set before Start so that the slider's later move to 50 is a real change.
        Options->SetValue("Page Width", "90");
        Start();
        const int paragraph = FForm->Book()->FirstParagraphOfPage(2) + 12;
        FForm->ShowPage(paragraph, true, true);
        QTRY_COMPARE_WITH_TIMEOUT(AtReadingLine(), paragraph, 5000);
        if (change == QLatin1String("page width")) {
            FForm->findChild<QSlider*>(QStringLiteral("trPageWidth"))->setValue(50);
        } else if (change == QLatin1String("window size")) {
            FForm->resize(640, 700);
        } else {
            // The options panel is opened first, and the size is changed through its box as a
            // person would do it. Adding 8 to the current value makes sure that it changes.
            Action("actOptions")->trigger();
            auto* size = FForm->findChild<QSpinBox*>(QStringLiteral("edFontSize"));
            size->setValue(size->value() + 8);
        }
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QTRY_COMPARE_WITH_TIMEOUT(AtReadingLine(), paragraph, 5000);
        // Options outlives this window, so the font size and page width are put back for the tests
        // that follow.
        Options->SetValue("Font Size", "22");
        Options->SetValue("Page Width", "90");
    }

    void ctrlCCopiesTheSelectionOfThePage()
    {
        Choose(FNovel);
        Start();
        const int paragraph = FForm->Book()->FirstParagraphOfPage(1);
        // Selects the contents of the chapter's first paragraph, whose element id is "par"
        // followed by the paragraph number. QVERIFY checks that the script gave a result; the
        // selection itself is checked below, since the view learns of it later.
        QVERIFY(FForm->Display->Evaluate(QStringLiteral(
            "(function () { var r = document.createRange(); r.selectNodeContents(document.getElementById('par%1'));"
            " var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); return s.toString().length; })()")
                                              .arg(paragraph)));
        QTRY_VERIFY_WITH_TIMEOUT(FForm->Display->HasSelection(), 5000);
        const QString selected = FForm->Display->SelectedText().trimmed();
        QVERIFY(!selected.isEmpty());
        // Emptied so that text left from earlier cannot pass for the copied selection.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(FForm->Display->InputWidget(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().trimmed(), selected, 5000);
    }

    void theTextColumnIsAsWideAsThePage()
    {
        Choose(FNovel);
        Options->SetValue("Page Width", "90");
        Start();
        FForm->resize(1400, 800);
        // Measured anew at each poll, because the page is laid out again after the resize. While
        // the element has no rectangle the condition is simply false.
        const auto column = [this] { return FForm->Display->ElementRect(QStringLiteral("vtext")); };
        // The page takes 90 % of the table, the text all of the page but its margins.
        QTRY_VERIFY_WITH_TIMEOUT(column() && column()->width() > FForm->Display->width() - 80, 10000);
    }

    void theOptionsPanelHasTheProgramsDarkLook()
    {
        Choose(FNovel);
        Start();
        Action("actOptions")->trigger();
        QWidget* panel = FForm->findChild<QWidget*>(QStringLiteral("panOptions"));
        QVERIFY(panel && panel->isVisible());
        // Upper limits per colour channel: (20, 60, 90) counts as dark, while (40, 60, 90) already
        // fails on red and a default white or light grey panel fails on all three.
        const auto dark = [](const QColor& C) { return C.red() < 40 && C.green() < 100 && C.blue() < 120; };
        auto* tabs = panel->findChild<QTabWidget*>(QStringLiteral("pagOptions"));
        QVERIFY(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            // The tab has to be made current first, because the picture below is taken of
            // currentWidget().
            tabs->setCurrentIndex(i);
            QWidget* page = tabs->currentWidget();
            const QImage picture = page->grab().toImage();
            // One pixel near the lower left corner stands for the page's background, and the tab's
            // caption in the message tells which page is wrong.
            QVERIFY2(dark(picture.pixelColor(3, page->height() - 4)), qPrintable(tabs->tabText(i)));
        }
        const QImage whole = panel->grab().toImage();
        QVERIFY(dark(whole.pixelColor(2, 2)));
    }

    void helpWithoutALauncherSaysWhereTheHelpIs_data()
    {
        QTest::addColumn<QString>("systemLanguage");
        QTest::newRow("help file") << "English";
        QTest::newRow("online help") << "Russian";
    }
    void helpWithoutALauncherSaysWhereTheHelpIs()
    {
        QFETCH(QString, systemLanguage);
        Options->SetValue("SelectedBook", "");
        Start();
        Options->SetValue("System Language", systemLanguage.toStdString());
        QStringList opened;
        // Returning false reports that nothing could open the document. The path asked for is
        // recorded, so the message can be compared with what was really tried.
        SetOpenDocumentHandler([&](const std::string& Path, const std::string&, const std::string&, int) {
            opened << QString::fromStdString(Path);
            return false;
        });
        Action("actShowHelp")->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(FMessages.size(), 1);
        // The message must name the address that failed and also the help file in the program
        // folder, so that a person can still reach the help by hand.
        QVERIFY2(FMessages[0].contains(opened[0]), qPrintable(FMessages[0]));
        QVERIFY2(FMessages[0].contains(QString::fromStdString(ProgramFolder + "data/help.html")), qPrintable(FMessages[0]));

        // A launcher that opens the help leaves nothing to say.
        SetOpenDocumentHandler([](const std::string&, const std::string&, const std::string&, int) { return true; });
        Action("actShowHelp")->trigger();
        // Still the one message from the failed attempt: the successful one added none.
        QCOMPARE(FMessages.size(), 1);
    }
};

VELMORA_GUI_TEST_MAIN(TReaderViewTest)

#include "ReaderViewTest.moc"
