// Reader pages of real books as page generation writes them, shown in a local browser view: the
// declared charset is applied, every paragraph is its "par" element with the end marker after the
// text, the paragraph classes take their colours from the settings, markup of a book's own neither
// runs nor calls out, the program's own page script still reports the person's commands, and a
// contents link gives its paragraph number.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "common/unitAnsi.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "render/unitViewerFuncs.h"
#include "text/unitImportFromArc.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

// Colours of the settings, each different, so that a class taking another's colour shows.
struct TSettingColour {
    // Key is the name of the option, and Hex is six hexadecimal digits without a leading #, the
    // form CssColour reads back.
    const char* Key;
    const char* Hex;
};
const TSettingColour kColours[] = {
    { "Background Color", "F4ECD8" },
    { "Normal Font Color", "112233" },
    { "Title Font Color", "AA1100" },
    { "Epigraph Font Color", "008844" },
    { "Poem Font Color", "5500AA" },
};

// The setting each paragraph class takes its colour from; pre-formatted text keeps the normal one.
const std::map<QString, QString> kClassColourKey = {
    { "pnorm", "Normal Font Color" },
    { "ppre", "Normal Font Color" },
    { "ptitl", "Title Font Color" },
    { "pepig", "Epigraph Font Color" },
    { "ppoem", "Poem Font Color" },
};

// Markup a book file of its own may carry in its body: a script and an image from the web.
const char* const kOwnMarkup = " <script>document.documentElement.setAttribute('data-hostile', 'ran');"
                               "document.title = 'Command: Continue';</script>"
                               "<img id=\"webimage\" src=\"http://127.0.0.1:%1/picture.jpg\" alt=\"\">";

// Writes a colour the way getComputedStyle reports it, so both can be compared as text. "F4ECD8"
// splits into F4, EC and D8 and gives "rgb(244, 236, 216)".
QString CssColour(const QString& Hex)
{
    bool ok = false;
    const uint value = Hex.toUInt(&ok, 16);
    return QStringLiteral("rgb(%1, %2, %3)").arg((value >> 16) & 0xFF).arg((value >> 8) & 0xFF).arg(value & 0xFF);
}

// Maps the book's "Encoding" value to the code page its bytes are converted with. The names are
// compared exactly, with case, and every other name counts as cp1252.
TCodePage CodePageOfCharset(const std::string& Name)
{
    if (Name == "Windows-1251")
        return TCodePage::cp1251;
    if (Name == "cp866")
        return TCodePage::cp866;
    if (Name == "koi8-r")
        return TCodePage::koi8r;
    return TCodePage::cp1252;
}

// Text as a browser shows it for comparison: the few entities of the converter read, every run of
// blanks one space.
QString Comparable(QString Text)
{
    // The search starts from the beginning after each replacement because the text gets shorter
    // and older positions no longer fit. "17&#8212;." becomes "17—.".
    static const QRegularExpression kNumeric(QStringLiteral("&#([0-9]+);"));
    QRegularExpressionMatch match;
    while ((match = kNumeric.match(Text)).hasMatch())
        Text.replace(match.capturedStart(), match.capturedLength(), QChar(match.captured(1).toInt()));
    // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and reading it first would
    // turn it into "<".
    Text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    // The no-break space counts as white space here, so it too becomes a plain space on both sides
    // of a comparison.
    return Text.simplified();
}

} // namespace

// The tests share one view, one listener and the imported books. A test gets its book from Book,
// has Render write the page into a folder of its own, loads that into the view and compares what
// the browser shows with what the book object holds.
class TBookPagesTest : public QObject {
    Q_OBJECT

private:
    // FData holds the settings and the library the books are imported into; FOut gets one
    // subfolder for each rendered page.
    QTemporaryDir FData;
    QTemporaryDir FOut;
    // Listens on this machine for the web image of kOwnMarkup; its connection count tells whether
    // the page tried to fetch the image.
    std::unique_ptr<TLoopbackListener> FListener;
    std::unique_ptr<TBrowserView> FView;
    // Books by corpus name. They stay open between tests, so a change to one in memory is seen by
    // later tests unless it is undone.
    std::map<QString, TBookObject*> FBooks;

