// The whole interface in Russian: every window the program makes (app/unitProgram) is walked
// widget by widget -- titles, captions, texts, hints, tabs, list entries, menus, actions, LCD
// lines, the voice log -- and every text a person can read must be a translation; the pages the
// reader makes (the front page, the chapter's "next chapter" link) and the library's filter labels
// likewise. A text with no Latin letter (numbers, clock, signs) needs none; the deliberate
// exceptions are listed.
#include "GuiTestSupport.h"

#include "app/unitProgram.h"
#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "library/unitBooksMan.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitLcdDisplay.h"
#include "reader/unitBookmarks.h"
#include "reader/unitMain.h"
#include "reader/unitSearch.h"
#include "reader/unitTOC.h"
#include "render/unitViewerFuncs.h"
#include "speech/unitVoiceWizard.h"
#include "text/unitImportFromArc.h"
#include "text/unitImportUi.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Names, not words: the program's name, the language names of the language box (the catalogue's
// section names), the close cross, file patterns.
const QStringList kNotTranslated = { QStringLiteral("Velmora"), QStringLiteral("Velmora 4.6"),
    QStringLiteral("English"), QStringLiteral("Russian"), QStringLiteral("X") };

// Widgets whose entries are the person's data: book titles, authors, code page names, voices.
const QStringList kDataWidgets = { QStringLiteral("lsEncodings"), QStringLiteral("lvBooks"),
    QStringLiteral("cmbEngines"), QStringLiteral("cmbVoices"), QStringLiteral("edFind") };

// A text passes if it is empty, has no Latin letter, has at least one Cyrillic letter, or is a
// listed name or data. "12:45" and "Книга EPUB" pass, "Open" does not. One Cyrillic letter is
// enough because translated texts may hold names such as EPUB. The two lists are compared with the
// whole trimmed text, case included, so "Velmora help" is not excused by "Velmora".
bool NeedsNoTranslation(const QString& Text, const QStringList& Data)
{
    const QString text = Text.trimmed();
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.isEmpty() || !latin.match(text).hasMatch() || cyrillic.match(text).hasMatch()
        || kNotTranslated.contains(text) || Data.contains(text);
}

// Every text of Form that is still English, each with the widget it was found on.
QStringList EnglishTexts(QWidget* Form, const QStringList& Data)
{
    QStringList found;
    // Records a failing text with the window's class, the owner's object name and the property,
    // for example: TfrmMain btNext.text: "Next".
    const auto check = [&](const QObject* Owner, const char* What, const QString& Text) {
        if (!NeedsNoTranslation(Text, Data))
            found << QStringLiteral("%1 %2.%3: \"%4\"")
                         .arg(QString::fromLatin1(Form->metaObject()->className()),
                             Owner->objectName(), QLatin1String(What), Text);
    };
    check(Form, "windowTitle", Form->windowTitle());
    QList<QWidget*> widgets = Form->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // The parents up to the form are looked at as well, so the inner widgets of a listed list
        // or combo box count as data too. Such a widget is skipped whole, its hint included.
        bool data = false;
        for (const QObject* o = widget; o && o != Form; o = o->parent())
            data = data || kDataWidgets.contains(o->objectName());
        if (data)
            continue;
        check(widget, "toolTip", widget->toolTip());
        // Child windows, such as dialogs and menus, have titles of their own; for other widgets
        // the property is not shown.
        if (widget->isWindow())
            check(widget, "windowTitle", widget->windowTitle());
        // The chain picks one kind for each widget. A widget of a kind not named here has only its
        // hint checked, so a new kind of control with visible text needs a branch of its own.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(widget, "text", button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            check(widget, "text", label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            check(widget, "title", group->title());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            check(widget, "placeholderText", edit->placeholderText());
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            // Line by line, because a single Cyrillic line would otherwise excuse the whole text.
            for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
                check(widget, "line", line);
        } else if (auto* lcd = qobject_cast<TLcdDisplay*>(widget)) {
            for (const QString& line : lcd->Lines())
                check(widget, "line", line);
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            check(widget, "title", menu->title());
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            // Captions and hints only: the widgets on the tab pages are children of the form and
            // get their own turn in the loop.
            for (int i = 0; i < tabs->count(); ++i) {
                check(widget, "tabText", tabs->tabText(i));
                check(widget, "tabToolTip", tabs->tabToolTip(i));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // Goes through the entries that are not selected as well, since they appear once the
            // list is opened.
            for (int i = 0; i < combo->count(); ++i)
                check(widget, "item", combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                check(widget, "item", list->item(i)->text());
        }
    }
    // Actions are not widgets, so the loop above does not meet them. An action without a hint of
    // its own gives its text as the hint, so one missing translation may be listed twice.
    for (const QAction* action : Form->findChildren<QAction*>()) {
        if (action->isSeparator())
            continue;
        check(action, "text", action->text());
        check(action, "toolTip", action->toolTip());
    }
    return found;
}

} // namespace

