// The Dictionary dialog on a small dictionary written by the test: the found word, its
// background and selection, the transcription and the article, BACK and Escape through the
// history, a double-click in the article, Ctrl+C, the place at the pointer and closing.
#include "GuiTestSupport.h"

#include "common/unitAnsi.h"
#include "translate/unitTransForm.h"
#include "translate/unitTranslate.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

// Checks the dialog against a four-word dictionary and its index, both written to a temporary
// folder once before the tests. A single dialog serves nearly all of them: ShowFor opens it with a
// new history, Lookup adds a further query to the same showing, and cleanup closes it without
// destroying it. Results are read back from its widgets and from History(), which lists the newest
// query first. Koi8 turns the UTF-8 literals of this source into the bytes kept in the dictionary
// file.
QByteArray Koi8(const char* Utf8)
{
    return QByteArray::fromStdString(FromUtf8(Utf8, TCodePage::koi8r));
}

} // namespace

class TTransFormTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FFolder;
    TDictionaryIndex FIndex;
    // Declared after the folder and the index it is built on, so it is destroyed before them.
    std::unique_ptr<TdlgTranslate> FDialog;

    // The base colour behind the word is how the dialog marks a headword that is not the one asked
    // for.
    QColor WordBackground() const { return FDialog->edWord->palette().color(QPalette::Base); }
    // An empty article still gives a list of one empty string, so first() can be called on it.
    QStringList ArticleLines() const { return FDialog->memoArticle->toPlainText().split('\n'); }
    // Goes through the button as a person would, which adds to the history where ShowFor would
    // begin a new one.
    void Lookup(const QString& Word)
    {
        FDialog->edWord->setText(Word);
        FDialog->btnTranslate->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FFolder.isValid());
        // Each entry is one line: the headword, two blanks and the article, with the headwords in
        // alphabetical order. The non-ASCII bytes inside the brackets are phonetic signs that the
        // dialog replaces for display: \xC8 comes out as an apostrophe, and the D of "this" as
        // "th".
        const QByteArray text = "hot  [h\x8Dt] " + Koi8("горячий") + "\n"
            + "house  1. _n. [haus], _pl. [\xC8hauzIz] 1> " + Koi8("дом") + " 2> " + Koi8("семья")
            + "\n" + "housewife  [\xC8hauswaIf] " + Koi8("домохозяйка, house, хозяйка") + "\n"
            + "this  [DIs] " + Koi8("этот А> близкий Б> данный") + "\n";
        // An index line is a two-letter key followed by an offset where the key's entries end. The
        // "ho" group runs from 0 to the start of "this", the "th" group from there to the end of
        // the text. The offsets are computed, so the entries above can be edited freely as long as
        // "this" stays first in its group.
        const QByteArray index = "ho" + QByteArray::number(text.indexOf("this")) + "\nth"
            + QByteArray::number(text.size()) + "\n";
        WriteFile(FFolder.filePath("d.koi"), text);
        WriteFile(FFolder.filePath("d.koi.hash"), index);
        QVERIFY(FIndex.LoadFromFile(FFolder.filePath("d.koi.hash").toStdString()));
        FDialog = std::make_unique<TdlgTranslate>(FIndex, FFolder.filePath("d.koi").toStdString());
    }

    // Closing after each test keeps a visible dialog from leaking into the next one.
    void cleanup() { FDialog->close(); }

    void foundWordBackgroundSelectionAndArticle_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("transcription");
        QTest::addColumn<QString>("firstLine");
        // "Houses" is not a headword; "house" shares its first five letters, whatever their case,
        // and those five are selected.
        QTest::newRow("missing plural: nearest headword on red, its five letters selected")
            << "Houses"
            << "house" << true << "house"
            << "[haus]"
            << "1. _n. [haus], _pl. ['hauzIz] ";
        QTest::newRow("exact headword: normal background, whole word selected")
            << "house"
            << "house" << false << "house"
            << "[haus]"
            << "1. _n. [haus], _pl. ['hauzIz] ";
        QTest::newRow("blanks around the query") << "  this "
                                                 << "this" << false << "this"
                                                 << "[thIs]" << QString::fromUtf8("[thIs] этот ");
        // An empty query counts as nothing asked, so the background stays normal.
        QTest::newRow("empty query finds nothing") << ""
                                                   << "" << false << ""
                                                   << ""
                                                   << "";
        // The query does share its h with three headwords, but the index has no "hq" key. Nothing
        // is found, and unlike the empty query this one turns the background red.
        QTest::newRow("nothing shares the first letter") << "hq"
                                                         << "" << true << ""
                                                         << ""
                                                         << "";
    }
    void foundWordBackgroundSelectionAndArticle()
    {
        QFETCH(QString, query);
        QFETCH(QString, found);
        QFETCH(bool, red);
        QFETCH(QString, selected);
        QFETCH(QString, transcription);
        QFETCH(QString, firstLine);
        FDialog->ShowFor(query);
        QVERIFY(FDialog->isVisible());
        QCOMPARE(FDialog->edWord->text(), found);
        QCOMPARE(WordBackground() == QColor(255, 0, 0), red);
        QCOMPARE(FDialog->edWord->selectedText(), selected);
        QCOMPARE(FDialog->lbTranscription->text(), transcription);
        QCOMPARE(ArticleLines().first(), firstLine);
        // The history keeps the query itself with its outer blanks removed, not the headword
        // found: "Houses" stays "Houses".
        QCOMPARE(FDialog->History(), QStringList({ query.trimmed() }));
        // A single entry leaves nothing to go back to.
        QVERIFY(!FDialog->btnBack->isEnabled());
    }

    void articleLinesAreRussianWhateverTheInterfaceLanguage()
    {
        FDialog->ShowFor("house");
        // The article is broken before each numbered meaning, "1>" and "2>", and the blank that
        // preceded the mark stays at the end of the line above.
        QCOMPARE(ArticleLines(),
            QStringList({ "1. _n. [haus], _pl. ['hauzIz] ", QString::fromUtf8("1> дом "),
                QString::fromUtf8("2> семья") }));
    }

    void backAndEscapeGoThroughTheHistory()
    {
        FDialog->ShowFor("hot");
        Lookup("house");
        Lookup("this");
        QCOMPARE(FDialog->History(), QStringList({ "this", "house", "hot" }));
        QVERIFY(FDialog->btnBack->isEnabled());
        // BACK drops the newest entry and shows the one below it, so "this", "house", "hot"
        // becomes "house", "hot".
        FDialog->btnBack->click();
        QCOMPARE(FDialog->edWord->text(), QString("house"));
        // Escape is BACK while BACK is enabled.
        QTest::keyClick(FDialog->edWord, Qt::Key_Escape);
        QCOMPARE(FDialog->edWord->text(), QString("hot"));
        QCOMPARE(FDialog->History(), QStringList({ "hot" }));
        QVERIFY(!FDialog->btnBack->isEnabled());
        QVERIFY(FDialog->isVisible());
        // ... and closes the dialog once there is nothing to go back to.
        QTest::keyClick(FDialog->edWord, Qt::Key_Escape);
        QVERIFY(!FDialog->isVisible());
    }

    void aNewShowingStartsANewHistory()
    {
        FDialog->ShowFor("hot");
        Lookup("house");
        // The dialog is still open here, so the history restarts with the call itself and not
        // because of a close.
        FDialog->ShowFor("this");
        QCOMPARE(FDialog->History(), QStringList({ "this" }));
        QVERIFY(!FDialog->btnBack->isEnabled());
    }

    void doubleClickInTheArticleLooksUpTheWordWithoutItsComma()
    {
        // This unfinished word leads to the article of "housewife", whose text contains "house"
        // with a comma right after it.
        FDialog->ShowFor("housew");
        // The click below is aimed by coordinates, so the window has to be laid out and on display
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(FDialog.get()));
        const QString article = FDialog->memoArticle->toPlainText();
        const int at = static_cast<int>(article.indexOf("house,"));
        QVERIFY(at > 0);
        QTextCursor cursor(FDialog->memoArticle->document());
        // Two characters in aims at the middle of the word, clear of both the blank before it and
        // the comma after it.
        cursor.setPosition(at + 2);
        // cursorRect gives viewport coordinates, which is why the click is sent to the viewport
        // and not to the text widget.
        const QPoint point = FDialog->memoArticle->cursorRect(cursor).center();
        QTest::mouseDClick(FDialog->memoArticle->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        // Waits for the second history entry, so the test does not depend on the lookup being
        // finished when the click returns.
        QTRY_COMPARE_WITH_TIMEOUT(FDialog->History().size(), 2, 5000);
        QCOMPARE(FDialog->History().first(), QString("house"));
        QCOMPARE(FDialog->edWord->text(), QString("house"));
        // A double-click normally leaves the word selected; here the selection has to be gone
        // after the lookup.
        QVERIFY(!FDialog->memoArticle->textCursor().hasSelection());
    }

    void ctrlCCopiesTheArticle()
    {
        FDialog->ShowFor("house");
        // Emptied first, so text left by an earlier copy cannot satisfy the comparison.
        QGuiApplication::clipboard()->clear();
        // With the focus on the word field, which has a selection of its own, the whole article
        // has to be copied all the same.
        FDialog->edWord->setFocus();
        FDialog->actCopyArticle->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), FDialog->memoArticle->toPlainText());
        // trigger() bypasses the keyboard, so the key is checked separately.
        QCOMPARE(FDialog->actCopyArticle->shortcut(), QKeySequence(QKeySequence::Copy));
    }

    void showsAtThePointerAndStaysOnTheScreen()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.left() + 20, screen.top() + 30);
        FDialog->ShowFor("hot");
        QCOMPARE(FDialog->pos(), QPoint(screen.left() + 20, screen.top() + 30));
        // Closed before the pointer moves, so the second call is a new showing that chooses its
        // place again.
        FDialog->close();
        QCursor::setPos(screen.right() - 5, screen.bottom() - 5);
        FDialog->ShowFor("hot");
        const QSize size = FDialog->frameGeometry().size();
        // Near the far corner the dialog is pushed back to leave one pixel free. On a screen 800
        // wide starting at 0, a dialog 300 wide goes to x = 499 and covers columns 499 to 798.
        QCOMPARE(FDialog->pos().x(), screen.left() + screen.width() - size.width() - 1);
        QCOMPARE(FDialog->pos().y(), screen.top() + screen.height() - size.height() - 1);
    }

    void closesOnCloseAndWhenAnotherWindowIsActivated()
    {
        FDialog->ShowFor("hot");
        FDialog->OKBtn->click();
        QVERIFY(!FDialog->isVisible());
        FDialog->ShowFor("hot");
        // The event is sent by hand, so the test needs no second window and no help from the
        // window system.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(FDialog.get(), &deactivate);
        QVERIFY(!FDialog->isVisible());
    }

    void withoutIndexTheQueryStays()
    {
        const TDictionaryIndex empty;
        // A dialog of its own, because the shared one is bound to the filled index.
        TdlgTranslate dialog(empty, FFolder.filePath("d.koi").toStdString());
        dialog.ShowFor("Houses");
        // With no index the query is left exactly as typed, where a lookup would have replaced it
        // with a headword.
        QCOMPARE(dialog.edWord->text(), QString("Houses"));
        QVERIFY(dialog.memoArticle->toPlainText().isEmpty());
        // cleanup closes the shared dialog, so this one is closed here.
        dialog.close();
    }
};

VELMORA_GUI_TEST_MAIN(TTransFormTest)
#include "TransFormTest.moc"
