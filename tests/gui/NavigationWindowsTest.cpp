// The contents window, the bookmarks manager and the book search dialog on real books imported
// from the corpus: contents links that jump, close or navigate, a hostile caption shown as text;
// bookmarks listed, visited, shown in the menu with their cut caption and deleted down to an empty
// list; the search finding a word in capitals written in lower case in Windows-1251 and cp866
// books, and the dialog's layout; the reader's commands that open the three windows, and the
// bookmarks it adds still in the book file after the window has closed.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitBookmarks.h"
#include "reader/unitMain.h"
#include "reader/unitMainLogic.h"
#include "reader/unitSearch.h"
#include "reader/unitTOC.h"
#include "render/unitBookNavigation.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>
#include <tuple>

// Two corpus books are imported once and shared by the tests, which Qt Test runs in the order they
// are declared. A test that needs a known set of bookmarks clears the section first, and the one
// that recodes a book works on a copy. New tests should keep to this, or those after them will
// start from changed books.
class TNavigationWindowsTest : public QObject {
    Q_OBJECT

private:
    // Holds all the data the tests write; QTemporaryDir removes the folder when the test object is
    // destroyed.
    QTemporaryDir FData;
    // Set by initTestCase and not deleted by this class. When the set-up fails, Qt Test skips the
    // test functions, so they use both pointers without checking them.
    TBookObject* FEnglish = nullptr;
    TBookObject* FRussian = nullptr;

    // Gives null both when the import yields no book and when the book does not open, so the
    // caller needs a single check. *Library is used here, so the settings have to be loaded first.
    static TBookObject* Imported(const char* CorpusName)
    {
        TBookObject* book
            = ImportFile(*Library, CorpusFile(CorpusName).toStdString(), kImportPlainText);
        if (book && book->Open() != 0)
            return nullptr;
        return book;
    }

    // Waits for the contents page of the window to load.
    static bool ShowContents(TfrmTOC& Contents)
    {
        // The spy is connected before the load starts. wait() counts only signals that arrive
        // after it is called, so this relies on the page finishing later, from the event loop. The
        // signal's first argument tells whether the load succeeded.
        QSignalSpy shown(&Contents, &TfrmTOC::ContentsShown);
        Contents.ShowContents();
        return shown.wait(30000) && shown.last().at(0).toBool();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // The settings point at the temporary folder before anything is imported. The slash is
        // appended because QTemporaryDir::path() does not end with one.
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        FEnglish = Imported("gutenberg/pg84-frankenstein.cp1252.txt");
        FRussian = Imported("russian/kapitanskaya-dochka.cp1251.txt");
        QVERIFY(FEnglish && FRussian);
    }

    void contentsLinksJumpCloseOrNavigate()
    {
        const std::vector<TContentsEntry> entries = ContentsEntries(*FEnglish);
        // entries[2] is used below, so at least three entries are needed.
        QVERIFY(entries.size() > 2);
        const QString second = QString::fromStdString(entries[2].Paragraph);
        BuildContentsPage(*FEnglish);
        TfrmTOC contents;
        // Keeps every call of the page callback, so the test can check the arguments and also that
        // a link made no call.
        QList<std::tuple<int, bool, bool>> shown;
        contents.SetShowPage([&](int Number, bool Trail, bool ByParagraph) {
            shown << std::make_tuple(Number, Trail, ByParagraph);
        });

        QVERIFY(ShowContents(contents));
        // The selector matches the end of the address, including the "?". For paragraph 12, "?12"
        // matches but "?112" does not.
        QVERIFY(ClickSelector(*contents.TOC, "a[href$=\"?" + second + "\"]"));
        QTRY_VERIFY_WITH_TIMEOUT(!contents.isVisible(), 10000);
        QCOMPARE(shown.size(), 1);
        // The number after "?" arrives as Number, with both flags set: it is a paragraph, and the
        // jump is to be kept in the trail.
        QCOMPARE(shown[0], std::make_tuple(second.toInt(), true, true));

        QVERIFY(ShowContents(contents));
        // Paragraph 0 is the link that only closes the window: the window goes away, yet the count
        // of calls stays at 1.
        QVERIFY(ClickSelector(*contents.TOC, "a[href$=\"?0\"]"));
        QTRY_VERIFY_WITH_TIMEOUT(!contents.isVisible(), 10000);
        QCOMPARE(shown.size(), 1);

        // A link whose text after "?" is no number is an address like any other.
        QVERIFY(ShowContents(contents));
        const QString page
            = QUrl::fromLocalFile(QString::fromStdString(TemplatesFolder() + kContentsFileName))
                  .toString();
        // Unlike the two links before, this address must really load: the query is "chapter", the
        // window stays open and no further call is made.
        QVERIFY(contents.TOC->NavigateAndWait(page + "?chapter"));
        QCOMPARE(contents.TOC->Url().query(), QString("chapter"));
        QVERIFY(contents.isVisible());
        QCOMPARE(shown.size(), 1);
        contents.close();
    }

