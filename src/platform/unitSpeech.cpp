/*
 * Speaks queued texts on a worker thread and plays them on the audio device or, when no device is
 * used, writes them to a WAV file. TextData queues a job, Worker has EspeakSpeak turn it into
 * samples, and TAudioBuffer holds these until the device pulls them. Start, word and end reports
 * return to the engine's own thread as queued signals. A generation number ties this together:
 * AudioReset raises it, and reports carrying an older number are dropped. FLock guards the queue
 * and is paired with FWake; FWavLock guards the WAV file.
 */
#include "platform/unitSpeech.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <functional>

// The samples between the speaking thread and the output device. The device pulls; when nothing
// is there it gets silence, so that it never stops between paragraphs. Marks name the sample of
// the stream at which a word begins; they are handed out as the device takes that sample.
class TAudioBuffer : public QIODevice {
public:
    struct TMark {
        // Counted from the start of the stream across all texts, while Offset and Length locate
        // the word within its own text.
        quint64 Sample;
        quint64 Generation;
        int Offset;
        int Length;
    };
    using TMarksDue = std::function<void(const std::vector<TMark>&)>;

    explicit TAudioBuffer(TMarksDue MarksDue)
        : FMarksDue(std::move(MarksDue))
    {
    }
    void Push(const int16_t* Samples, size_t Count)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FData.insert(FData.end(), Samples, Samples + Count);
        FPushed += Count;
    }
    // Every sample pushed so far, the dropped ones included.
    quint64 Pushed() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FPushed;
    }
    void AddMark(const TMark& Mark)
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Marks must come in ascending order of Sample, because readData looks only at the front
        // one.
        FMarks.push_back(Mark);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(FLock);
        FData.clear();
        FMarks.clear();
        // Dropped samples count as taken, to keep FTaken in step with the marks. With 1000 pushed
        // and 400 taken, a later mark at 1050 is due 50 samples after the clear; without this line
        // it would come 600 samples late.
        FTaken = FPushed;
    }
    bool Empty() const
    {
        std::lock_guard<std::mutex> guard(FLock);
        return FData.empty();
    }
    bool isSequential() const override { return true; }
    // Never reports zero, so an empty buffer does not look like the end of the data.
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        std::vector<TMark> due;
        // Whole samples only: a request for 4097 bytes gives 2048 samples and returns 4096.
        const size_t want = static_cast<size_t>(MaxSize / 2);
        {
            std::lock_guard<std::mutex> guard(FLock);
            const size_t n = std::min(want, FData.size());
            for (size_t i = 0; i < n; ++i) {
                const int16_t s = FData.front();
                FData.pop_front();
                std::memcpy(Data + 2 * i, &s, 2);
            }
            std::memset(Data + 2 * n, 0, (want - n) * 2);
            // Only real samples are counted; the silence filled in above would otherwise make
            // later marks due too early.
            FTaken += n;
            // A mark added after its sample was taken still meets this test and goes out with the
            // next read.
            while (!FMarks.empty() && FMarks.front().Sample < FTaken) {
                due.push_back(FMarks.front());
                FMarks.pop_front();
            }
        }
        // Called with FLock released, since the mutex is not recursive and the callback may lead
        // back into this buffer.
        if (!due.empty() && FMarksDue)
            FMarksDue(due);
        return static_cast<qint64>(want * 2);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    TMarksDue FMarksDue;
    mutable std::mutex FLock;
    std::deque<int16_t> FData;
    std::deque<TMark> FMarks;
    quint64 FPushed = 0;
    quint64 FTaken = 0;
};

TSpeechEnumerator::TSpeechEnumerator(std::string OwnFolder)
    : FVoices(EspeakVoices(OwnFolder))
{
}

int TSpeechEnumerator::Next(TSpeechVoice& Voice)
{
    // At the end of the list Voice is left untouched and 0 is returned, on repeated calls too.
    if (FPosition >= FVoices.size())
        return 0;
    Voice = FVoices[FPosition++];
    return 1;
}

QString TSpeechEngine::WavTarget(const QString& Default)
{
    const QByteArray env = qgetenv("VELMORA_SPEECH_WAV");
    // A non-empty environment variable wins over the default path.
    return env.isEmpty() ? Default : QString::fromLocal8Bit(env);
}

