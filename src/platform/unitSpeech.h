// unitSpeech: the speech engine the reader talks to -- a voice enumerator, the engine bound to
// one voice, speed and pitch clamped to the engine's range, control tags injected, text spoken
// in the background, the audio reset, and a notification sink told on the interface thread when
// the audio starts and stops. Sound goes to the default output through Qt Multimedia, or into a
// WAV file when there is no output device or VELMORA_SPEECH_WAV names a file, so that a machine
// without sound loses nothing.
#pragma once

#include "platform/unitEspeak.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAudioSink;
class TAudioBuffer;

// What the engine tells its owner; called on the interface thread.
class ITTSNotifySink {
public:
    virtual ~ITTSNotifySink() = default;
    virtual void AttribChanged(int /*Attribute*/) { }
    virtual void AudioStart(quint64 /*TimeStamp*/) { }
    // The spoken text has finished, or the audio was reset.
    virtual void AudioStop(quint64 TimeStamp) = 0;
    // A word of the text being heard begins: Offset and Length in UTF-16 units of the text of its
    // TextData, told when its first sample reaches the listener (the output device, or the WAV
    // file in the order the audio is written), never after the audio was reset. The library's
    // length may fall short of the word or be 0.
    virtual void WordPosition(quint64 /*TimeStamp*/, int /*Offset*/, int /*Length*/) { }
};

// The voices the engine can speak with: the library's and those of OwnFolder, in list order.
class TSpeechEnumerator {
public:
    explicit TSpeechEnumerator(std::string OwnFolder = {});
    // Starts the enumeration again.
    void Reset() { FPosition = 0; }
    // Fetches one voice; answers the number fetched (0 at the end).
    int Next(TSpeechVoice& Voice);
    const std::vector<TSpeechVoice>& Voices() const { return FVoices; }

private:
    std::vector<TSpeechVoice> FVoices;
    size_t FPosition = 0;
};

// One engine bound to one voice. Everything but the speaking thread runs on the interface thread.
class TSpeechEngine : public QObject {
    Q_OBJECT
public:
    // WavPath: where sound goes when there is no output device (VELMORA_SPEECH_WAV wins over it).
    explicit TSpeechEngine(
        const TSpeechVoice& Voice, const QString& WavPath, QObject* Parent = nullptr);
    ~TSpeechEngine() override;

    const TSpeechVoice& Voice() const { return FVoice; }
    // False when the library is missing or the WAV file cannot be made.
    bool IsValid() const { return FValid; }

    // Clamped to the engine's range; the value set can be read back.
    bool SpeedSet(int Speed);
    int SpeedGet() const { return FSpeed; }
    bool PitchSet(int Pitch);
    int PitchGet() const { return FPitch; }
    // 0 .. 65535; scales what is spoken from now on.
    void SetVolume(int Volume);

    // The sink notified of audio start and stop; Key is the registration. A null sink fails.
    bool Register(ITTSNotifySink* Sink, quint32& Key);
    // Control tags only ("\Spd=N\", "\Pit=N\", the context tag); false when Text holds others.
    bool Inject(const QString& Text);
    // Queues Text (plain) behind what is being spoken and returns at once.
    bool TextData(const QString& Text);
    // Cuts what is spoken and queued; the sink hears AudioStop now when something was.
    bool AudioReset();
    // True from TextData until the audio of everything queued has ended.
    bool Speaking() const { return FBusy; }

    // Where the sound goes: a WAV file (its path) or the output device (empty).
    QString WavPath() const { return FWavFile ? FWavPath : QString(); }
    // Samples written to the WAV file so far.
    quint64 WavSamples() const;
    // Without an output device the engine speaks as fast as it can; with Factor > 0 it keeps to
    // Factor times real time, so that a WAV file is written at the pace of a listener.
    void SetPace(double Factor) { FPace = Factor; }
    double Pace() const { return FPace; }

    // The WAV file of VELMORA_SPEECH_WAV, or Default when it is unset.
    static QString WavTarget(const QString& Default);

signals:
    void InternalDone(quint64 Generation, quint64 Samples);
    void InternalStarted(quint64 Generation);
    void InternalWord(quint64 Generation, int Offset, int Length);

private:
    struct TJob {
        std::string Text;
        TSpeechParams Params;
        quint64 Generation;
    };
    void Worker();
    void JobDone(quint64 Generation, quint64 Samples);
    void CheckOutputDrained();
    void WordHeard(quint64 Generation, int Offset, int Length);

    TSpeechVoice FVoice;
    bool FValid = false;
    int FSpeed = kSpeechSpeedNormal;
    int FPitch = kSpeechPitchNormal;
    std::atomic<int> FVolume { 65535 };
    std::atomic<double> FPace { 0.0 };
    ITTSNotifySink* FSink = nullptr;
    quint32 FNextKey = 1;
    bool FBusy = false;
    int FPending = 0;

    QString FWavPath;
    std::unique_ptr<TWavWriter> FWavFile;
    mutable std::mutex FWavLock;
    QAudioSink* FAudio = nullptr;
    std::shared_ptr<TAudioBuffer> FBuffer;

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FQueue;
    std::atomic<quint64> FGeneration { 1 };
    bool FQuit = false;
    std::thread FThread;
};
