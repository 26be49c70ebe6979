// The library manager on a 5,000-book library, offscreen: opening the window until its list is
// drawn, and a filter picked until the list of all books is rebuilt and drawn.
#include "app/unitSettings.h"
#include "library/unitBooksMan.h"
#include "platform/unitBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kBookCount = 5000;

// The folder is found or filled on the first call, and its path is kept for the rest of the
// process.
const std::string& LibraryFolder()
{
    static const std::string folder = [] {
        // Kept between runs: making 5,000 books takes longer than measuring them.
        const std::string dir
            = (std::filesystem::temp_directory_path() / "velmora-bench-booksman-5000").string()
            + "/";
        // Books are saved in ascending order, so the last one, book4999.delf, stands for a
        // complete set. A run broken off earlier leaves it absent, and the next run writes all of
        // them again.
        if (std::filesystem::exists(dir + "book" + std::to_string(kBookCount - 1) + ".delf"))
            return dir;
        std::filesystem::create_directories(dir);
        TImage cover;
        cover.Allocate(kThumbnailWidth, kThumbnailHeight, { 200, 180, 150 });
        for (int y = 20; y < 40; ++y)
            for (int x = 10; x < 150; ++x)
                cover.SetPixel(x, y, { 40, 30, 20 });
        // The cover is encoded once and the same bytes go into every book, which keeps the set-up
        // short.
        const std::string jpeg = cover.SaveToJpeg(90);
        for (int i = 0; i < kBookCount; ++i) {
            TBookObject book;
            book.FileName = dir + "book" + std::to_string(i) + ".delf";
            book.GeneralInfo()->SetValue("Title", "Title of book " + std::to_string(i));
            // The remainders spread the books over 97 authors and 17 categories. Authors 0 to 52
            // get 52 books each and the others 51.
            book.GeneralInfo()->SetValue("Author", "Author " + std::to_string(i % 97));
            book.GeneralInfo()->SetValue("Category", "Category " + std::to_string(i % 17));
            book.CurrentState()->SetValue("Encoding", "Windows-1252");
            book.Body.Add("<P id=\"par1\" class=\"pnorm\">A line of the body text.");
            TEmbeddedItem* body = book.Embeds.AddItem();
            body->Name = "book.txt";
            body->Compression = 1;
            TEmbeddedItem* picture = book.Embeds.AddItem();
            picture->Name = "CoverDef.jpg";
            picture->Data = jpeg;
            picture->Size = static_cast<int32_t>(jpeg.size());
            if (!book.Save())
                std::abort();
        }
        return dir;
    }();
    return folder;
}

// The application, the settings in a data folder of their own and the catalogue, made once.
void Prepare()
{
    // Both benchmarks call this, but a process may hold only one QApplication.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareBrowserEngine();
    // QApplication keeps references to argc and argv, so they must live as long as it does. It is
    // never deleted and lasts until the process ends.
    static int argc = 1;
    static char name[] = "velmora_gui_bench";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv);
    static QTemporaryDir data;
    LoadSettings(
        TStartupOptions { VELMORA_BINARY_DIR "/velmora", data.path().toStdString() + "/" });
    Library->Clear();
    Library->Folder = LibraryFolder();
    // A library of another size would give times that cannot be compared, so the run stops here.
    if (!Library->Refresh() || Library->Count() != kBookCount)
        std::abort();
    Options->SetValue("SelectedBook", "");
}

void BM_OpenUntilListShown(benchmark::State& State)
{
    Prepare();
    TfrmBooksMan form;
    for (auto _ : State) {
        QElapsedTimer clock;
        qint64 elapsed = 0;
        // Connected before Execute, which returns only after the handler has closed the form. The
        // handler holds references to this iteration's clock and elapsed. Single-shot removes it
        // after use; otherwise the next iteration would call it again with references to dead
        // variables.
        QObject::connect(
            &form, &TfrmBooksMan::FormShown, &form,
            [&] {
                // repaint draws at once, whereas update would only queue the drawing and leave it
                // out of the time.
                form.lvBooks->viewport()->repaint();
                elapsed = clock.nsecsElapsed();
                form.reject();
            },
            Qt::SingleShotConnection);
        clock.start();
        form.Execute();
        if (form.lvBooks->model()->rowCount() != kBookCount)
            State.SkipWithError("books missing");
        // The time was taken inside the handler, so closing the window is not in it. Nanoseconds
        // become seconds: 250,000,000 gives 0.25.
        State.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
}
BENCHMARK(BM_OpenUntilListShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The worst case: from one author's books back to all 5,000, rebuilt and drawn.
void BM_PickFilterShowingAll(benchmark::State& State)
{
    Prepare();
    TfrmBooksMan form;
    int author = 1;
    // The whole measuring loop runs inside this handler, because the filter is to be changed while
    // the window is open. Execute returns once the loop has ended and the form is rejected.
    QObject::connect(
        &form, &TfrmBooksMan::FormShown, &form,
        [&] {
            for (auto _ : State) {
                // Not timed. The index must leave 0 first, since setting a combo box to the index
                // it already has emits no change signal.
                form.cbFilterAuthor->setCurrentIndex(author);
                // Runs from 1 to 96 and then back to 1, so it never picks 0, the entry that shows
                // all books.
                author = author % 96 + 1;
                QElapsedTimer clock;
                clock.start();
                form.cbFilterAuthor->setCurrentIndex(0);
                form.lvBooks->viewport()->repaint();
                State.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                if (form.lvBooks->model()->rowCount() != kBookCount)
                    State.SkipWithError("books missing");
            }
            form.reject();
        },
        Qt::SingleShotConnection);
    form.Execute();
}
BENCHMARK(BM_PickFilterShowingAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