TSpeechEngine::TSpeechEngine(const TSpeechVoice& Voice, const QString& WavPath, QObject* Parent)
    : QObject(Parent)
    , FVoice(Voice)
{
    if (!EspeakAvailable())
        return;
    // -1 means the voice sets no value of its own. Pitch is tested with >= because 0 is a valid
    // pitch.
    if (Voice.Speed > 0)
        FSpeed = Voice.Speed;
    if (Voice.Pitch >= 0)
        FPitch = Voice.Pitch;
    const QString target = WavTarget(QString());
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // A target from the environment rules out the device even when one is present.
    if (target.isEmpty() && !device.isNull()) {
        QAudioFormat format;
        format.setSampleRate(EspeakSampleRate());
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(format)) {
            // The device may pull on a thread of its own; the words go to the interface thread.
            FBuffer = std::make_shared<TAudioBuffer>([this](const std::vector<TAudioBuffer::TMark>& Due) {
                for (const TAudioBuffer::TMark& mark : Due)
                    emit InternalWord(mark.Generation, mark.Offset, mark.Length);
            });
            FBuffer->open(QIODevice::ReadOnly);
            FAudio = new QAudioSink(device, format, this);
            FAudio->start(FBuffer.get());
        }
    }
    if (FAudio == nullptr) {
        // Reached without a usable device or format, or with a target set. If no file can be
        // opened, the constructor returns before FValid is set and before the thread starts.
        FWavPath = target.isEmpty() ? WavPath : target;
        FWavFile = std::make_unique<TWavWriter>();
        if (FWavPath.isEmpty() || !FWavFile->Open(FWavPath.toStdString(), EspeakSampleRate()))
            return;
    }
    connect(
        this, &TSpeechEngine::InternalDone, this, &TSpeechEngine::JobDone, Qt::QueuedConnection);
    connect(
        this, &TSpeechEngine::InternalStarted, this,
        [this](quint64 Generation) {
            if (Generation == FGeneration.load() && FSink != nullptr)
                FSink->AudioStart(Generation);
        },
        Qt::QueuedConnection);
    connect(
        this, &TSpeechEngine::InternalWord, this, &TSpeechEngine::WordHeard, Qt::QueuedConnection);
    // Started after the connections, because a signal emitted before its connection exists is
    // lost.
    FThread = std::thread([this] { Worker(); });
    FValid = true;
}

TSpeechEngine::~TSpeechEngine()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQuit = true;
        FQueue.clear();
        // A new generation makes the sample sink answer false, so a text being spoken is cut and
        // the join below need not wait for its end.
        ++FGeneration;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
    // The audio sink is a child object, deleted only after the members are gone, so it must stop
    // pulling from FBuffer here.
    if (FAudio != nullptr)
        FAudio->stop();
}

bool TSpeechEngine::SpeedSet(int Speed)
{
    if (!FValid)
        return false;
    // Affects texts queued from now on, since TextData copies speed and pitch into the job. A
    // speed of 900 becomes 450.
    FSpeed = ClampSpeed(Speed);
    return true;
}

bool TSpeechEngine::PitchSet(int Pitch)
{
    if (!FValid)
        return false;
    FPitch = ClampPitch(Pitch);
    return true;
}

// Read anew for each block, so a change is also heard within the text being spoken.
void TSpeechEngine::SetVolume(int Volume) { FVolume = std::clamp(Volume, 0, 65535); }

bool TSpeechEngine::Register(ITTSNotifySink* Sink, quint32& Key)
{
    if (!FValid || Sink == nullptr)
        return false;
    // One sink is held at a time; a further call replaces it.
    FSink = Sink;
    Key = FNextKey++;
    return true;
}

bool TSpeechEngine::Inject(const QString& Text)
{
    if (!FValid)
        return false;
    TSpeechTags tags;
    // Malformed text is refused before either value changes.
    if (!ReadControlTags(Text.toStdString(), tags))
        return false;
    if (tags.Speed >= 0)
        FSpeed = ClampSpeed(tags.Speed);
    if (tags.Pitch >= 0)
        FPitch = ClampPitch(tags.Pitch);
    return true;
}

bool TSpeechEngine::TextData(const QString& Text)
{
    if (!FValid)
        return false;
    TJob job { Text.toStdString(), { FVoice.Identifier, FVoice.Own, FSpeed, FPitch }, 0 };
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Read under the lock that AudioReset holds while raising it, so the job belongs wholly
        // before or after a reset.
        job.Generation = FGeneration.load();
        FQueue.push_back(std::move(job));
    }
    // Counting after the push is in time when called on the engine's thread: the job's end arrives
    // there as a queued signal, after this method has returned.
    ++FPending;
    FBusy = true;
    FWake.notify_all();
    return true;
}

bool TSpeechEngine::AudioReset()
{
    if (!FValid)
        return false;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQueue.clear();
        ++FGeneration;
    }
    // Wakes a worker that is waiting for a paced sample, so that it notices the new generation at
    // once.
    FWake.notify_all();
    if (FBuffer)
        FBuffer->Clear();
    if (FBusy) {
        FBusy = false;
        // Cut jobs still report their end, but with the old generation, which JobDone ignores;
        // hence the count is reset here.
        FPending = 0;
        if (FSink != nullptr)
            FSink->AudioStop(FGeneration.load());
    }
    return true;
}

quint64 TSpeechEngine::WavSamples() const
{
    // The worker appends to the file under the same lock.
    std::lock_guard<std::mutex> guard(FWavLock);
    return FWavFile ? FWavFile->Samples() : 0;
}