    void hostileCaptionShowsAsTextAndRunsNothing()
    {
        TBookObject book;
        book.CurrentState()->SetValue("Encoding", "Windows-1252");
        book.GeneralInfo()->SetValue(
            "Title", "<script>document.title='Command: Continue'</script>");
        TOptionsList* names = book.Info.Section("Contents Names");
        names->SetValue("0", "<script>document.title='Command: Continue'</script>Chapter");
        names->SetValue("1", "<img src=\"x\" onerror=\"document.title='ran'\"><b>Bold</b>");
        TOptionsList* index = book.Info.Section("Contents Index");
        // The keys pair with those of the names: "0" gives the first caption paragraph 1, and "1"
        // gives the second paragraph 2.
        index->SetValue("0", "1");
        index->SetValue("1", "2");
        BuildContentsPage(book);
        TfrmTOC contents;
        // Connected before the page loads, so that a command sent by a script during loading is
        // counted too.
        QSignalSpy commands(contents.TOC, &TBrowserView::PageCommand);
        QVERIFY(ShowContents(contents));
        const auto texts
            = contents.TOC->Evaluate("Array.prototype.map.call(document.querySelectorAll('table."
                                     "toc a'), function (a) { return a.textContent; })");
        QVERIFY(texts);
        const QStringList captions = texts->toStringList();
        QCOMPARE(captions.size(), 2);
        // textContent leaves out tags that became elements. A caption that still begins with
        // "<script>" therefore reached the page as escaped text.
        QVERIFY(captions[0].startsWith("<script>"));
        QVERIFY(captions[1].startsWith("<img src=\"x\""));
        QCOMPARE(
            contents.TOC
                ->Evaluate("document.querySelectorAll('table.toc script, table.toc img').length")
                ->toInt(),
            0);
        // Simple bold is the exception: <b> in the second caption becomes a real element, while
        // the script and img tags around it stay text.
        QCOMPARE(
            contents.TOC->Evaluate("document.querySelectorAll('table.toc b').length")->toInt(), 1);
        // Both captions and the book's title carry code that sets document.title, so an unchanged
        // title shows that none of it ran.
        QCOMPARE(contents.TOC->Title(), QString("Contents"));
        QVERIFY(commands.isEmpty());
        contents.close();
    }

