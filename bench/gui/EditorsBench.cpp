// The text editor and the header editor offscreen on real books: the Complete Shakespeare opened in
// the text editor until it takes typing, its Save with the rebuild, the next title from the start,
// and the header editor opened on a book with 5,000 contents entries.
#include "common/unitStringList.h"
#include "library/unitBookEditor.h"
#include "persist/unitBookObject.h"
#include "text/unitTextEditor.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Shakespeare imported by the command-line tool, as a person's library would hold it.
const std::string& ShakespeareBook()
{
    static const std::string path = [] {
        const std::string data = Scratch().path().toStdString() + "/data-dir/";
        const std::string command = std::string(VELMORA_BINARY_DIR "/velmora-cli --data-dir ")
            + data
            + " import " VELMORA_CORPUS_DIR
              "/gutenberg/pg100-complete-shakespeare-2018.txt > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
        for (const auto& entry : std::filesystem::directory_iterator(data + "MyBooks"))
            return entry.path().string();
        std::abort();
    }();
    return path;
}

void Prepare()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "velmora_editors_bench";
    static char* argv[] = { name, nullptr };
    new QApplication(argc, argv);
}

// Runs Answer once Window shows modally.
void WhenShown(
    QWidget* Window, const std::function<void()>& Answer, const std::function<void()>& Call)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered || QApplication::activeModalWidget() != Window)
            return;
        answered = true;
        Answer();
    });
    poll.start();
    Call();
}

double Seconds(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double>(To - From).count();
}

