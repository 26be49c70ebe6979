// The speech engine over the library, writing WAV: text handed over returns at once and is heard
// in the background, the sink hears the end on the interface thread, speed and pitch are clamped
// and read back, tags are injected, the audio reset cuts what is spoken, and the words are told as
// the file reaches them.
#include "GuiTestSupport.h"

#include "platform/unitSpeech.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

namespace {

const char* const kLongText
    = "The river runs through the valley past the mill and the old stone bridge, where the "
      "children "
      "stop to watch the water. Beyond the bridge the road climbs slowly into the hills, and the "
      "farms grow fewer, until at last only the shepherds' huts stand among the rocks and "
      "heather. ";

class TCountingSink : public ITTSNotifySink {
public:
    void AudioStart(quint64) override { ++Starts; }
    void AudioStop(quint64) override
    {
        ++Stops;
        OnInterfaceThread = OnInterfaceThread && QThread::currentThread() == qApp->thread();
    }
    void WordPosition(quint64, int Offset, int Length) override
    {
        Words.push_back({ Offset, Length });
        OnInterfaceThread = OnInterfaceThread && QThread::currentThread() == qApp->thread();
        if (Engine != nullptr)
            WrittenAtWord.push_back(Engine->WavSamples());
        WordsBeforeStop = WordsBeforeStop && Stops == 0;
    }
    int Starts = 0;
    int Stops = 0;
    bool OnInterfaceThread = true;
    std::vector<std::pair<int, int>> Words;
    const TSpeechEngine* Engine = nullptr;
    std::vector<quint64> WrittenAtWord;
    bool WordsBeforeStop = true;
};

TSpeechVoice EnglishVoice()
{
    TSpeechEnumerator enumerator;
    TSpeechVoice voice;
    while (enumerator.Next(voice) == 1)
        if (voice.Language == "en-gb")
            return voice;
    return {};
}

} // namespace

class TSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("VELMORA_SPEECH_WAV", ""); }

    void enumeratorFetchesOneAtATime()
    {
        TSpeechEnumerator enumerator;
        QVERIFY(enumerator.Voices().size() > 10);
        TSpeechVoice voice;
        size_t n = 0;
        while (enumerator.Next(voice) == 1)
            ++n;
        QCOMPARE(n, enumerator.Voices().size());
        QCOMPARE(enumerator.Next(voice), 0);
        enumerator.Reset();
        QCOMPARE(enumerator.Next(voice), 1);
        QCOMPARE(voice.Name, enumerator.Voices()[0].Name);
    }

    void rangesReadBack()
    {
        QTemporaryDir dir;
        TSpeechEngine engine(EnglishVoice(), dir.filePath("out.wav"));
        QVERIFY(engine.IsValid());
        QVERIFY(engine.SpeedSet(0xFFFF));
        QCOMPARE(engine.SpeedGet(), kSpeechSpeedMax);
        QVERIFY(engine.SpeedSet(0));
        QCOMPARE(engine.SpeedGet(), kSpeechSpeedMin);
        QVERIFY(engine.PitchSet(65535));
        QCOMPARE(engine.PitchGet(), kSpeechPitchMax);
        QVERIFY(engine.Inject("\\ctx=\"Document\"\\"));
        QVERIFY(engine.Inject("\\Spd=200\\"));
        QCOMPARE(engine.SpeedGet(), 200);
        QVERIFY(engine.Inject("\\Pit=20\\"));
        QCOMPARE(engine.PitchGet(), 20);
        QVERIFY(!engine.Inject("\\Spd=fast\\"));
        QCOMPARE(engine.SpeedGet(), 200);
    }

    void paragraphIsSpokenInTheBackground()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath("para.wav");
        qputenv("VELMORA_SPEECH_WAV", wav.toLocal8Bit());
        TSpeechEngine engine(EnglishVoice(), dir.filePath("unused.wav"));
        qputenv("VELMORA_SPEECH_WAV", "");
        QCOMPARE(engine.WavPath(), wav);
        TCountingSink sink;
        quint32 key = 0;
        QVERIFY(engine.Register(&sink, key));
        QVERIFY(key != 0);
        QVERIFY(engine.TextData(kLongText));
        QVERIFY(engine.Speaking());
        // Nothing is heard before the interface thread runs its loop again.
        QCOMPARE(sink.Stops, 0);
        QTRY_COMPARE_WITH_TIMEOUT(sink.Stops, 1, 20000);
        QCOMPARE(sink.Starts, 1);
        QVERIFY(sink.OnInterfaceThread);
        QVERIFY(!engine.Speaking());
        std::vector<int16_t> samples;
        int rate = 0;
        QVERIFY(ReadWavFile(wav.toStdString(), samples, rate));
        const double seconds = static_cast<double>(samples.size()) / rate;
        // 60 words at 175 a minute.
        QVERIFY2(seconds > 12 && seconds < 40, qPrintable(QString::number(seconds)));

        // Twice the speed: a clearly shorter addition to the same file.
        QVERIFY(engine.SpeedSet(350));
        QVERIFY(engine.TextData(kLongText));
        QTRY_COMPARE_WITH_TIMEOUT(sink.Stops, 2, 20000);
        QVERIFY(ReadWavFile(wav.toStdString(), samples, rate));
        const double faster = static_cast<double>(samples.size()) / rate - seconds;
        QVERIFY2(faster < seconds * 0.7, qPrintable(QString::number(faster)));
    }

    void audioResetCutsAtOnce()
    {
        QTemporaryDir dir;
        TSpeechEngine engine(EnglishVoice(), dir.filePath("cut.wav"));
        // At the pace of a listener, so that the cut lands in the middle.
        engine.SetPace(1.0);
        TCountingSink sink;
        quint32 key = 0;
        QVERIFY(engine.Register(&sink, key));
        QString text;
        for (int i = 0; i < 20; ++i)
            text += kLongText;
        QVERIFY(engine.TextData(text));
        QTRY_VERIFY_WITH_TIMEOUT(engine.WavSamples() > 0, 10000);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(engine.AudioReset());
        // The stop is heard by the time AudioReset returns, and never again afterwards.
        QCOMPARE(sink.Stops, 1);
        QVERIFY(!engine.Speaking());
        const quint64 atReset = engine.WavSamples();
        QTest::qWait(200);
        QVERIFY(engine.WavSamples() <= atReset + static_cast<quint64>(EspeakSampleRate() / 20) + 1);
        QCOMPARE(sink.Stops, 1);
        QVERIFY(clock.elapsed() < 2000);
        // 20 paragraphs would be several minutes; what was written is a moment.
        QVERIFY(engine.WavSamples() < static_cast<quint64>(EspeakSampleRate()) * 5);
        // The engine speaks again after a reset.
        engine.SetPace(0);
        QVERIFY(engine.TextData("Again."));
        QTRY_COMPARE_WITH_TIMEOUT(sink.Stops, 2, 20000);
    }


    void wordsAreToldAsTheyAreHeard()
    {
        QTemporaryDir dir;
        TSpeechEngine engine(EnglishVoice(), dir.filePath("words.wav"));
        // At the pace of a listener: each word comes when the file has reached it.
        engine.SetPace(1.0);
        TCountingSink sink;
        sink.Engine = &engine;
        quint32 key = 0;
        QVERIFY(engine.Register(&sink, key));
        const QString text = QString::fromUtf8("The caf\xC3\xA9 \xE2\x80\x94 its \xF0\x9F\x98\x80 door stands open.");
        QElapsedTimer clock;
        clock.start();
        QVERIFY(engine.TextData(text));
        QTRY_COMPARE_WITH_TIMEOUT(sink.Stops, 1, 20000);
        const double heard = static_cast<double>(engine.WavSamples()) / EspeakSampleRate();
        QVERIFY(sink.OnInterfaceThread);
        QVERIFY(sink.WordsBeforeStop);
        QStringList words;
        for (const auto& [offset, length] : sink.Words)
            words << text.mid(offset, length);
        // UTF-16 places: the face beyond the basic plane takes two units before "door".
        QCOMPARE(words.first(), QString("The"));
        QVERIFY2(words.contains(QString::fromUtf8("caf\xC3\xA9")), qPrintable(words.join('|')));
        QVERIFY2(words.contains("door") && words.contains("open"), qPrintable(words.join('|')));
        for (size_t i = 1; i < sink.Words.size(); ++i) {
            QVERIFY2(sink.Words[i].first >= sink.Words[i - 1].first, qPrintable(words.join("|")));
            QVERIFY(sink.WrittenAtWord[i] > sink.WrittenAtWord[i - 1]);
        }
        // Not all at once: the last word comes well into the audio's time.
        QVERIFY2(static_cast<double>(clock.elapsed()) >= heard * 1000 * 0.7,
            qPrintable(QString::number(heard)));

        // After a reset nothing more of the text is told: what follows is the next text's.
        QVERIFY(engine.TextData(text + text + text));
        QTRY_VERIFY_WITH_TIMEOUT(sink.Words.size() > static_cast<size_t>(words.size()) + 2, 10000);
        QVERIFY(engine.AudioReset());
        const size_t atReset = sink.Words.size();
        engine.SetPace(0);
        QVERIFY(engine.TextData("Again."));
        QTRY_COMPARE_WITH_TIMEOUT(sink.Stops, 3, 20000);
        QCOMPARE(sink.Words.size(), atReset + 1);
        QCOMPARE(sink.Words.back(), std::make_pair(0, 5));
    }
};

VELMORA_GUI_TEST_MAIN(TSpeechEngineTest)
#include "SpeechEngineTest.moc"
