// Covers for the command line: the first cover starts Qt offscreen by itself, later ones reuse
// its window, and the program ends cleanly afterwards (the test program's exit shows it).
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "render/unitViewerFuncs.h"
#include "text/unitBookWizard.h"
#include "text/unitImportFromArc.h"
#include "text/unitOffscreenCover.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Made in main before any QApplication exists, as velmora-cli makes its first cover.
bool FirstCoverMade = false;
TImage FirstCover;
bool HadApplicationBefore = true;
std::string LocaleBefore, LocaleAfter;

std::unique_ptr<TBookObject> ConvertedBook(const char* CorpusName)
{
    std::unique_ptr<TBookObject> book
        = ImportPlainText(CorpusFile(QString::fromLatin1(CorpusName)).toStdString());
    if (book && book->Embeds.Count() > 0)
        book->Body.SetText(book->Embeds.GetItem(0)->Data);
    return book;
}

// As velmora-cli makes a cover: the page written by the core, the picture taken offscreen.
bool MakeCover(TBookObject& Book)
{
    QTemporaryDir folder;
    return folder.isValid()
        && WriteCoverPageTo(Book, folder.path().toStdString() + "/")
        && PhotographOffscreenCover(folder.path().toStdString() + "/" + kPageFileName, Book.Picture);
}

int DarkPixels(const TImage& Cover)
{
    int dark = 0;
    for (const TRgb& p : Cover.Pixels())
        if ((299 * p.R + 587 * p.G + 114 * p.B) / 1000 < 110)
            ++dark;
    return dark;
}

} // namespace

class TOffscreenCoverTest : public QObject {
    Q_OBJECT

private slots:
    void firstCoverStartsQtOffscreen()
    {
        QVERIFY(!HadApplicationBefore);
        QVERIFY(FirstCoverMade);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        QCOMPARE(FirstCover.Width(), 160);
        QCOMPARE(FirstCover.Height(), 120);
        QVERIFY(!IsFlatPicture(QImage(reinterpret_cast<const uchar*>(FirstCover.Pixels().data()),
            160, 120, 480, QImage::Format_RGB888)));
        QVERIFY(DarkPixels(FirstCover) > 100);
    }

    void commandKeepsItsLocale()
    {
        QCOMPARE(QString::fromStdString(LocaleAfter), QString::fromStdString(LocaleBefore));
    }

    void laterCoversReuseTheWindow()
    {
        std::unique_ptr<TBookObject> book = ConvertedBook("russian/anyuta.koi8r.txt");
        QVERIFY(book != nullptr);
        QVERIFY(MakeCover(*book));
        QCOMPARE(book->Picture.Width(), 160);
        QVERIFY(DarkPixels(book->Picture) > 100);
        // The window shown again first shows the previous book's page; the cover is this book's.
        QVERIFY(book->Picture.Pixels() != FirstCover.Pixels());
        // One cover window for the whole run.
        QCOMPARE(QApplication::topLevelWidgets().size(), 1);
        QVERIFY(!QApplication::topLevelWidgets().first()->isVisible());
    }
};

int main(int argc, char** argv)
{
    // An environment whose locale differs from the C locale the command runs in.
    setenv("LC_ALL", "C.UTF-8", 1);
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    LoadSettings(TStartupOptions {
        BuildFolder().toStdString() + "velmora", data.path().toStdString() + "/" });
    HadApplicationBefore = QCoreApplication::instance() != nullptr;
    std::unique_ptr<TBookObject> book = ConvertedBook("gutenberg/pg1342-pride-and-prejudice.txt");
    LocaleBefore = std::setlocale(LC_ALL, nullptr);
    if (book) {
        FirstCoverMade = MakeCover(*book);
        FirstCover = book->Picture;
    }
    LocaleAfter = std::setlocale(LC_ALL, nullptr);
    TOffscreenCoverTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OffscreenCoverTest.moc"