// From Execute until the window shows with its first screen drawn, ready for typing.
void BM_TextEditorOpenShakespeare(benchmark::State& State)
{
    Prepare();
    TBookObject book;
    book.FileName = ShakespeareBook();
    if (book.Open() != 0)
        std::abort();
    TfrmTextEditor editor;
    int lines = 0;
    for (auto _ : State) {
        const TClock::time_point start = TClock::now();
        WhenShown(
            &editor,
            [&] {
                // Drawn once, so that the first screen of text is laid out.
                editor.TextArea->viewport()->repaint();
                State.SetIterationTime(Seconds(start, TClock::now()));
                lines = editor.TextArea->document()->blockCount();
                editor.btnCancel->click();
            },
            [&] { editor.Execute(book); });
    }
    State.counters["lines"] = lines;
    State.counters["body_bytes"] = static_cast<double>(book.Body.Text().size());
}
BENCHMARK(BM_TextEditorOpenShakespeare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same text with every non-empty line of the file a paragraph of its own (about 120,000), in
// memory: the editor's figures at the paragraph count of a finer conversion.
void BM_TextEditorOpenShakespeareByLines(benchmark::State& State)
{
    Prepare();
    TBookObject book;
    {
        TStringList lines;
        lines.LoadFromFile(VELMORA_CORPUS_DIR "/gutenberg/pg100-complete-shakespeare-2018.txt");
        std::vector<TEditorParagraph> paragraphs;
        for (const std::string& line : lines.Lines())
            if (!line.empty())
                paragraphs.push_back({ line, ekNormal });
        RebuildBookBody(book, paragraphs);
    }
    TfrmTextEditor editor;
    double saving = 0;
    for (auto _ : State) {
        const TClock::time_point start = TClock::now();
        TClock::time_point clicked;
        WhenShown(
            &editor,
            [&] {
                editor.TextArea->viewport()->repaint();
                State.SetIterationTime(Seconds(start, TClock::now()));
                clicked = TClock::now();
                editor.btnOk->click();
            },
            [&] { editor.Execute(book); });
        saving = Seconds(clicked, TClock::now());
    }
    State.counters["paragraphs"] = book.Info.Section("Paragraph First Line")->Count();
    State.counters["save_s"] = saving;
}
BENCHMARK(BM_TextEditorOpenShakespeareByLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// From the click on Save until Execute returns: the document read back into pairs and the body,
// pages, contents and paragraph index rebuilt; then the whole book written crash-safe.
void BM_TextEditorSaveShakespeare(benchmark::State& State)
{
    Prepare();
    TBookObject book;
    book.FileName = ShakespeareBook();
    if (book.Open() != 0)
        std::abort();
    TfrmTextEditor editor;
    double writing = 0;
    for (auto _ : State) {
        TClock::time_point start;
        WhenShown(
            &editor,
            [&] {
                start = TClock::now();
                editor.btnOk->click();
            },
            [&] { editor.Execute(book); });
        const TClock::time_point rebuilt = TClock::now();
        if (!book.Save())
            std::abort();
        writing = Seconds(rebuilt, TClock::now());
        State.SetIterationTime(Seconds(start, rebuilt));
    }
    State.counters["file_write_s"] = writing;
}
BENCHMARK(BM_TextEditorSaveShakespeare)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_TextEditorNextTitleFromStart(benchmark::State& State)
{
    Prepare();
    TBookObject book;
    book.FileName = ShakespeareBook();
    if (book.Open() != 0)
        std::abort();
    TfrmTextEditor editor;
    int reached = 0;
    WhenShown(
        &editor,
        [&] {
            for (auto _ : State) {
                editor.TextArea->moveCursor(QTextCursor::Start);
                const TClock::time_point start = TClock::now();
                editor.actNextTitle->trigger();
                State.SetIterationTime(Seconds(start, TClock::now()));
                reached = editor.TextArea->textCursor().position();
            }
            editor.btnCancel->click();
        },
        [&] { editor.Execute(book); });
    State.counters["caret"] = reached;
}
BENCHMARK(BM_TextEditorNextTitleFromStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The book opened and nothing else: the memory figure of the editor is taken above this one.
void BM_OpenShakespeareOnly(benchmark::State& State)
{
    Prepare();
    for (auto _ : State) {
        TBookObject book;
        book.FileName = ShakespeareBook();
        if (book.Open() != 0)
            std::abort();
        State.counters["body_bytes"] = static_cast<double>(book.Body.Text().size());
    }
}
BENCHMARK(BM_OpenShakespeareOnly)->Unit(benchmark::kMillisecond)->Iterations(1);

// A header of 5,000 contents entries (and as many paragraphs and index lines), from Execute until
// the window shows with its tree filled and drawn.
void BM_HeaderEditorOpen5000Contents(benchmark::State& State)
{
    Prepare();
    const std::string path = Scratch().path().toStdString() + "/contents-5000.delf";
    {
        TBookObject book;
        book.FileName = path;
        std::vector<TEditorParagraph> paragraphs;
        for (int i = 0; i < 5000; ++i) {
            paragraphs.push_back({ "Chapter " + std::to_string(i + 1), ekTitle });
            paragraphs.push_back({ std::string(300, 'x'), ekNormal });
        }
        RebuildBookBody(book, paragraphs);
        TEmbeddedItem* body = book.Embeds.AddItem();
        body->Name = "book.txt";
        body->Compression = 1;
        if (!book.Save())
            std::abort();
    }
    TBookObject book(TBookObject::TForLoading {});
    book.FileName = path;
    if (!book.Info.LoadFromBookFile())
        std::abort();
    TfrmBookEditor editor;
    int nodes = 0;
    for (auto _ : State) {
        const TClock::time_point start = TClock::now();
        WhenShown(
            &editor,
            [&] {
                editor.tvBookInfo->viewport()->repaint();
                State.SetIterationTime(Seconds(start, TClock::now()));
                nodes = editor.tvBookInfo->topLevelItemCount();
                editor.close();
            },
            [&] { editor.Execute(book); });
    }
    State.counters["contents"] = book.Info.Section("Contents Names")->Count();
    State.counters["sections"] = nodes;
}
BENCHMARK(BM_HeaderEditorOpen5000Contents)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