    void bookmarksAreListedVisitedAndDeleted()
    {
        TBookObject& book = *FEnglish;
        // The English book is shared, so the test starts by emptying its bookmarks.
        book.Info.Section(kBookmarksSection)->Clear();
        // Paragraph 30 is added before 12 on purpose: the rows checked below are in the order of
        // adding, not sorted by number.
        QVERIFY(AddBookmark(book, 30));
        QVERIFY(AddBookmark(book, 12));
        // Written straight into the section as "paragraph=text", so the caption can hold markup
        // that the book's own text would not supply.
        book.Info.Section(kBookmarksSection)
            ->Add("500=<img src=x onerror=alert(1)>&amp; <script>x</script>");
        TfrmBookmarks bookmarks;
        auto* go = bookmarks.findChild<QAction*>("actGoto");
        auto* del = bookmarks.findChild<QAction*>("actDelete");
        QVERIFY(go && del);

        // Differs from both a paragraph number and the -1 of a cancelled dialog, so a value left
        // unset cannot pass.
        int chosen = -2;
        QVERIFY(AnswerModal([&] { chosen = bookmarks.Execute(&book); },
            [&](QWidget*) {
                QCOMPARE(bookmarks.lsBookmarks->topLevelItemCount(), 3);
                // Nothing is selected when the dialog opens, so neither action has a row to work
                // on.
                QVERIFY(!go->isEnabled() && !del->isEnabled());
                QCOMPARE(bookmarks.lsBookmarks->topLevelItem(0)->text(0), QString("30"));
                QCOMPARE(bookmarks.lsBookmarks->topLevelItem(0)->text(1).toStdString(),
                    TrimBlanks(book.GetParagraphText(30, true)));
                // Everything through the first ">" goes; the rest shows as it is written.
                QCOMPARE(bookmarks.lsBookmarks->topLevelItem(2)->text(1),
                    QString("&amp; <script>x</script>"));
                bookmarks.lsBookmarks->setCurrentItem(bookmarks.lsBookmarks->topLevelItem(1));
                QVERIFY(go->isEnabled() && del->isEnabled());
                QCOMPARE(bookmarks.SelectedParagraph, 12);
                // Return on the list acts like the go action: it closes the dialog, and Execute
                // returns the selected paragraph, 12.
                QTest::keyClick(bookmarks.lsBookmarks, Qt::Key_Return);
            }));
        QCOMPARE(chosen, 12);

        QMenu menu;
        menu.addAction("&Add Bookmark");
        menu.addSeparator();
        int clicked = -1;
        bookmarks.SetBookmarkClick([&](int Tag) { clicked = Tag; });
        bookmarks.Book = &book;
        bookmarks.FillBookmarksMenu(&menu);
        // The second fill must replace the bookmarks of the first and keep the menu's own entries.
        // That gives the action, the separator and 3 bookmarks, 5 in all; appending would give 8.
        bookmarks.FillBookmarksMenu(&menu);
        QCOMPARE(menu.actions().size(), 5);
        // The cut to 25 characters counts the "30. " in front, so 21 are left for the text.
        const QString caption = QString::fromStdString(
            ("30. " + TrimBlanks(book.GetParagraphText(30, true))).substr(0, 25));
        // Ampersands are doubled because Qt takes a single one in a menu text as the mark of a
        // shortcut key.
        QCOMPARE(menu.actions()[2]->text(), QString(caption).replace("&", "&&"));
        // The cut comes before the doubling: "500. " is 5 characters, "&amp; " 6, "<script>" 8,
        // "x" 1 and "</scr" 5, which makes 25. The doubled ampersand then makes the item 26 long.
        QCOMPARE(menu.actions()[4]->text(), QString("500. &&amp; <script>x</scr"));
        // Indexes 0 and 1 are the menu's own entries, so 3 is the second bookmark, paragraph 12.
        menu.actions()[3]->trigger();
        QCOMPARE(clicked, 12);

        // Deleting a bookmark with the Delete key asks first: No keeps it; deleting every one with
        // Yes leaves an empty list, both actions off.
        TRecordedMessages messages;
        QVERIFY(AnswerModal([&] { chosen = bookmarks.Execute(&book); },
            [&](QWidget*) {
                // The recorder answers No until Answer is set, so the first Delete asks its
                // question and leaves all three rows.
                bookmarks.lsBookmarks->setCurrentItem(bookmarks.lsBookmarks->topLevelItem(0));
                QTest::keyClick(bookmarks.lsBookmarks, Qt::Key_Delete);
                QCOMPARE(messages.Confirmations,
                    QStringList { "Do you wish to delete\nthis bookmark?" });
                QCOMPARE(bookmarks.lsBookmarks->topLevelItemCount(), 3);
                messages.Answer = true;
                for (int left = 3; left > 0; --left) {
                    // The first row is selected anew in each round, so the loop does not depend on
                    // what the dialog selects after a deletion. The count goes from 3 to 2, 1 and
                    // 0.
                    bookmarks.lsBookmarks->setCurrentItem(bookmarks.lsBookmarks->topLevelItem(0));
                    QTest::keyClick(bookmarks.lsBookmarks, Qt::Key_Delete);
                    QCOMPARE(bookmarks.lsBookmarks->topLevelItemCount(), left - 1);
                }
                // One refused question and three accepted ones.
                QCOMPARE(messages.Confirmations.size(), 4);
                QVERIFY(!go->isEnabled() && !del->isEnabled());
                // With the list empty, the selection must fall back to -1 instead of keeping the
                // last deleted paragraph.
                QCOMPARE(bookmarks.SelectedParagraph, -1);
                bookmarks.reject();
            }));
        QCOMPARE(chosen, -1);
        QVERIFY(BookmarkEntries(book).empty());
        // With no bookmarks left, a refill removes the old items and leaves the action and the
        // separator.
        bookmarks.FillBookmarksMenu(&menu);
        QCOMPARE(menu.actions().size(), 2);
    }

