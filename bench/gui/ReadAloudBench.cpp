// Reading aloud in the reader window offscreen, into a WAV file written at the pace of a listener
// (so that the file's timeline is the time of hearing), on four paragraphs of a real play with the
// words marked: from triggering Read Aloud to the first sound sample heard; from the end of one
// paragraph's sound to the start of the next one's (the paragraph's own silences included, and
// without them: from the sink's end of a paragraph to the first samples of the next); and the
// longest stall of the interface, as the longest gap between the ticks of a 10 ms timer.
#include "WindowBenchMain.h"
#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitMain.h"
#include "reader/unitOptionsPanel.h"
#include "speech/unitReadAloud.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kParagraphs = 4;
// Samples above this are sound; espeak's pauses are digital silence or close to it.
constexpr int kSilence = 300;
const char* const kPlay = "gutenberg/pg844-importance-of-being-earnest.txt";

std::string CorpusPath(const char* Name) { return std::string(VELMORA_CORPUS_DIR) + "/" + Name; }

bool WaitFor(const std::function<bool()>& Done)
{
    QElapsedTimer clock;
    clock.start();
    while (!Done()) {
        if (clock.elapsed() > kWaitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The reader on the play, its WAV file in a data folder of its own, made once; First is a
// paragraph with kParagraphs paragraphs on its page from it on, none of them a contents entry.
struct TFixture {
    QTemporaryDir Data;
    std::unique_ptr<TfrmMain> Form;
    int First = 0;
    QString Wav;

    TFixture()
    {
        Wav = Data.filePath("speech.wav");
        qputenv("VELMORA_SPEECH_WAV", Wav.toLocal8Bit());
        LoadSettings(
            TStartupOptions { VELMORA_BINARY_DIR "/velmora", Data.path().toStdString() + "/" });
        Options->SetValue("Voice Name", "English (Great Britain)");
        TBookObject* book = ImportFile(*Library, CorpusPath(kPlay), kImportPlainText);
        if (!book || book->Open() != kOpenOk)
            std::abort();
        for (int p = book->FirstParagraphOfPage(2) + 4; First == 0; ++p) {
            bool plain = p + kParagraphs <= book->LastParagraphOfPage(2);
            for (int k = 0; k < kParagraphs && plain; ++k)
                plain = !book->IsContentsLine(p + k) && book->GetParagraphText(p + k, true).size() > 30;
            if (plain)
                First = p;
            if (p > book->LastParagraphOfPage(2))
                std::abort();
        }
        book->SetCurrentParagraph(First);
        Options->SetValue("SelectedBook", book->GeneralInfo()->GetValue("Uniquie Identifier"));
        book->Close();
        Form = std::make_unique<TfrmMain>();
        Form->SetMessageSink([](const QString&) {});
        bool shown = false;
        QObject::connect(Form.get(), &TfrmMain::FormShown, [&] { shown = true; });
        Form->resize(1000, 700);
        Form->show();
        if (!WaitFor([&] { return shown; }) || !Form->Book() || !Form->ReadAloud()->Engine())
            std::abort();
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

void BM_ReadAloud(benchmark::State& State)
{
    TFixture& fixture = Fixture();
    TfrmMain& form = *fixture.Form;
    TSpeechEngine& engine = *form.ReadAloud()->Engine();
    QAction* start = form.findChild<QAction*>(QStringLiteral("actStartVoice"));
    QAction* stop = form.findChild<QAction*>(QStringLiteral("actStopVoice"));
    const double rate = EspeakSampleRate();
    engine.SetPace(1.0);
    std::vector<double> firstSound, gaps, bareGaps, stalls;
    for (auto _ : State) {
        form.Book()->SetCurrentParagraph(fixture.First);
        form.panOptions->memoVoice->clear();
        QElapsedTimer clock;
        // Per paragraph: the WAV size when its text was handed over, when it first grew after
        // that, and when the sink's end was logged (ms of clock).
        std::map<int, quint64> base;
        std::map<int, double> firstWrite, finished;
        int current = 0;
        const QRegularExpression rendering(QStringLiteral("Rendering paragraph #(\\d+)$"));
        const QRegularExpression done(QStringLiteral("Paragraph #(\\d+) finished$"));
        const auto connection = QObject::connect(form.panOptions->memoVoice,
            &QPlainTextEdit::textChanged, [&] {
                const QString text = form.panOptions->memoVoice->toPlainText();
                const QString line = text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
                if (const auto m = rendering.match(line); m.hasMatch()) {
                    current = m.captured(1).toInt();
                    base[current] = engine.WavSamples();
                } else if (const auto f = done.match(line); f.hasMatch()) {
                    const int p = f.captured(1).toInt();
                    finished[p] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    current = 0;
                    if (p >= fixture.First + kParagraphs - 1)
                        QTimer::singleShot(0, stop, &QAction::trigger);
                }
            });
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (current > 0 && !firstWrite.count(current) && engine.WavSamples() > base[current])
                firstWrite[current] = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        });
        double lastTick = 0, longest = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        clock.start();
        poll.start(1);
        ticks.start(10);
        // The reading runs inside the action until the stop above.
        start->trigger();
        ticks.stop();
        poll.stop();
        QObject::disconnect(connection);

        std::vector<int16_t> samples;
        int wavRate = 0;
        const int last = fixture.First + kParagraphs - 1;
        if (!ReadWavFile(fixture.Wav.toStdString(), samples, wavRate)
            || !finished.count(last) || !firstWrite.count(last)) {
            std::fprintf(stderr, "%s\n", qPrintable(form.panOptions->memoVoice->toPlainText()));
            State.SkipWithError("the paragraphs were not all read");
            return;
        }
        base[last + 1] = samples.size();
        // The silence at the start and end of a paragraph's samples, in ms.
        const auto lead = [&](int P) {
            quint64 s = base[P];
            while (s < base[P + 1] && std::abs(samples[s]) <= kSilence)
                ++s;
            return static_cast<double>(s - base[P]) * 1000 / rate;
        };
        const auto trail = [&](int P) {
            quint64 s = base[P + 1];
            while (s > base[P] && std::abs(samples[s - 1]) <= kSilence)
                --s;
            return static_cast<double>(base[P + 1] - s) * 1000 / rate;
        };
        firstSound.push_back(firstWrite[fixture.First] + lead(fixture.First));
        for (int p = fixture.First; p < last; ++p) {
            gaps.push_back(firstWrite[p + 1] + lead(p + 1) - (finished[p] - trail(p)));
            bareGaps.push_back(firstWrite[p + 1] - finished[p]);
        }
        stalls.push_back(longest);
        State.SetIterationTime(firstSound.back() / 1000);
    }
    State.counters["first_sound_ms"] = Median(firstSound);
    State.counters["gap_max_ms"] = *std::max_element(gaps.begin(), gaps.end());
    State.counters["gap_median_ms"] = Median(gaps);
    State.counters["end_to_next_samples_max_ms"]
        = *std::max_element(bareGaps.begin(), bareGaps.end());
    State.counters["tick_gap_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    engine.SetPace(0);
}
BENCHMARK(BM_ReadAloud)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv, [] { Fixture().Form.reset(); });
}
