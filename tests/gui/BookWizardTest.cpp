// The cover maker on real corpus books: the window, the 160 x 120 cover that shows page 1, books
// and folders it cannot work with, and a whole import through the windows' side of it.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "common/unitResample.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitBrowserFuncs.h"
#include "render/unitViewerFuncs.h"
#include "text/unitBookWizard.h"
#include "text/unitImportFromArc.h"
#include "text/unitImportUi.h"
#include "text/unitTextProcessor.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

namespace {

// The three weights add up to 1000, so channels from 0 to 255 give a result from 0 to 255, with
// the fraction cut off. Pure red gives 299 * 255 / 1000 = 76, which LookOf counts as dark.
int Luma(TRgb C) { return (299 * C.R + 587 * C.G + 114 * C.B) / 1000; }

// Counts of a cover's pixels: the light grey of the cover page and the dark of its text.
struct TCoverLook {
    int PagePixels = 0;
    int DarkPixels = 0;
};

// Sorts pixels by two separate tests. A luma from 110 to 179 falls in neither count, so blurred
// letter edges are left out, and so is pure white, because the page band ends at 240.
TCoverLook LookOf(const TImage& Cover)
{
    TCoverLook look;
    for (const TRgb& p : Cover.Pixels()) {
        // The gap between the strongest and weakest channel is 0 for a pure grey and grows with
        // colour. It keeps tinted pixels of the right brightness out of the page count; the dark
        // count has no such limit.
        const int spread = std::max({ p.R, p.G, p.B }) - std::min({ p.R, p.G, p.B });
        if (spread < 12 && Luma(p) >= 180 && Luma(p) <= 240)
            ++look.PagePixels;
        if (Luma(p) < 110)
            ++look.DarkPixels;
    }
    return look;
}

// Returns the worst difference of any single channel at any pixel, so one wrong pixel is enough to
// raise it. The loop runs over A's pixels and indexes B with the same number, so B must have at
// least as many.
int LargestDifference(const TImage& A, const TImage& B)
{
    int largest = 0;
    for (size_t i = 0; i < A.Pixels().size(); ++i) {
        const TRgb a = A.Pixels()[i], b = B.Pixels()[i];
        largest
            = std::max({ largest, std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B) });
    }
    return largest;
}

// A plain text of the corpus as the import makes it, its body loaded as the cover step has it.
std::unique_ptr<TBookObject> ConvertedBook(const QString& CorpusName)
{
    // The import can give back null, which is passed on for the caller to check. Otherwise embed 0
    // holds the body text, and it is copied into Body because the cover is made from there.
    std::unique_ptr<TBookObject> book = ImportPlainText(CorpusFile(CorpusName).toStdString());
    if (book && book->Embeds.Count() > 0)
        book->Body.SetText(book->Embeds.GetItem(0)->Data);
    return book;
}

// A marker picture: its 3 x 3 size and plain red cannot be mistaken for a 160 x 120 cover, so
// comparing pixels afterwards shows whether a failed run replaced it.
TImage RedSquare()
{
    TImage image;
    image.Allocate(3, 3, TRgb { 255, 0, 0 });
    return image;
}

} // namespace