    void searchFindsAWordInCapitalsInLowerCase_data()
    {
        QTest::addColumn<bool>("cp866");
        QTest::newRow("Windows-1251") << false;
        QTest::newRow("cp866") << true;
    }

    void searchFindsAWordInCapitalsInLowerCase()
    {
        QFETCH(bool, cp866);
        TBookObject book;
        // Works on a copy, since recoding the lines of the shared Russian book would spoil it for
        // the reader test.
        book.Info.Assign(FRussian->Info);
        book.Body.Assign(FRussian->Body);
        if (cp866) {
            for (std::string& line : book.Body.Lines())
                line = WideToAnsi(AnsiToWide(line, TCodePage::cp1251), TCodePage::cp866);
            // The encoding name has to change together with the bytes, or the recoded lines would
            // be read as Windows-1251.
            book.CurrentState()->SetValue("Encoding", "cp866");
        }
        TdlgSearch search;
        int chosen = -2;
        // Starts different from chosen, so the comparison at the end fails if the answer stops
        // before it picks a result.
        int expected = -1;
        QVERIFY(AnswerModal([&] { chosen = search.Execute(&book); },
            [&](QWidget*) {
                QVERIFY(!search.actGoto->isEnabled());
                search.editSearch->setText(QString::fromUtf8("ПУГАЧЕВ"));
                QTest::keyClick(search.editSearch, Qt::Key_Return);
                TSearchResultsModel* results = search.Results();
                QVERIFY(results->rowCount() > 0);
                int lower = -1;
                // Looks for the first row that has the word in lower case and not in capitals as
                // well. A row with both would also be found by a search that minds the case, and
                // would prove nothing.
                for (int row = 0; row < results->rowCount() && lower < 0; ++row) {
                    const QString text = results->data(results->index(row, 1)).toString();
                    if (text.contains(QString::fromUtf8("Пугачев"))
                        && !text.contains(QString::fromUtf8("ПУГАЧЕВ")))
                        lower = row;
                }
                QVERIFY(lower >= 0);
                // Read from the model before Return closes the dialog. The first column must show
                // the same number to the person.
                expected = results->Hit(lower).Paragraph;
                QCOMPARE(
                    results->data(results->index(lower, 0)).toString(), QString::number(expected));
                search.lvSearchResults->setFocus();
                search.lvSearchResults->setCurrentIndex(results->index(lower, 0));
                QVERIFY(search.actGoto->isEnabled());
                QTest::keyClick(search.lvSearchResults, Qt::Key_Return);
            }));
        QCOMPARE(chosen, expected);
    }