// The tests share one library, one imported English play and the Russian catalogue section chosen
// in initTestCase. A test that changes the language has to put Russian back, and one that needs a
// selected book cannot rely on the option, because the front page tests empty it.
class TRussianInterfaceTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // Title and author of the imported play. They are in English and shown as they are, so the
    // walks have to excuse them.
    QStringList FBookData;

    // Filled through a reference parameter, since QVERIFY can be used only in a function that
    // returns nothing.
    struct TShownInfo {
        QStringList Texts;
        QStringList Categories;
    };
    // What My Books shows of the selected book with these General Info values, put back
    // afterwards: the texts of the info panel's elements Selector picks, once there are at least
    // Count of them, and the items of the category filter.
    void ShowInfo(const std::vector<std::pair<std::string, std::string>>& Values,
        const char* Selector, int Count, TShownInfo& Shown)
    {
        // The front page tests leave the option empty, so the first book of the library stands in,
        // and its identifier is written back as the selection.
        TBookObject* book = Library->FindBookById(Options->GetValue("SelectedBook"));
        if (!book)
            book = Library->GetBook(0);
        QVERIFY(book);
        Options->SetValue("SelectedBook", book->GeneralInfo()->GetValue("Uniquie Identifier"));
        std::vector<std::pair<std::string, std::string>> kept;
        for (const auto& [key, value] : Values) {
            // The old value is read before the new one is written, so that it can be restored
            // below.
            kept.emplace_back(key, book->GeneralInfo()->GetValue(key));
            book->GeneralInfo()->SetValue(key, value);
        }
        // Saved before the window is made, so that the stored book and the one in memory agree
        // when My Books shows it.
        QVERIFY(book->SaveInfo());
        // Selector is placed between single quotes in the script, so it must not contain one
        // itself.
        const QString script = QStringLiteral("Array.from(document.querySelectorAll('%1')).map("
                                              "function (e) { return e.textContent; })")
                                   .arg(QLatin1String(Selector));
        {
            // The inner block ends the life of the windows before the book's values are put back.
            TProgramWindows windows;
            TranslateAllForms();
            TfrmBooksMan& booksMan = windows.BooksMan();
            // Execute() does not return while the window is open, so the reading is done from its
            // FormShown signal, and reject() at the end of the handler lets Execute() return.
            connect(&booksMan, &TfrmBooksMan::FormShown, this, [&] {
                // The panel's page may not be filled yet. Each attempt waits for the view, runs
                // the script again and replaces the texts, until there are at least Count of them
                // or ten seconds have passed.
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        booksMan.InfoPanel->WaitReady();
                        const auto found = booksMan.InfoPanel->Evaluate(script);
                        Shown.Texts = found ? found->toStringList() : QStringList();
                        return Shown.Texts.size() >= Count;
                    }(),
                    10000);
                const auto* box
                    = booksMan.findChild<QComboBox*>(QStringLiteral("cbFilterCategory"));
                // Without the box the loop does not run and Categories stays empty, which a caller
                // that looks for a category then reports.
                for (int i = 0; box && i < box->count(); ++i)
                    Shown.Categories << box->itemText(i);
                booksMan.reject();
            });
            booksMan.Execute();
        }
        for (const auto& [key, value] : kept)
            book->GeneralInfo()->SetValue(key, value);
        QVERIFY(book->SaveInfo());
        // Checked last, after the values have been restored, because a failing QVERIFY leaves the
        // function at once.
        QVERIFY2(Shown.Texts.size() >= Count, qPrintable(Shown.Texts.join(QLatin1Char('|'))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        // The option and the section in use are set together: the first is the stored choice, the
        // second is where the texts are looked up.
        Options->SetValue("Current Language", "Russian");
        CurrentMessages = Messages->FindSection("Russian");
        QVERIFY(CurrentMessages);
        TBookObject* book = ImportFile(*Library,
            CorpusFile("gutenberg/pg844-importance-of-being-earnest.txt").toStdString(),
            kImportPlainText);
        QVERIFY(book);
        Options->SetValue("SelectedBook", book->GeneralInfo()->GetValue("Uniquie Identifier"));
        // The book's own title and author are data, shown as they are.
        FBookData << QString::fromStdString(book->GeneralInfo()->GetValue("Title"))
                  << QString::fromStdString(book->GeneralInfo()->GetValue("Author"));
    }

    void theCatalogueHoldsEachTextOnce()
    {
        // Keys ignore case and the first line of a key wins: a second one is never shown.
        QStringList keys;
        QStringList twice;
        for (const QByteArray& line :
            ReadFile(BuildFolder() + QStringLiteral("data/messages.dat")).split('\n')) {
            // The keys start afresh at each section, because the same English text may be a key in
            // more than one language.
            if (line.startsWith('['))
                keys.clear();
            const qsizetype equals = line.indexOf('=');
            // Leaves out lines without an equals sign and lines with nothing before it.
            if (equals <= 0)
                continue;
            // Compared without case and outer blanks: "Open=" and "open =" both become "open", and
            // the second is reported.
            const QString key = QString::fromLatin1(line.left(equals)).trimmed().toLower();
            if (keys.contains(key))
                twice << key;
            keys << key;
        }
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral(", "))));
    }

    void everyTextOfEveryWindowIsTranslated()
    {
        // The windows are made first and translated together, then each is walked in the state in
        // which its texts exist: the reader with a book open, My Books while it runs, the contents
        // window with its page shown.
        TProgramWindows windows;
        TfrmMain& main = windows.Main();
        TfrmBooksMan& booksMan = windows.BooksMan();
        // Not part of the program's order yet.
        TfrmTOC contents;
        TfrmBookmarks bookmarks;
        TdlgSearch search;
        TranslateAllForms();

        QSignalSpy shown(&main, &TfrmMain::FormShown);
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        // The chapter link looked at below exists only on a book's page, not on the front page.
        QVERIFY(main.Book());
        // The options panel filled from the settings, the find bar open.
        main.findChild<QAction*>(QStringLiteral("actOptions"))->trigger();
        main.findChild<QAction*>(QStringLiteral("actSearch"))->trigger();

        QStringList english = EnglishTexts(&main, FBookData);
        // The chapter's link to the next one is made by the page's script.
        const auto link = main.Display->Evaluate(
            QStringLiteral("(function () { var a = document.getElementById('vnext'); return a ? "
                           "[a.textContent, a.title] : []; })()"));
        QVERIFY(link);
        const QStringList linkTexts = link->toStringList();
        // Exactly two, the link's text and its hint. A page without the link gives an empty list
        // and fails here, where otherwise there would be nothing to check and the test would pass.
        QCOMPARE(linkTexts.size(), 2);
        for (const QString& text : linkTexts)
            if (!NeedsNoTranslation(text, {}))
                english << QStringLiteral("chapter page vnext: \"%1\"").arg(text);
        // The library manager with its list and filters built.
        QStringList booksManTexts;
        // Becomes true only at the end of the handler. A failed check inside the handler leaves
        // just the handler, so without this flag an unfinished walk could look like one that found
        // nothing.
        bool walked = false;
        connect(&booksMan, &TfrmBooksMan::FormShown, this, [&] {
            // Walked from inside the running window, when its list and filters are filled; before
            // Execute() they might have no entries to check.
            booksManTexts = EnglishTexts(&booksMan, FBookData);
            // The labels of the selected book's information panel.
            QStringList labels;
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    booksMan.InfoPanel->WaitReady();
                    const auto found = booksMan.InfoPanel->Evaluate(QStringLiteral(
                        "Array.from(document.querySelectorAll('dt')).map(function (e) { return e.textContent; })"));
                    labels = found ? found->toStringList() : QStringList();
                    return !labels.isEmpty();
                }(),
                10000);
            for (const QString& label : labels)
                if (!NeedsNoTranslation(label, {}))
                    booksManTexts << QStringLiteral("book information label: \"%1\"").arg(label);
            walked = true;
            booksMan.reject();
        });
        booksMan.Execute();
        QVERIFY(walked);
        english << booksManTexts;
        // The remaining windows are walked without being shown. The reader and My Books are left
        // out because they were walked above with their contents.
        std::vector<QWidget*> walk = windows.Windows();
        walk.insert(walk.end(), { &contents, &bookmarks, &search });
        for (QWidget* window : walk)
            if (window != &main && window != &booksMan)
                english << EnglishTexts(window, FBookData);
        // The contents page's own link.
        BuildContentsPage(*main.Book());
        // The spy is set up after the page is built and before it is shown, so the signal waited
        // for belongs to ShowContents().
        QSignalSpy contentsShown(&contents, &TfrmTOC::ContentsShown);
        contents.ShowContents();
        QVERIFY(contentsShown.wait(30000));
        const auto close = contents.TOC->Evaluate(
            QStringLiteral("document.querySelector('p.close a').textContent"));
        QVERIFY(close);
        if (!NeedsNoTranslation(close->toString(), {}))
            english << QStringLiteral("contents page close: \"%1\"").arg(close->toString());
        contents.close();
        // Each finding is printed before the one check that fails, so a single run gives the
        // complete list.
        for (const QString& text : english)
            qWarning("untranslated: %s", qPrintable(text));
        QVERIFY2(english.isEmpty(),
            qPrintable(QStringLiteral("%1 texts are not translated").arg(english.size())));
    }

    void theFrontPageIsTranslated()
    {
        // With no book selected the reader shows its front page, which the empty Book() below
        // confirms.
        Options->SetValue("SelectedBook", "");
        TfrmMain main;
        QSignalSpy shown(&main, &TfrmMain::FormShown);
        main.resize(1000, 700);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QVERIFY(!main.Book());
        // Key names on the keys (<kbd>) stay as the keyboard has them.
        const auto texts = main.Display->Evaluate(QStringLiteral(
            "Array.from(document.querySelectorAll('h1, h2, p, li')).map(function (e) {"
            "  var c = e.cloneNode(true); c.querySelectorAll('kbd').forEach(function (k) { "
            "k.remove(); });"
            "  return c.textContent.trim(); })"));
        QVERIFY(texts);
        const QStringList lines = texts->toStringList();
        // A page that failed to load would have no lines and so no untranslated ones; the minimum
        // keeps that from passing.
        QVERIFY(lines.size() >= 5);
        QStringList english;
        for (const QString& line : lines)
            if (!NeedsNoTranslation(line, {}))
                english << line;
        QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1Char('\n'))));
    }

    void theFrontPageNamesTheButtonsAsTheyRead_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("English");
        QTest::newRow("Russian") << QStringLiteral("Russian");
    }
    // Compares the bold names in the front page's instructions with the captions of the actions
    // they speak of, once per language, so a renamed button cannot leave the instructions behind.
    void theFrontPageNamesTheButtonsAsTheyRead()
    {
        QFETCH(QString, language);
        Options->SetValue("Current Language", language.toStdString());
        CurrentMessages = Messages->FindSection(language.toStdString());
        Options->SetValue("SelectedBook", "");
        QStringList buttons;
        // Both lists are declared outside the block because they are compared after the windows
        // are gone.
        QStringList named;
        {
            TProgramWindows windows;
            TranslateAllForms();
            // MyBooks in the reader, then From File and Read in the library manager.
            const std::pair<QWidget*, const char*> actions[] = { { &windows.Main(), "actBooks" },
                { &windows.BooksMan(), "actImport" }, { &windows.BooksMan(), "actOpen" } };
            // The order matters: the captions are compared one by one with the bold texts in the
            // order of the page. The ampersand that marks the shortcut letter is removed, so
            // "&Read" compares as "Read".
            for (const auto& [form, action] : actions)
                buttons << form->findChild<QAction*>(QLatin1String(action))
                               ->text()
                               .remove(QLatin1Char('&'));
            TfrmMain& main = windows.Main();
            QSignalSpy shown(&main, &TfrmMain::FormShown);
            main.resize(1000, 700);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QVERIFY(!shown.isEmpty() || shown.wait(30000));
            const auto texts = main.Display->Evaluate(
                QStringLiteral("Array.from(document.querySelectorAll('li b')).map(function (e) { "
                               "return e.textContent; })"));
            QVERIFY(texts);
            named = texts->toStringList();
        }
        // Russian is put back before the comparison, because a failing QCOMPARE leaves the
        // function and the later tests would then run in English.
        Options->SetValue("Current Language", "Russian");
        CurrentMessages = Messages->FindSection("Russian");
        QCOMPARE(named, buttons);
    }

    // The voice names of the catalogue are names; the headings over them are words.
    void theVoiceListsHeadingsAreTranslated()
    {
        TdlgVoiceWizard wizard;
        const std::string folder = FData.path().toStdString() + "/";
        wizard.SetFolders({}, folder + "Voices/", folder + "temp/");
        QStringList headings;
        // Execute() blocks while the dialog is open, so the list is read in the second function,
        // which ends by rejecting the dialog.
        QVERIFY(AnswerModal([&] { wizard.Execute(); },
            [&](QWidget*) {
                const auto* voices = wizard.findChild<QListWidget*>(QStringLiteral("cbVoices"));
                // Headings are told from voices by being disabled, that is, not selectable.
                for (int i = 0; i < voices->count(); ++i)
                    if (!(voices->item(i)->flags() & Qt::ItemIsEnabled))
                        headings << voices->item(i)->text();
                wizard.reject();
            }));
        // The exact number matters: with no headings found, the loop below would have nothing to
        // check.
        QCOMPARE(headings.size(), 2);
        for (const QString& heading : headings)
            QVERIFY2(NeedsNoTranslation(heading, {}), qPrintable(heading));
    }

    void aBookWithoutTitleOrAuthorIsShownSo()
    {
        TShownInfo shown;
        // Two texts are expected, the title first and then the author, as they stand in the page.
        ShowInfo({ { "Title", "" }, { "Author", "" } }, "h1, p.author", 2, shown);
        // A failed check inside ShowInfo ends only that function. Without this the comparison
        // would go on with incomplete texts and add a second, misleading failure.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shown.Texts,
            QStringList(
                { QString::fromUtf8("Без названия"), QString::fromUtf8("Автор неизвестен") }));
    }

    void aFixedCategoryAndTheLanguageAreShownInRussian()
    {
        TShownInfo shown;
        // Four texts make two pairs of label and value. The stored values are the English
        // "Classics" and the code "ru"; the page must show both as Russian words.
        ShowInfo({ { "Category", "Classics" }, { "Language", "ru" } }, "dt, dd", 4, shown);
        if (QTest::currentTestFailed())
            return;
        // The labels, then the values: category, language.
        QCOMPARE(shown.Texts.mid(0, 4),
            QStringList({ QString::fromUtf8("Категория"), QString::fromUtf8("Классика"),
                QString::fromUtf8("Язык"), QString::fromUtf8("Русский") }));
        // The filter must offer the same translated name as the panel, although the book stores
        // the English one.
        QVERIFY2(shown.Categories.contains(QString::fromUtf8("Классика")),
            qPrintable(shown.Categories.join(QLatin1Char('|'))));
    }

    void theImportFileDialogIsRussian()
    {
        TProgramWindows windows;
        TranslateAllForms();
        TfrmBooksMan& booksMan = windows.BooksMan();
        QString lookIn;
        QString cancel;
        QStringList filters;
        const bool answered = AnswerModal(
            [&] { booksMan.findChild<QAction*>(QStringLiteral("actImport"))->trigger(); },
            [&](QWidget* Modal) {
                // If another kind of window appears, the three values stay empty and the checks
                // below fail.
                if (auto* dialog = qobject_cast<QFileDialog*>(Modal)) {
                    lookIn = dialog->labelText(QFileDialog::LookIn);
                    cancel = dialog->labelText(QFileDialog::Reject);
                    filters = dialog->nameFilters();
                }
                // Closed whatever it is, because trigger() returns only after the dialog has
                // ended.
                Modal->close();
            });
        QVERIFY(answered);
        // Qt's own labels, from the translations Qt ships, and the kinds of file, from ours.
        QVERIFY2(NeedsNoTranslation(lookIn, {}) && !lookIn.isEmpty(), qPrintable(lookIn));
        // The ampersand is removed from cancel itself, so the check for emptiness that follows
        // sees the label without it.
        QVERIFY2(NeedsNoTranslation(cancel.remove(QLatin1Char('&')), {}) && !cancel.isEmpty(),
            qPrintable(cancel));
        QVERIFY(!filters.isEmpty());
        // Only the part before the bracket is judged: of "Книги EPUB (*.epub)" it is "Книги EPUB
        // ". The pattern after it is Latin by nature. A filter without a bracket is judged whole.
        for (const QString& filter : filters)
            QVERIFY2(NeedsNoTranslation(filter.left(filter.indexOf(QLatin1Char('('))), {}),
                qPrintable(filter));
    }

    void anImportMessageReadsRightUnderALatinLocale()
    {
        // A Russian interface on a system whose locale is Western: the messages stay Windows-1251.
        const TCodePage saved = AnsiCodePage();
        // Under this code page the same bytes mean other letters: 0xD4 is "Ф" in Windows-1251 but
        // "Ô" in Windows-1252. Text decoded by the system's code page would therefore come out
        // garbled.
        SetAnsiCodePage(TCodePage::cp1252);
        TWindowImportUi ui(nullptr, nullptr, nullptr, nullptr);
        // Collects the messages, so that the text can be compared as it would be shown.
        TRecordedMessages messages;
        // The translated part is joined with a plain file name, as in a real message, so the whole
        // string has to be decoded correctly.
        ui.ShowError(Translate("The file is no EPUB book") + ": short.epub");
        ui.ShowMessage(Translate("The book holds no text"));
        // The code page is shared by the whole program, so it is restored before the comparisons,
        // which leave the function when they fail.
        SetAnsiCodePage(saved);
        QCOMPARE(messages.Errors,
            QStringList { QString::fromUtf8("Файл не является книгой EPUB: short.epub") });
        QCOMPARE(messages.Informations, QStringList { QString::fromUtf8("В книге нет текста") });
    }
};

VELMORA_GUI_TEST_MAIN(TRussianInterfaceTest)

#include "RussianInterfaceTest.moc"