// Each test gets a new wizard window, while the settings and the temporary data folder are set up
// once and shared. Most tests call ShowAndMakeCover, which also hides the window again; the first
// cover test calls MakeCover itself to keep the view on screen, and the last one reaches the
// wizard through ImportFile.
class TBookWizardTest : public QObject {
    Q_OBJECT

private:
    // Removed from disk when the test object is destroyed, so it outlasts all tests that read or
    // write under it.
    QTemporaryDir FData;
    std::unique_ptr<TfrmBookWizard> FWizard;

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // The data path gets its slash here because QTemporaryDir gives the path without one.
        // Library must exist after this call, since the import test dereferences it.
        LoadSettings(TStartupOptions {
            BuildFolder().toStdString() + "velmora", FData.path().toStdString() + "/" });
        QVERIFY(Library != nullptr);
    }
    void init() { FWizard = std::make_unique<TfrmBookWizard>(); }
    void cleanup()
    {
        FWizard.reset();
        // The import test registers an object that lives on its own stack. Clearing the pointer
        // here also covers a test that stopped early at a failed check, so no later import can
        // reach a destroyed object.
        SetImportUi(nullptr);
    }

    void windowAsDesigned()
    {
        QCOMPARE(FWizard->windowTitle(), QStringLiteral("Book Creation Wizard"));
        QCOMPARE(FWizard->size(), QSize(692, 569));
        QCOMPARE(FWizard->palette().color(QPalette::Window), QColor(0, 62, 86));
        auto* label = FWizard->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QStringLiteral("Preparing Cover Page ..."));
        // Found by object name, so renaming the child breaks this test. Its 640 x 480 is exactly
        // four times the 160 x 120 cover in both directions, so the page shrinks without
        // distortion.
        auto* display = FWizard->findChild<TBrowserView*>(QStringLiteral("Display"));
        QVERIFY(display != nullptr);
        QCOMPARE(display->size(), QSize(640, 480));
    }

    void coverIsPageOneShrunkTo160By120_data()
    {
        QTest::addColumn<QString>("corpusName");
        QTest::newRow("English play") << "gutenberg/pg844-importance-of-being-earnest.txt";
        QTest::newRow("Russian story in Windows-1251") << "russian/anyuta.cp1251.txt";
    }
    void coverIsPageOneShrunkTo160By120()
    {
        QFETCH(QString, corpusName);
        std::unique_ptr<TBookObject> book = ConvertedBook(corpusName);
        QVERIFY(book != nullptr);
        // Kept shown, so that the view can be photographed again afterwards.
        FWizard->show();
        // The view has to be really on screen before it is drawn and photographed.
        QVERIFY(QTest::qWaitForWindowExposed(FWizard.get()));
        QVERIFY(FWizard->MakeCover(*book, book->Picture));
        const TImage& cover = book->Picture;
        QCOMPARE(cover.Width(), 160);
        QCOMPARE(cover.Height(), 120);

        // The page the view still shows is page 1 of the book, and the cover is its picture.
        TBrowserView& display = *FWizard->DisplayView();
        QVERIFY(display.HasElement(QStringLiteral("par1")));
        QVERIFY(display.HasElement(QStringLiteral("par0")));
        QVERIFY(!display.HasElement(QStringLiteral("page2")));
        // Must come before hide(), while the view still shows the page from which the cover was
        // made.
        const QImage again = SnapshotBrowser(display);
        FWizard->hide();
        QCOMPARE(again.size(), QSize(640, 480));

        // Repeats the reduction independently from the new snapshot. Both images are 160 x 120 by
        // now, which LargestDifference relies on, and a channel may differ by at most 2.
        const TImage expected = LanczosResample(ImageOfPicture(again, 640, 480), 160, 120);
        QVERIFY(LargestDifference(cover, expected) <= 2);

        const TCoverLook look = LookOf(cover);
        // A quarter of the 19200 pixels, so more than 4800 must be page grey. Together with the
        // dark pixels this rules out a blank or unpainted cover.
        QVERIFY2(look.PagePixels > 160 * 120 / 4, qPrintable(QString::number(look.PagePixels)));
        QVERIFY2(look.DarkPixels > 100, qPrintable(QString::number(look.DarkPixels)));

        const std::string jpeg = cover.SaveToJpeg();
        // A JPEG stream starts with the bytes FF D8. The length is tested first so that both
        // indexes are valid, and the casts matter where char is signed, as 0xFF would otherwise
        // compare as -1.
        QVERIFY(jpeg.size() > 2 && static_cast<unsigned char>(jpeg[0]) == 0xFF
            && static_cast<unsigned char>(jpeg[1]) == 0xD8);
        TImage decoded;
        QVERIFY(decoded.LoadFromJpeg(jpeg));
        QCOMPARE(decoded.Width(), 160);
        QCOMPARE(decoded.Height(), 120);
    }

    void eachCoverShowsItsOwnBook()
    {
        // The window is hidden between covers; shown again, its view first shows the page it
        // drew last.
        std::unique_ptr<TBookObject> first
            = ConvertedBook(QStringLiteral("gutenberg/pg844-importance-of-being-earnest.txt"));
        std::unique_ptr<TBookObject> second
            = ConvertedBook(QStringLiteral("russian/anyuta.cp1251.txt"));
        QVERIFY(first != nullptr && second != nullptr);
        QVERIFY(ShowAndMakeCover(*FWizard, *first));
        QVERIFY(ShowAndMakeCover(*FWizard, *second));
        // A cover left over from the first book would give a difference near 0 here. Going back to
        // the first book below then shows that the result depends on the book and not on what was
        // drawn before.
        QVERIFY(LargestDifference(first->Picture, second->Picture) > 100);
        std::unique_ptr<TBookObject> again
            = ConvertedBook(QStringLiteral("gutenberg/pg844-importance-of-being-earnest.txt"));
        QVERIFY(ShowAndMakeCover(*FWizard, *again));
        QVERIFY(LargestDifference(first->Picture, again->Picture) <= 2);
    }

    void coverPageLeavesTheReadersPageAlone()
    {
        const std::string page = TemplatesFolder() + kPageFileName;
        const std::string style = TemplatesFolder() + kPageStyleFileName;
        // Marker contents are put in the reader's page and style files before the cover is made.
        // Finding them unchanged byte for byte proves that the cover page is not written over
        // them.
        WriteFile(QString::fromStdString(page), "reader page");
        WriteFile(QString::fromStdString(style), "reader style");
        std::unique_ptr<TBookObject> book
            = ConvertedBook(QStringLiteral("russian/anyuta.cp1251.txt"));
        QVERIFY(book != nullptr);
        QVERIFY(ShowAndMakeCover(*FWizard, *book));
        QCOMPARE(ReadFile(QString::fromStdString(page)), QByteArray("reader page"));
        QCOMPARE(ReadFile(QString::fromStdString(style)), QByteArray("reader style"));
    }

    void bookWithoutPageOneKeepsItsPicture()
    {
        // Its page index lists page 2 only.
        TBookObject book;
        book.Body.SetText("<VPAGE id=\"page2\"><P id=\"par1\" class=\"pnorm\">Text\r\n");
        // The only key is 2, so a lookup of page 1 finds nothing although the body does contain
        // text.
        book.Info.Section("Page First Line")->SetValue("2", "0");
        book.Picture = RedSquare();
        QVERIFY(!ShowAndMakeCover(*FWizard, book));
        QCOMPARE(book.Picture.Pixels(), RedSquare().Pixels());
        QVERIFY(!FWizard->isVisible());
    }

    void missingTemplatesFailWithoutTouchingThePicture()
    {
        std::unique_ptr<TBookObject> book
            = ConvertedBook(QStringLiteral("russian/anyuta.cp1251.txt"));
        QVERIFY(book != nullptr);
        book->Picture = RedSquare();
        QTemporaryDir empty;
        const std::string saved = DataFolder;
        DataFolder = empty.path().toStdString() + "/";
        // The answer is kept in a variable and DataFolder is put back before anything is checked,
        // because a failed QVERIFY leaves the function at once and would leave the global pointing
        // at the empty folder. The book is converted earlier, while the real folder is still in
        // use.
        const bool made = ShowAndMakeCover(*FWizard, *book);
        DataFolder = saved;
        QVERIFY(!made);
        QCOMPARE(book->Picture.Pixels(), RedSquare().Pixels());
    }

    void importShowsProgressAndStoresTheMadeCover()
    {
        TfrmTextProcessor progress;
        TWindowImportUi ui(&progress, FWizard.get(), nullptr, nullptr);
        SetImportUi(&ui);
        // What the windows show whenever the import lets events run.
        bool progressShown = false, wizardShown = false, bothAtOnce = false;
        QTimer watch;
        // An interval of 0 fires whenever the event loop has handled its waiting events, so the
        // windows are sampled each time the import lets events run.
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            progressShown = progressShown || progress.isVisible();
            wizardShown = wizardShown || FWizard->isVisible();
            // Needs its own flag: the other two only remember that each window was seen at some
            // time, not that both were visible in the same sample.
            bothAtOnce = bothAtOnce || (progress.isVisible() && FWizard->isVisible());
        });
        watch.start();
        const std::string source
            = CorpusFile(QStringLiteral("gutenberg/pg844-importance-of-being-earnest.txt"))
                  .toStdString();
        const TBookObject* imported = ImportFile(*Library, source, kImportPlainText);
        watch.stop();
        QVERIFY(imported != nullptr);
        QVERIFY(progressShown);
        QVERIFY(wizardShown);
        QVERIFY(!bothAtOnce);
        QVERIFY(!progress.isVisible());
        QVERIFY(!FWizard->isVisible());
        QVERIFY(progress.StepIndex() >= 6);

        // The book is opened again from its file into a new object, so the checks below see what
        // was written to disk and not what the import still holds in memory.
        TBookObject stored;
        stored.FileName = imported->FileName;
        QCOMPARE(stored.Open(), 0);
        // Body, the default cover, then the made cover under the same name, stored as it is.
        QCOMPARE(stored.Embeds.Count(), 3);
        const auto* made = stored.Embeds.GetItem(2);
        QCOMPARE(QString::fromStdString(made->Name), QStringLiteral("CoverDef.jpg"));
        QCOMPARE(int(made->Compression), 0);
        QVERIFY(made->Data != stored.Embeds.GetItem(1)->Data);
        QVERIFY(stored.LoadPictureByIndex(1));
        QCOMPARE(stored.Picture.Width(), 160);
        QCOMPARE(stored.Picture.Height(), 120);
        const TCoverLook look = LookOf(stored.Picture);
        QVERIFY(look.PagePixels > 160 * 120 / 4);
        QVERIFY(look.DarkPixels > 100);
    }
};

VELMORA_GUI_TEST_MAIN(TBookWizardTest)
#include "BookWizardTest.moc"