    void searchDialogKeepsItsLayout()
    {
        TdlgSearch search;
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        // Far below what the dialog allows; it must hold at least 360 by 170. The check is retried
        // because a resize may take effect only after events are handled.
        search.resize(100, 80);
        QTRY_VERIFY(search.width() >= 360 && search.height() >= 170);
        for (const int width : { 644, 900 }) {
            search.resize(width, 410);
            QTRY_COMPARE(search.pnlTop->width(), width);
            // QRect::right() is the last pixel inside, hence the + 1. At a width of 644 the button
            // ends at 636, and the edit ends 8 pixels before the button, so the edit takes up the
            // extra width.
            QCOMPARE(search.btnSearch->geometry().right() + 1, width - 8);
            QCOMPARE(search.editSearch->geometry().right() + 1, search.btnSearch->x() - 8);
        }
        search.editSearch->setText("");
        search.btnSearch->click();
        // Searching for nothing must find nothing, not every paragraph.
        QCOMPARE(search.Results()->rowCount(), 0);
    }

    // Last: the reader opens and closes the Russian book in place.
    void theReaderOpensTheWindowsAndKeepsItsBookmarks()
    {
        // The three windows are declared before the form, so they are destroyed after it, and the
        // pointers the form is given stay valid for its whole life.
        TfrmTOC contents;
        TfrmBookmarks bookmarks;
        TdlgSearch search;
        TfrmMain form;
        // The windows do not know the reader; these callbacks are the path from a contents link or
        // a bookmark item back to it.
        contents.SetShowPage([&form](int Number, bool Trail, bool ByParagraph) {
            form.ShowPage(Number, Trail, ByParagraph);
        });
        bookmarks.SetBookmarkClick([&form](int Tag) { form.BookmarkItemClick(Tag); });
        form.SetNavigationWindows(&contents, &bookmarks, &search);
        QStringList messages;
        form.SetMessageSink([&](const QString& Text) { messages << Text; });
        // Chosen before the form is shown, so that the reader starts with the Russian book.
        Options->SetValue("SelectedBook", FRussian->GeneralInfo()->GetValue("Uniquie Identifier"));
        FRussian->Info.Section(kBookmarksSection)->Clear();
        // The emptied section is saved to the book file too, so bookmarks found there at the end
        // can only come from this run.
        QVERIFY(FRussian->SaveInfo());
        QSignalSpy shown(&form, &TfrmMain::FormShown);
        form.resize(1000, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The signal may already have come during the wait for exposure. wait() would not count it
        // and would run into its timeout, so the spy is looked at first.
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        TBookObject* book = form.Book();
        QVERIFY(book);
        const auto current
            = [book] { return book->CurrentParagraph(); };
        const auto action
            = [&form](const char* Name) { return form.findChild<QAction*>(QLatin1String(Name)); };

        // Two bookmarks added where the reader stands; the second add of a paragraph replaces it.
        const std::vector<TContentsEntry> entries = ContentsEntries(*book);
        // Entries 1, 2 and 3 are used below, which takes at least four.
        QVERIFY(entries.size() > 3);
        // One paragraph past the second entry and, on the next line, two past the fourth, so the
        // bookmarks do not sit on the link targets themselves.
        const int first = std::stoi(entries[1].Paragraph) + 1;
        const int second = std::stoi(entries[3].Paragraph) + 2;
        for (const int paragraph : { first, second, first }) {
            form.ShowPage(paragraph, true, true);
            QCOMPARE(current(), paragraph);
            action("actAddBookmark")->trigger();
        }
        const std::vector<TBookmarkEntry> added = BookmarkEntries(*book);
        QCOMPARE(added.size(), size_t(2));
        // Adding the first paragraph again did not move it behind the second: it keeps its place
        // in the list.
        QCOMPARE(added[0].Paragraph, first);
        QCOMPARE(added[1].Paragraph, second);

        // The pop-up lists both under their cut captions; an item shows its paragraph.
        action("actBookmarks")->trigger();
        QTRY_VERIFY(form.popBookmarks->isVisible());
        QList<QAction*> items;
        for (QAction* item : form.popBookmarks->actions())
            if (item->data().toInt() >= 1)
                items << item;
        QCOMPARE(items.size(), 2);
        // The caption is in the book's code page, so it is converted to UTF-8 before it becomes a
        // QString.
        QCOMPARE(items[1]->text(),
            QString::fromStdString(ToUtf8(BookmarkMenuCaption(added[1]), TCodePage::cp1251))
                .replace("&", "&&"));
        // The limit of 25 holds before the doubling, and each "&&" adds one character to it.
        QVERIFY(items[1]->text().size() <= 25 + items[1]->text().count("&&"));
        // trigger() runs the action without closing the pop-up as a click would, so it is hidden
        // first.
        form.popBookmarks->hide();
        items[0]->trigger();
        QCOMPARE(current(), first);

        // The manager goes to the chosen row.
        QVERIFY(AnswerModal([&] { action("actManageBookmarks")->trigger(); },
            [&](QWidget*) {
                // Row 1 is the second bookmark, while the reader stands at the first, so a jump
                // that did not happen would show.
                bookmarks.lsBookmarks->setCurrentItem(bookmarks.lsBookmarks->topLevelItem(1));
                bookmarks.actGoto->trigger();
            }));
        QCOMPARE(current(), second);

        // The search dialog (Ctrl+S in the page) goes to the result chosen.
        QVERIFY(AnswerModal([&] { action("actFind")->trigger(); },
            [&](QWidget*) {
                search.editSearch->setText(QString::fromUtf8("САВЕЛЬИЧ"));
                search.btnSearch->click();
                // The second result, row 1, is chosen below, so one hit is not enough.
                QVERIFY(search.Results()->rowCount() > 1);
                search.lvSearchResults->setCurrentIndex(search.Results()->index(1, 0));
                search.actGoto->trigger();
            }));
        // Rules out that the comparison below passes because both sides hold an empty value such
        // as -1.
        QVERIFY(current() > 0);
        QCOMPARE(current(), search.SelectedParagraph);

        // The contents window beside the reader: a link shows its chapter.
        action("actTOC")->trigger();
        // Made after the trigger, which works because the page finishes loading only once the
        // event loop runs again in wait().
        QSignalSpy loaded(&contents, &TfrmTOC::ContentsShown);
        QVERIFY(loaded.wait(30000));
        QVERIFY(contents.isVisible());
        // The reader's own actions stay usable while the contents window is open.
        QVERIFY(action("actNext")->isEnabled());
        QVERIFY(ClickSelector(
            *contents.TOC, "a[href$=\"?" + QString::fromStdString(entries[2].Paragraph) + "\"]"));
        QTRY_VERIFY_WITH_TIMEOUT(!contents.isVisible(), 10000);
        // The click went from the contents window through the callback set at the start to
        // ShowPage of the form.
        QCOMPARE(current(), std::stoi(entries[2].Paragraph));
        // Nothing in the whole run, from opening the book to the last jump, may have sent a
        // message to the sink.
        QVERIFY(messages.isEmpty());

        // Closing the window, as SIGTERM does, writes the bookmarks into the book file.
        form.close();
        // A fresh object that is given only the file name, so the bookmarks read into it come from
        // the disk and not from the reader's memory.
        TBookObject stored;
        stored.FileName = FRussian->FileName;
        QVERIFY(stored.Info.LoadFromBookFile());
        const std::vector<TBookmarkEntry> kept = BookmarkEntries(stored);
        QCOMPARE(kept.size(), size_t(2));
        // Compared with the entries read before the window closed, so the text has to survive the
        // writing and reading unchanged.
        QCOMPARE(kept[0].Text, added[0].Text);
        QCOMPARE(kept[1].Paragraph, second);
    }
};

VELMORA_GUI_TEST_MAIN(TNavigationWindowsTest)
#include "NavigationWindowsTest.moc"