    // Imports the corpus text into the library of the data folder and opens it.
    TBookObject* Book(const QString& CorpusName)
    {
        // A book asked for again is the one already open, so no text is imported twice. A failed
        // import or opening gives null and is not remembered, and the callers check for it.
        auto found = FBooks.find(CorpusName);
        if (found != FBooks.end())
            return found->second;
        TBookObject* book = ImportFile(*Library, CorpusFile(CorpusName).toStdString(), kImportPlainText);
        if (!book || book->Open() != 0)
            return nullptr;
        FBooks[CorpusName] = book;
        return book;
    }

    // The folder of the rendered page, ending with "/".
    QString Render(TBookObject& Book, int Page, const QString& Name)
    {
        // The name ends with the slash because callers append the file name directly.
        const QString folder = FOut.filePath(Name) + QLatin1Char('/');
        if (!QDir().mkpath(folder))
            return QString();
        std::string error;
        // A failed rendering is only logged here and the folder is returned all the same; the
        // calling test then fails when it looks for the page.
        if (!RenderBookPageTo(Book, Page, false, folder.toStdString(), error))
            qWarning("%s", error.c_str());
        return folder;
    }

    static QStringList ParagraphIdsOfPage(TBookObject& Book, int Page)
    {
        // The expected ids come from the book's own lines, not from the rendered page, so a
        // paragraph lost in rendering is noticed. Reading the bytes as Latin-1 is enough whatever
        // the encoding, since only the ASCII tag matters, and one line may hold several.
        TStringList lines;
        Book.GetPage(Page, &lines);
        static const QRegularExpression kTag(QStringLiteral("<P id=\"(par[0-9]+)\""), QRegularExpression::CaseInsensitiveOption);
        QStringList ids;
        for (const std::string& line : lines.Lines()) {
            auto it = kTag.globalMatch(QString::fromLatin1(line.c_str()));
            while (it.hasNext())
                ids << it.next().captured(1);
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid() && FOut.isValid());
        // The settings must be loaded before Options is used below, and the colours must be set
        // before the first page is rendered, as the pages take them from there.
        LoadSettings({ (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        for (const TSettingColour& colour : kColours)
            Options->SetValue(colour.Key, colour.Hex);
        FListener = std::make_unique<TLoopbackListener>();
        FView = std::make_unique<TBrowserView>(TPageKind::pkLocal);
        ShowView(*FView, QSize(900, 700));
    }

    void cleanupTestCase()
    {
        FView.reset();
        for (auto& book : FBooks)
            book.second->Close();
    }

    void pageShowsTheBookAsWritten_data()
    {
        // The charset is the one the page must declare, in lower case, and not always that of the
        // text file: the KOI8-R text is expected as windows-1251. The sample is a phrase that
        // comes out right only if the bytes are read in that charset.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("ownMarkup");
        QTest::newRow("Gutenberg book in Windows-1252")
            << "gutenberg/pg84-frankenstein.cp1252.txt" << 2 << "windows-1252" << QString::fromUtf8("17—.") << false;
        QTest::newRow("Russian book from KOI8-R")
            << "russian/evgeniy-onegin.koi8r.txt" << 3 << "windows-1251" << QString::fromUtf8("Как он умел казаться новым") << false;
        QTest::newRow("online-library text with markup of its own")
            << "russian/kapitanskaya-dochka.cp1251.txt" << 1 << "windows-1251" << QString::fromUtf8("Береги честь смолоду") << true;
    }
    // Collects the expected ids, adds foreign markup to one paragraph if the row asks for it,
    // renders, and then checks the charset, the paragraphs, their text and that the markup had no
    // effect.
    void pageShowsTheBookAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(int, page);
        QFETCH(QString, charset);
        QFETCH(QString, sample);
        QFETCH(bool, ownMarkup);
        TBookObject* book = Book(text);
        QVERIFY(book);
        const QStringList ids = ParagraphIdsOfPage(*book, page);
        // The fourth id is used below for the added markup, so at least four are needed.
        QVERIFY(ids.size() > 3);
        std::string savedLine;
        int markedLine = -1;
        if (ownMarkup) {
            // The markup goes at the end of a paragraph's line, so no line index of the book moves.
            const std::string tag = "id=\"" + ids[3].toStdString() + "\"";
            for (int i = 0; i < book->Body.Count() && markedLine < 0; ++i) {
                if (book->Body.Strings(i).find(tag) != std::string::npos)
                    markedLine = i;
            }
            QVERIFY(markedLine >= 0);
            savedLine = book->Body.Strings(markedLine);
            // Changes the book in memory only. The port of the listener goes into the image
            // address, so a fetch would be counted.
            book->Body.Strings(markedLine) += QString(kOwnMarkup).arg(FListener->Port()).toStdString();
        }
        const QString folder = Render(*book, page, QTest::currentDataTag());
        // The page is written by now, so the line is put back at once, before a failing check can
        // leave the test. The book is shared with other tests, and the text comparison below needs
        // the original paragraph.
        if (ownMarkup)
            book->Body.Strings(markedLine) = savedLine;
        QVERIFY(QFile::exists(folder + "vpage.html"));

        // The spies and the connection count are set up before the page loads, because a script in
        // the page would act while it is loading.
        QSignalSpy titles(FView.get(), &TBrowserView::TitleChanged);
        QSignalSpy commands(FView.get(), &TBrowserView::PageCommand);
        const int connections = FListener->Connections();
        QVERIFY(FView->NavigateAndWait(folder + "vpage.html"));
        QVERIFY(!FView->Snapshot().isNull());

        QCOMPARE(FView->Evaluate("document.characterSet")->toString().toLower(), charset);
        const QString shown = FView->Evaluate("document.getElementById('vtext').textContent")->toString();
        QVERIFY2(shown.contains(sample), qPrintable(sample));
        // U+FFFD is what a browser shows for bytes it cannot decode in the declared charset.
        QVERIFY(!shown.contains(QChar(0xFFFD)));

        // Every paragraph of the page is its element, in order, each with the book's own text,
        // and the end marker follows them all.
        QStringList expected = ids;
        expected << "par0";
        // The selector gives the elements in document order, so comparing the lists finds missing,
        // extra and misplaced paragraphs alike. The marker "par0" matches it too and has to be
        // last.
        QCOMPARE(FView->Evaluate("Array.prototype.map.call(document.querySelectorAll('[id^=par]'),"
                                 "  function (e) { return e.id; })")
                     ->toStringList(),
            expected);
        const TCodePage codePage = CodePageOfCharset(book->CurrentState()->GetValue("Encoding"));
        for (const QString& id : ids) {
            // Drops the three letters of "par", so "par23" gives 23.
            const int number = id.mid(3).toInt();
            const QString written = QString::fromStdString(ToUtf8(book->GetParagraphText(number, true), codePage));
            // textContent includes the source of scripts, which would make the marked paragraph
            // differ from the book. They are removed from a copy, so the page itself stays as
            // loaded for the checks that follow.
            const QString read = FView->Evaluate("(function (e) {"
                                                 "  var copy = e.cloneNode(true);"
                                                 "  copy.querySelectorAll('script').forEach(function (s) { s.remove(); });"
                                                 "  return copy.textContent;"
                                                 "})(document.getElementById('" + id + "'))")
                                     ->toString();
            QCOMPARE(Comparable(read), Comparable(written));
            QCOMPARE(FView->Evaluate("document.getElementById('" + id + "').tagName")->toString(), QString("P"));
        }
        // Compares places on the screen, where the order in the document alone would not show a
        // marker drawn beside or above the text.
        QVERIFY(FView->ElementRect("par0")->top() >= FView->ElementRect(ids.last())->bottom());

        // The added script would have set this attribute and a title that reads as a page command.
        // All titles seen while loading are looked at, since a later title could have covered that
        // one.
        QVERIFY(FView->Evaluate("document.documentElement.getAttribute('data-hostile')")->isNull());
        QCOMPARE(FView->Title(), QString("Velmora"));
        for (const QList<QVariant>& title : std::as_const(titles))
            QVERIFY(!IsPageCommandTitle(title.at(0).toString()));
        QCOMPARE(commands.count(), 0);
        QCOMPARE(FListener->Connections(), connections);
        if (ownMarkup) {
            // The image element must be there, so the markup did reach the page; a natural width
            // of 0 then shows that no picture was loaded.
            QVERIFY(FView->HasElement("webimage"));
            QCOMPARE(FView->Evaluate("document.getElementById('webimage').naturalWidth")->toInt(), 0);
        }
    }

    void classesTakeTheirColoursFromTheSettings()
    {
        TBookObject* book = Book("russian/evgeniy-onegin.koi8r.txt");
        QVERIFY(book);
        const QString folder = Render(*book, 3, "colours");
        QVERIFY(FView->NavigateAndWait(folder + "vpage.html"));
        QCOMPARE(FView->Evaluate("getComputedStyle(document.documentElement).backgroundColor")->toString(),
            CssColour(Options->GetValue("Background Color").c_str()));
        // A page need not contain every class, so a probe paragraph of each class is put into the
        // text, its computed colour read and the probe removed again.
        for (const auto& [name, key] : kClassColourKey) {
            const QString colour = FView->Evaluate("(function () {"
                                                   "  var p = document.createElement('p');"
                                                   "  p.className = '" + name + "';"
                                                   "  p.textContent = 'probe';"
                                                   "  document.getElementById('vtext').appendChild(p);"
                                                   "  var c = getComputedStyle(p).color;"
                                                   "  p.remove();"
                                                   "  return c;"
                                                   "})()")
                                       ->toString();
            QVERIFY2(colour == CssColour(Options->GetValue(key.toStdString()).c_str()), qPrintable(name + " " + colour));
        }
        // The page's own paragraphs too: each has the colour of its class.
        const QVariantList shown = FView->Evaluate("Array.prototype.map.call(document.querySelectorAll('p[id^=par]'),"
                                                   "  function (e) { return [e.className, getComputedStyle(e).color]; })")
                                       ->toList();
        // The probes had no id starting with "par" and are gone, so these are the paragraphs of
        // the book.
        QVERIFY(shown.size() > 3);
        QSet<QString> classes;
        for (const QVariant& paragraph : shown) {
            const QString name = paragraph.toList().at(0).toString();
            classes << name;
            // Checked before the lookup below, because at() throws for a class that is not in the
            // map.
            QVERIFY(kClassColourKey.count(name));
            QCOMPARE(paragraph.toList().at(1).toString(), CssColour(Options->GetValue(kClassColourKey.at(name).toStdString()).c_str()));
        }
        // Makes sure the page really has titles and poems; with normal paragraphs alone the loop
        // would prove little.
        QVERIFY(classes.contains("ptitl") && classes.contains("ppoem"));
    }

    // The page head's policy lets the program's own script run: it still reports the person's
    // commands through the title.
    void ownScriptReportsThePersonsCommands()
    {
        TBookObject* book = Book("gutenberg/pg84-frankenstein.cp1252.txt");
        QVERIFY(book);
        const QString folder = Render(*book, 2, "script");
        QVERIFY(FView->NavigateAndWait(folder + "vpage.html"));
        QVERIFY(!FView->Snapshot().isNull());
        // Created after loading, so it counts only what the clicks below cause: first the button,
        // then the word.
        QSignalSpy commands(FView.get(), &TBrowserView::PageCommand);

        QVERIFY(ClickSelector(*FView, "#vnext"));
        QVERIFY(commands.wait());
        QCOMPARE(commands.last().at(0).toString(), QString("Command: Continue"));

        // Comes before the measuring, because the rectangle is relative to the visible part of the
        // page and the click needs a point inside the view.
        QVERIFY(FView->ScrollIntoView("par23"));
        // Finds the first run of at least three Latin letters in the first text node of the
        // paragraph and returns the word with the centre of its box. Measuring the word itself
        // keeps the test independent of fonts and line breaks.
        const QVariantList word = FView->Evaluate("(function () {"
                                                  "  var p = document.getElementById('par23');"
                                                  "  var node = document.createTreeWalker(p, NodeFilter.SHOW_TEXT).nextNode();"
                                                  "  var m = /[A-Za-z]{3,}/.exec(node.data);"
                                                  "  var r = document.createRange();"
                                                  "  r.setStart(node, m.index); r.setEnd(node, m.index + m[0].length);"
                                                  "  var b = r.getBoundingClientRect();"
                                                  "  return [m[0], b.left + b.width / 2, b.top + b.height / 2];"
                                                  "})()")
                                       ->toList();
        QCOMPARE(word.size(), 3);
        DoubleClickAt(*FView, QPoint(qRound(word[1].toDouble()), qRound(word[2].toDouble())));
        // The button click is already in the spy, so the word makes the count two.
        QTRY_VERIFY(commands.count() == 2);
        QCOMPARE(commands.last().at(0).toString(), "Word: " + word[0].toString());
    }

    // The link carries the paragraph number after a question mark. The page must hand that number
    // over and stay where it is instead of following the link.
    void contentsLinkGivesItsParagraphNumber()
    {
        TBookObject* book = Book("russian/kapitanskaya-dochka.cp1251.txt");
        QVERIFY(book);
        const QString folder = Render(*book, 1, "contents");
        TBrowserView contents(TPageKind::pkLocal);
        ShowView(contents, QSize(575, 451));
        QList<int> numbers;
        contents.SetBeforeNavigate([&](const QUrl& Url, bool UserInitiated, bool) {
            // The number is present only for contents links. The result tests whether there is a
            // number, not its value, so paragraph 0 is stopped as well, while the loading of
            // contents.html itself has none and goes on.
            const std::optional<int> number = ContentsLinkParagraph(Url);
            if (number && UserInitiated)
                numbers << *number;
            return !number;
        });
        QVERIFY(contents.NavigateAndWait(folder + "contents.html"));
        QCOMPARE(contents.Evaluate("document.characterSet")->toString().toLower(), QString("windows-1251"));
        const TOptionsList* index = book->Info.FindSection("Contents Index");
        QVERIFY(index && index->Count() > 2);
        // Key "1" is the second entry of the index, and its value is the number of a paragraph.
        const int second = index->GetInt("1");
        QVERIFY(second > 0);
        // The question mark is part of the ending looked for, so for 12 a link ending in "?112"
        // does not match.
        QVERIFY(ClickSelector(contents, "a[href$=\"?" + QString::number(second) + "\"]"));
        QTRY_COMPARE(numbers, QList<int>({ second }));
        QVERIFY(ClickSelector(contents, "a[href$=\"?0\"]"));
        QTRY_COMPARE(numbers, QList<int>({ second, 0 }));
        // Both clicks were stopped, so the view still shows the contents page.
        QCOMPARE(contents.Url(), QUrl::fromLocalFile(folder + "contents.html"));
    }
};

VELMORA_GUI_TEST_MAIN(TBookPagesTest)
#include "BookPagesTest.moc"