void TSpeechEngine::Worker()
{
    const int rate = EspeakSampleRate();
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQuit)
                return;
            job = std::move(FQueue.front());
            FQueue.pop_front();
        }
        quint64 samples = 0;
        bool started = false;
        const auto begin = std::chrono::steady_clock::now();
        // With a pace, each sample is written when a listener would reach it, so the WAV file's
        // timeline is the time of hearing.
        const auto waitUntilHeard = [&](quint64 Sample) {
            // Applies to the WAV file only; a device sets its own pace. At 22050 samples per
            // second and pace 2, sample 44100 is due one second after the job began.
            const double pace = FPace.load();
            if (pace <= 0 || !FWavFile)
                return;
            const auto due = begin
                + std::chrono::microseconds(
                    static_cast<long long>(1e6 * static_cast<double>(Sample) / rate / pace));
            // The wait ends early on a reset or quit, so callers must check the generation again
            // afterwards.
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait_until(
                lock, due, [&] { return FQuit || FGeneration.load() != job.Generation; });
        };
        // Word positions count from the start of their text; this base turns them into stream
        // positions, as in 1000 + 50 = 1050.
        const quint64 streamBase = FBuffer ? FBuffer->Pushed() : 0;
        std::vector<int16_t> scaled;
        const TSampleSink sink = [&](const int16_t* Samples, size_t Count) {
            if (FGeneration.load() != job.Generation)
                return false;
            const int volume = FVolume.load();
            scaled.assign(Samples, Samples + Count);
            // The product fits an int: 32768 * 65534 stays below 2^31. At volume 32767 a sample of
            // 10000 becomes 4999.
            if (volume < 65535)
                for (int16_t& s : scaled)
                    s = static_cast<int16_t>(static_cast<int>(s) * volume / 65535);
            waitUntilHeard(samples);
            if (FGeneration.load() != job.Generation || FQuit)
                return false;
            if (FWavFile) {
                std::lock_guard<std::mutex> guard(FWavLock);
                FWavFile->Append(scaled.data(), scaled.size());
                FWavFile->Flush();
            } else if (FBuffer) {
                FBuffer->Push(scaled.data(), scaled.size());
            }
            samples += Count;
            // Announced once per text, after its first block is stored; a text that yields no
            // samples announces no start.
            if (!started) {
                started = true;
                emit InternalStarted(job.Generation);
            }
            return FGeneration.load() == job.Generation && !FQuit;
        };
        const TWordSink words = [&](const TSpeechWord& Word) {
            if (FBuffer) {
                FBuffer->AddMark({ streamBase + Word.Sample, job.Generation, Word.Offset, Word.Length });
                return;
            }
            // The word's block was written when its first sample was due, so a word further inside
            // it has to wait for its own time.
            waitUntilHeard(Word.Sample);
            if (FGeneration.load() == job.Generation && !FQuit)
                emit InternalWord(job.Generation, Word.Offset, Word.Length);
        };
        EspeakSpeak(job.Text, job.Params, sink, words);
        // The rest of the last block is heard before the end is.
        waitUntilHeard(samples);
        // Sent even when the text failed or was cut, so that each job taken from the queue reports
        // its end.
        emit InternalDone(job.Generation, samples);
    }
}

void TSpeechEngine::WordHeard(quint64 Generation, int Offset, int Length)
{
    if (Generation != FGeneration.load() || !FBusy || FSink == nullptr)
        return;
    if (FAudio == nullptr) {
        FSink->WordPosition(Generation, Offset, Length);
        return;
    }
    // The device has taken the word's first sample; it is heard once what the device holds
    // before it has played.
    const int bytesPerSecond = 2 * EspeakSampleRate();
    // Takes the device buffer as full: 8820 bytes at 44100 bytes per second give a delay of 200
    // ms.
    const int latency = bytesPerSecond > 0
        ? static_cast<int>(static_cast<qint64>(FAudio->bufferSize()) * 1000 / bytesPerSecond)
        : 0;
    // Conditions are checked again when the timer fires, as a reset may have come in between.
    QTimer::singleShot(latency, this, [this, Generation, Offset, Length] {
        if (Generation == FGeneration.load() && FBusy && FSink != nullptr)
            FSink->WordPosition(Generation, Offset, Length);
    });
}

void TSpeechEngine::JobDone(quint64 Generation, quint64 /*Samples*/)
{
    if (Generation != FGeneration.load() || FPending <= 0)
        return;
    // The end is reported once for a run of queued texts, not after each of them.
    if (--FPending > 0)
        return;
    CheckOutputDrained();
}

void TSpeechEngine::CheckOutputDrained()
{
    // A text queued during the polling ends it here; that text's JobDone starts the check again.
    if (FPending > 0 || !FBusy)
        return;
    if (FBuffer && !FBuffer->Empty()) {
        // The device still plays what was spoken; look again shortly.
        const quint64 generation = FGeneration.load();
        // The captured generation ends the polling after a reset, which has already reported the
        // stop itself.
        QTimer::singleShot(10, this, [this, generation] {
            if (generation == FGeneration.load())
                CheckOutputDrained();
        });
        return;
    }
    FBusy = false;
    if (FSink != nullptr)
        FSink->AudioStop(FGeneration.load());
}
