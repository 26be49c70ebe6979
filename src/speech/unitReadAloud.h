// unitReadAloud: reading the book aloud from the reader window -- the "Voice" tab's controls, the
// voice chosen and its speed and pitch kept per voice in the voice sets, the reading loop that
// shows each paragraph and speaks it, stopping, and the voice log. The window hands in what the
// loop needs of it (the book, showing and scrolling, the log) as a host of small calls.
#pragma once

#include "platform/unitSpeech.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;
class TBookObject;
class TOptionsList;

// The tick frequency of the volume slider for a range: 10 below 300, 100 below 1000, 1000 below
// 10000, else 5000.
int VolumeTickFrequency(int Range);
// The speed and pitch sliders: 10 below 300, else 25.
int VoiceTickFrequency(int Range);
// Stored, when its absolute value lies in Min..Max, else Current.
int StoredOrCurrent(int Stored, int Min, int Max, int Current);

struct TReadAloudHost {
    std::function<TBookObject*()> Book;
    // A page is shown and loaded in the browser.
    std::function<bool()> DocumentReady;
    std::function<bool()> AutoScrolling;
    std::function<bool()> ChangeEvents;
    std::function<void()> HidePageTrail;
    // ShowPage by paragraph without the trail.
    std::function<void(int Paragraph)> ShowParagraphPage;
    std::function<void(int Paragraph)> ScrollToParagraph;
    // Marks the paragraph spoken on the page; 0 takes the mark away, and every mark of a word.
    std::function<void(int Paragraph)> MarkParagraph;
    // Marks the word heard (Start, Length in UTF-16 units of the text of the paragraph's element,
    // Word that text) in place of the one before. May be empty.
    std::function<void(int Paragraph, int Start, int Length, const QString& Word)> MarkWord;
    std::function<void(const QString& Text)> AddVoiceLog;
    // The voice wizard; true when it installed something. May be empty.
    std::function<bool()> RunVoiceWizard;
};

class TReadAloud : public QObject, public ITTSNotifySink {
    Q_OBJECT
public:
    // Builds the controls into VoiceTab (which holds the log memo at the bottom) and takes over
    // the actions and the frame's button.
    TReadAloud(QWidget* VoiceTab, QAction* StartVoice, QAction* StopVoice, QToolButton* Voice,
        TReadAloudHost Host, QObject* Parent = nullptr);
    ~TReadAloud() override;

    // The voice wizard of the "Download Voices" button, handed in once the program has made it.
    void SetVoiceWizard(std::function<bool()> Run) { FHost.RunVoiceWizard = std::move(Run); }
    // The voice folder of our own voices and the WAV file used without a sound device.
    void SetFolders(const QString& OwnVoiceFolder, const QString& WavPath);

    bool InitSpeech();
    void cmbEnginesChange();
    void SelectDefaultVoice();
    void actStartVoiceExecute();
    void actStopVoiceExecute();
    void btVoiceClick();
    void btnVoiceApplyClick();
    void btnVoiceResetClick();
    void trVoiceTempChange();
    void trVoicePitchChange();
    void trVoiceVolumeChange();
    void btDownloadVoiceClick();
    // At exit: the loop ends after its current wait.
    void Shutdown();

    bool SpeechSystemPresent() const { return FSystemPresent; }
    bool SpeechReady() const { return FReady; }
    bool Speaking() const { return FSpeaking; }
    bool Reading() const;
    TSpeechEngine* Engine() const { return FEngine.get(); }
    // The voice settings of the chosen voice, or nullptr.
    TOptionsList* VoiceSettings() const;
    // The start sequence of speaking (reset, sink, context tag, settings, reset), then Text; the
    // library manager speaks a book's title so. Quietly nothing on any failure.
    void SpeakCaption(const QString& Text);

    QComboBox* cmbEngines = nullptr;
    QSlider* trVoiceTemp = nullptr;
    QSlider* trVoicePitch = nullptr;
    QSlider* trVoiceVolume = nullptr;
    QPushButton* btnVoiceApply = nullptr;
    QPushButton* btnVoiceReset = nullptr;
    QPushButton* btSpeak = nullptr;
    QPushButton* btDownloadVoice = nullptr;

    void AudioStop(quint64 TimeStamp) override;
    void WordPosition(quint64 TimeStamp, int Offset, int Length) override;

private:
    // Lists the voices again and binds the engine to the one shown, "Voice Name" left as it is.
    void SelectEngine();
    void ApplyVoiceSettings();
    bool RegisterSink();
    void SetReadingLook(bool Reading);
    void Log(const char* Text);
    void WaitWhileSpeaking(bool StopOnSettingsChange);
    // The "Voice Name" voice, else the voice of the interface language; -1 without voices.
    int DefaultVoiceIndex() const;

    TReadAloudHost FHost;
    QAction* actStartVoice;
    QAction* actStopVoice;
    QToolButton* btVoice;
    QString FOwnFolder;
    QString FWavPath;
    std::unique_ptr<TSpeechEnumerator> FEnumerator;
    std::unique_ptr<TSpeechEngine> FEngine;
    bool FSinkCreated = false;
    bool FSystemPresent = false;
    bool FReady = false;
    bool FSpeaking = false;
    bool FSettingsChanged = false;
    bool FShuttingDown = false;
    bool FInLoop = false;
    quint32 FSinkKey = 0;
    // The paragraph being spoken (0: none) and its text as the engine has it.
    int FSpokenParagraph = 0;
    std::u16string FSpokenText;
    int FSpokenPageStart = 0;
    int FFactorySpeed = kSpeechSpeedNormal;
    int FFactoryPitch = kSpeechPitchNormal;
};
