// Translation of whole windows: with "Current Language" "Russian" the reader window, its menus
// and the about box show the Russian texts of the shipped catalogue; without a catalogue section
// nothing changes; the charset rule of the fonts.
#include "GuiTestSupport.h"

#include "app/unitAbout.h"
#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "platform/unitLcdDisplay.h"
#include "reader/unitMain.h"
#include "translate/unitTransForm.h"
#include "translate/unitTranslate.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

// Puts whole windows, single texts and the font rule through the translation code and compares the
// results with literal texts. initTestCase loads the settings once, and with them the global
// Options and Messages that the tests share. Each test that depends on a language calls
// UseLanguage first, then builds its windows and translates them. The chosen language is global
// and stays set when a test ends, so no test may count on the one an earlier test left. Tests with
// rows get them from the slot of the same name ending in _data.
class TTranslateFormsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;

    // Changes the stored option and the section pointer together so that the two agree.
    // FindSection gives null for a language without a section, such as "Klingon" below, and that
    // null is the state the English test needs.
    void UseLanguage(const char* Language)
    {
        Options->SetValue("Current Language", Language);
        CurrentMessages = Messages->FindSection(Language);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // QTemporaryDir::path() ends without a slash, so one is added for the data folder.
        LoadSettings(TStartupOptions { (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        // Checked here because a failure in initTestCase keeps Qt Test from running the tests,
        // instead of letting each comparison with a Russian text fail on its own.
        QVERIFY(Messages->FindSection("Russian"));
    }

    void russianTextsOfTheReaderWindow_data()
    {
        // The action column holds the object name by which findChild looks up the QAction in the
        // window.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::newRow("next chapter") << "actNext" << QString::fromUtf8("След. глава") << QString::fromUtf8("След. глава");
        // Caption and hint are different texts here, so a translation that copied one over the
        // other would be noticed.
        QTest::newRow("page down, hint with blanks")
            << "actPgDn" << QString::fromUtf8("Стр. вниз") << QString::fromUtf8("Страница вниз ( Пробел )");
        // The "&" marks the accelerator and must survive translation in the caption, while the
        // hint is expected without it.
        QTest::newRow("options, caption with accelerator")
            << "actOptions" << QString::fromUtf8("&Настройки") << QString::fromUtf8("Настройки");
        QTest::newRow("exit") << "actExit" << QString::fromUtf8("Выход") << QString::fromUtf8("Выйти из Velmora");
        // QAction derives its tool tip from the text when none was set, so translating the caption
        // alone has to change both.
        QTest::newRow("no hint of its own follows the caption")
            << "actToTop" << QString::fromUtf8("В начало главы") << QString::fromUtf8("В начало главы");
    }
    void russianTextsOfTheReaderWindow()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        UseLanguage("Russian");
        TfrmMain form;
        TranslateForm(&form);
        QAction* found = form.findChild<QAction*>(action);
        QVERIFY(found);
        QCOMPARE(found->text(), caption);
        QCOMPARE(found->toolTip(), hint);
    }

    void russianMenusButtonsAndMessages()
    {
        UseLanguage("Russian");
        TfrmMain form;
        TranslateForm(&form);
        QCOMPARE(form.lcdStatus->Line(0), QString::fromUtf8("Нажмите \"Мои книги\", чтобы открыть книгу"));
        // The submenu is searched for below popNavigate, so the test also requires that it hangs
        // in that menu.
        QMenu* bookmarks = form.popNavigate->findChild<QMenu*>("mnNavigateBookmarks");
        QVERIFY(bookmarks);
        QCOMPARE(bookmarks->title(), QString::fromUtf8("Закладки"));
        auto* navigate = form.findChild<QToolButton*>("btNavigate");
        QCOMPARE(navigate->text(), QString::fromUtf8("Переход"));
        auto* next = form.findChild<QToolButton*>("btNext");
        QCOMPARE(next->text(), QString::fromUtf8("След. глава"));
        // The window title has no translation and must come through unchanged, whereas the title
        // of the about box below has one.
        QCOMPARE(form.windowTitle(), QString("Velmora 4.6"));
        TfrmAbout about;
        TranslateForm(&about);
        QCOMPARE(about.windowTitle(), QString::fromUtf8("О программе Velmora"));
    }

    void russianTextsOfTheDictionary()
    {
        UseLanguage("Russian");
        // An empty index is enough, as only the fixed texts of the window are compared. It is
        // declared before the dialog and so destroyed after it.
        const TDictionaryIndex index;
        TdlgTranslate dialog(index, "");
        TranslateForm(&dialog);
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Словарь"));
        QCOMPARE(dialog.btnTranslate->text(), QString::fromUtf8("Перевести"));
        // One line translates "BACK" and "Back", "CLOSE" and "Close" alike (keys ignore case).
        QCOMPARE(dialog.btnBack->text(), QString::fromUtf8("Назад"));
        QCOMPARE(dialog.OKBtn->text(), QString::fromUtf8("Закрыть"));
        QCOMPARE(dialog.lbTranscription->text(), QString::fromUtf8("Транскрипция"));
    }

    void aLanguageWithoutSectionLeavesTheWindowInEnglish()
    {
        UseLanguage("Klingon");
        // Proves that no section was found; otherwise the English texts below could have come out
        // of a catalogue.
        QVERIFY(!CurrentMessages);
        TfrmMain form;
        TranslateForm(&form);
        QCOMPARE(form.findChild<QAction*>("actNext")->text(), QString("Next Chapter"));
        QCOMPARE(form.findChild<QAction*>("actPgDn")->toolTip(), QString("Page Down ( Space )"));
        QCOMPARE(form.lcdStatus->Line(0), QString("Click \"MyBooks\" to open a book"));
    }

    void translateTextTrimsAndIgnoresCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("translated");
        QTest::newRow("as shipped") << "Exit" << QString::fromUtf8("Выход");
        // The blanks are dropped for the lookup and do not come back: "  Exit " gives the same
        // five letters as "Exit".
        QTest::newRow("surrounding blanks") << "  Exit " << QString::fromUtf8("Выход");
        QTest::newRow("other letter case") << "EXIT" << QString::fromUtf8("Выход");
        // A text the catalogue lacks is returned as it was passed in.
        QTest::newRow("no translation") << "Velmora 4.6" << "Velmora 4.6";
        QTest::newRow("empty") << "" << "";
    }
    void translateTextTrimsAndIgnoresCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, translated);
        UseLanguage("Russian");
        QCOMPARE(TranslateText(text), translated);
    }

    void translateAllFormsReachesEveryWindow()
    {
        UseLanguage("Russian");
        TfrmMain form;
        TfrmAbout about;
        // The windows are not passed in, so the call has to find both of them itself; they must
        // exist before it runs.
        TranslateAllForms();
        QCOMPARE(form.findChild<QAction*>("actPrev")->text(), QString::fromUtf8("Пред. глава"));
        // The expected letters are Cyrillic; they look like the Latin "OK" but compare unequal to
        // it.
        QCOMPARE(about.findChild<QPushButton*>("btOK")->text(), QString::fromUtf8("ОК"));
    }

    // Just two charsets are exchanged: with Cyrillic books both become kCyrillicCharset, without
    // them both become kDefaultCharset. The rows with 2 and 161 show that other values pass
    // through, one with the flag on and one with it off.
    void charsetRule_data()
    {
        QTest::addColumn<int>("charset");
        QTest::addColumn<bool>("cyrillicBooks");
        QTest::addColumn<int>("result");
        QTest::newRow("default stays default") << kDefaultCharset << false << kDefaultCharset;
        QTest::newRow("Cyrillic becomes default") << kCyrillicCharset << false << kDefaultCharset;
        QTest::newRow("default becomes Cyrillic with Cyrillic books") << kDefaultCharset << true << kCyrillicCharset;
        QTest::newRow("Cyrillic stays with Cyrillic books") << kCyrillicCharset << true << kCyrillicCharset;
        QTest::newRow("symbol charset is left alone") << 2 << true << 2;
        QTest::newRow("Greek is left alone") << 161 << false << 161;
    }
    void charsetRule()
    {
        QFETCH(int, charset);
        QFETCH(bool, cyrillicBooks);
        QFETCH(int, result);
        QCOMPARE(AdjustFontCharset(charset, cyrillicBooks), result);
    }
};

VELMORA_GUI_TEST_MAIN(TTranslateFormsTest)

#include "TranslateFormsTest.moc"
