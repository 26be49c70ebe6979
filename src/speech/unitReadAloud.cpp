/*
 * Reads the open book aloud, paragraph by paragraph, and runs the controls that pick a voice and
 * set its speed, pitch and volume. SelectEngine refills the voice list, builds the engine for the
 * voice shown and fits the sliders to the ranges that engine accepts. The reading loop in
 * actStartVoiceExecute hands over one paragraph, then processes events until AudioStop reports the
 * end of speech, so button clicks and engine notices arrive nested inside it. The enabled states
 * of the Start and Stop actions are the shared reading state: enabling Start is what makes the
 * loop leave. Slider moves are stored per voice, apart from the volume, which is one setting for
 * all voices.
 */
#include "speech/unitReadAloud.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "persist/unitBookObject.h"
#include "speech/unitSpokenText.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Hands the widget back, so that it can be created, named and placed in one expression.
template <class T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

QSlider* MakeSlider(QWidget* Parent, const char* Name)
{
    auto* slider = Named(new QSlider(Qt::Horizontal, Parent), Name);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// How fast a WAV file is written when it stands for the sound device: VELMORA_SPEECH_PACE times
// real time, 1 unless set; 0 writes as fast as the engine can.
double ListenerPace()
{
    // Unset or non-numeric text leaves ok false and gives 1.0; "2.5" gives 2.5 and "-2" is raised
    // to 0.
    bool ok = false;
    const double pace = qEnvironmentVariable("VELMORA_SPEECH_PACE").toDouble(&ok);
    return ok ? std::max(0.0, pace) : 1.0;
}

int ParagraphCountOf(TBookObject& Book)
{
    // A book without this section counts as having no paragraphs, so the reading loop does not run
    // for it.
    const TOptionsList* lines = Book.Info.FindSection("Paragraph First Line");
    return lines ? lines->Count() : 0;
}

} // namespace

// Keeps the number of tick marks small as the range grows: 299 gives steps of 10, 300 gives 100,
// and the full 65535 gives 5000, about 13 steps.
int VolumeTickFrequency(int Range)
{
    if (Range < 300)
        return 10;
    if (Range < 1000)
        return 100;
    if (Range < 10000)
        return 1000;
    return 5000;
}

int VoiceTickFrequency(int Range) { return Range < 300 ? 10 : 25; }

// The sign is dropped before the range test. With a range of 80 to 450 and Current 175, a stored
// -200 gives 200, while -1 and 500 both give 175.
int StoredOrCurrent(int Stored, int Min, int Max, int Current)
{
    const int magnitude = std::abs(Stored);
    return magnitude >= Min && magnitude <= Max ? magnitude : Current;
}

TReadAloud::TReadAloud(QWidget* VoiceTab, QAction* StartVoice, QAction* StopVoice,
    QToolButton* Voice, TReadAloudHost Host, QObject* Parent)
    : QObject(Parent)
    , FHost(std::move(Host))
    , actStartVoice(StartVoice)
    , actStopVoice(StopVoice)
    , btVoice(Voice)
{
    auto* grid = new QGridLayout;
    cmbEngines = Named(new QComboBox(VoiceTab), "cmbEngines");
    cmbEngines->setMinimumContentsLength(24);
    trVoiceTemp = MakeSlider(VoiceTab, "trVoiceTemp");
    trVoicePitch = MakeSlider(VoiceTab, "trVoicePitch");
    trVoiceVolume = MakeSlider(VoiceTab, "trVoiceVolume");
    trVoiceVolume->setRange(0, 65535);
    trVoiceVolume->setValue(65535);
    btnVoiceApply = Named(new QPushButton(QStringLiteral("Apply"), VoiceTab), "btnVoiceApply");
    btnVoiceApply->setToolTip(QStringLiteral("Apply Settings"));
    btnVoiceReset = Named(new QPushButton(QStringLiteral("Reset"), VoiceTab), "btnVoiceReset");
    btnVoiceReset->setToolTip(QStringLiteral("Reset to factory defaults"));
    btSpeak = Named(new QPushButton(QStringLiteral("Read Aloud"), VoiceTab), "btSpeak");
    btDownloadVoice
        = Named(new QPushButton(QStringLiteral("Download Voices"), VoiceTab), "btDownloadVoice");
    grid->addWidget(
        Named(new QLabel(QStringLiteral("Select Voice"), VoiceTab), "lbSelectVoice"), 0, 0);
    grid->addWidget(cmbEngines, 0, 1, 1, 2);
    grid->addWidget(Named(new QLabel(QStringLiteral("Temp"), VoiceTab), "lbVoiceTemp"), 1, 0);
    grid->addWidget(trVoiceTemp, 1, 1, 1, 2);
    grid->addWidget(Named(new QLabel(QStringLiteral("Pitch"), VoiceTab), "lbVoicePitch"), 2, 0);
    grid->addWidget(trVoicePitch, 2, 1, 1, 2);
    grid->addWidget(Named(new QLabel(QStringLiteral("Volume"), VoiceTab), "lbVoiceVolume"), 3, 0);
    grid->addWidget(trVoiceVolume, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : { btnVoiceApply, btnVoiceReset, btSpeak, btDownloadVoice })
        buttons->addWidget(button);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 0, 1, 3);
    if (auto* column = qobject_cast<QVBoxLayout*>(VoiceTab->layout()))
        column->insertLayout(0, grid);

    // Start stays disabled until SelectEngine has a working engine, and the disabled Stop makes
    // Reading() false from the outset.
    actStartVoice->setEnabled(false);
    actStopVoice->setEnabled(false);
    // Without voices the button opens the voice wizard.
    btVoice->setEnabled(true);
    connect(actStartVoice, &QAction::triggered, this, &TReadAloud::actStartVoiceExecute);
    connect(actStopVoice, &QAction::triggered, this, &TReadAloud::actStopVoiceExecute);
    connect(btVoice, &QToolButton::clicked, this, &TReadAloud::btVoiceClick);
    connect(btSpeak, &QPushButton::clicked, this, &TReadAloud::btVoiceClick);
    connect(btnVoiceApply, &QPushButton::clicked, this, &TReadAloud::btnVoiceApplyClick);
    connect(btnVoiceReset, &QPushButton::clicked, this, &TReadAloud::btnVoiceResetClick);
    connect(btDownloadVoice, &QPushButton::clicked, this, &TReadAloud::btDownloadVoiceClick);
    connect(trVoiceTemp, &QSlider::valueChanged, this, &TReadAloud::trVoiceTempChange);
    connect(trVoicePitch, &QSlider::valueChanged, this, &TReadAloud::trVoicePitchChange);
    // Connected only after the slider got its first range and value above: the handler writes
    // "Voice Volume", so an earlier connection would overwrite the stored volume with 65535.
    connect(trVoiceVolume, &QSlider::valueChanged, this, &TReadAloud::trVoiceVolumeChange);
    // The signal also fires when code changes the selection, so the host can hold the handler back
    // through ChangeEvents; without that hook each change is acted on.
    connect(cmbEngines, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!FHost.ChangeEvents || FHost.ChangeEvents())
            cmbEnginesChange();
    });
}

TReadAloud::~TReadAloud()
{
    // Set first so that a reading loop still waiting leaves. The engine was given this object as
    // its sink, so it is destroyed while the other members still exist.
    FShuttingDown = true;
    FEngine.reset();
}

// Both paths are used when SelectEngine builds the enumerator and the engine, so a change takes
// effect at the next selection.
void TReadAloud::SetFolders(const QString& OwnVoiceFolder, const QString& WavPath)
{
    FOwnFolder = OwnVoiceFolder;
    FWavPath = WavPath;
}

void TReadAloud::Log(const char* Text)
{
    if (FHost.AddVoiceLog)
        FHost.AddVoiceLog(TranslateText(Text));
}

// SelectEngine sets this to null when the list shows no voice, so callers test the result before
// using it.
TOptionsList* TReadAloud::VoiceSettings() const { return CurrentVoiceSet; }

bool TReadAloud::Reading() const { return actStopVoice->isEnabled(); }

// Refills the voice list. The result only tells whether the synthesizer is available; it is true
// even with an empty list, and FReady tells whether there is a voice to use.
bool TReadAloud::InitSpeech()
{
    FReady = false;
    FSystemPresent = false;
    FEnumerator.reset();
    // Clearing and filling the list changes its current index, which would otherwise run
    // cmbEnginesChange and so SelectEngine again from inside itself. The earlier blocking state is
    // put back afterwards, so a caller's own block survives.
    const bool events = cmbEngines->blockSignals(true);
    cmbEngines->clear();
    if (!EspeakAvailable()) {
        cmbEngines->blockSignals(events);
        return false;
    }
    FEnumerator = std::make_unique<TSpeechEnumerator>(FOwnFolder.toStdString());
    FSystemPresent = true;
    FEnumerator->Reset();
    TSpeechVoice voice;
    while (FEnumerator->Next(voice) == 1)
        cmbEngines->addItem(QString::fromStdString(voice.Name));
    cmbEngines->setCurrentIndex(DefaultVoiceIndex());
    cmbEngines->blockSignals(events);
    FSinkCreated = true;
    Log("Create Engine NotifySink Success");
    FReady = cmbEngines->count() > 0;
    return true;
}

// The name is stored before SelectEngine because InitSpeech empties the list and picks the entry
// again from "Voice Name"; in the other order the new choice would be lost.
void TReadAloud::cmbEnginesChange()
{
    if (!cmbEngines->currentText().isEmpty())
        Options->SetValue("Voice Name", cmbEngines->currentText().toStdString());
    SelectEngine();
}

void TReadAloud::SelectEngine()
{
    // Stop runs while the old engine still exists, so its audio is reset, and Start becomes
    // enabled, which ends a reading loop further up the call stack.
    if (Reading())
        actStopVoice->trigger();
    FEngine.reset();
    if (!InitSpeech())
        return;
    // The voice shown, chosen or not: its sliders and Apply must work on the voice heard.
    const std::string voiceName = cmbEngines->currentText().toStdString();
    CurrentVoiceSet = voiceName.empty() ? nullptr : VoiceSets->Section(voiceName);
    const int position = cmbEngines->currentIndex();
    if (position < 0)
        return;
    // The list was filled in the enumerator's order, so the voice at index 2 is the one returned
    // by the third call to Next. Each return from here up to a valid engine leaves FEngine empty.
    FEnumerator->Reset();
    TSpeechVoice voice;
    for (int i = 0; i <= position; ++i)
        if (FEnumerator->Next(voice) != 1)
            return;
    FEngine = std::make_unique<TSpeechEngine>(voice, FWavPath);
    if (!FEngine->IsValid()) {
        FEngine.reset();
        Log("Engine Select Failed");
        return;
    }
    Log("Engine Select Success");
    // Without a sound device the page would otherwise race through the book ahead of anyone
    // listening to the file.
    if (!FEngine->WavPath().isEmpty())
        FEngine->SetPace(ListenerPace());

    int volume = 65535;
    const int storedVolume = Options->GetInt("Voice Volume");
    volume = StoredOrCurrent(storedVolume, 0, 65535, volume);
    // The speed and pitch ranges, read back from the engine's clamping.
    const int speed = FEngine->SpeedGet();
    // Asking for the extremes leaves the engine at its own limits, which are then read back. The
    // speed it started with is put back afterwards and kept as the value Reset returns to; the
    // pitch goes the same way.
    FEngine->SpeedSet(0xFFFF);
    const int maxSpeed = FEngine->SpeedGet();
    FEngine->SpeedSet(0);
    const int minSpeed = FEngine->SpeedGet();
    FEngine->SpeedSet(speed);
    FFactorySpeed = speed;
    const int pitch = FEngine->PitchGet();
    FEngine->PitchSet(65535);
    const int maxPitch = FEngine->PitchGet();
    FEngine->PitchSet(0);
    const int minPitch = FEngine->PitchGet();
    FEngine->PitchSet(pitch);
    FFactoryPitch = pitch;

    // Without the blocks, setting ranges and values would run the change handlers and store these
    // figures as if the user had chosen them. As the handlers stay silent to the end of the
    // method, the tooltips and the engine's volume are set here directly.
    QSignalBlocker blockVolume(trVoiceVolume), blockTemp(trVoiceTemp), blockPitch(trVoicePitch);
    trVoiceVolume->setRange(0, 65535);
    trVoiceVolume->setValue(volume);
    trVoiceVolume->setTickInterval(VolumeTickFrequency(65535));
    trVoiceVolume->setPageStep(VolumeTickFrequency(65535));
    trVoiceVolume->setToolTip(QString::number(volume));
    FEngine->SetVolume(volume);
    const TOptionsList* set = VoiceSettings();
    trVoiceTemp->setRange(minSpeed, maxSpeed);
    trVoiceTemp->setValue(
        StoredOrCurrent(set ? set->GetInt("Temp") : -1, minSpeed, maxSpeed, speed));
    trVoiceTemp->setTickInterval(VoiceTickFrequency(maxSpeed - minSpeed));
    trVoiceTemp->setPageStep(VoiceTickFrequency(maxSpeed - minSpeed));
    trVoiceTemp->setToolTip(QString::number(trVoiceTemp->value()));
    // The pitch must lie in the range as stored.
    const int storedPitch = set ? set->GetInt("Pitch") : -1;
    trVoicePitch->setRange(minPitch, maxPitch);
    trVoicePitch->setValue(
        storedPitch >= minPitch && storedPitch <= maxPitch ? storedPitch : pitch);
    trVoicePitch->setTickInterval(VoiceTickFrequency(maxPitch - minPitch));
    trVoicePitch->setPageStep(VoiceTickFrequency(maxPitch - minPitch));
    trVoicePitch->setToolTip(QString::number(trVoicePitch->value()));
    actStartVoice->setEnabled(!Reading());
}

// Gives -1 when InitSpeech has made no enumerator. The stored voice name and the two language
// settings go into the choice, not the entry currently shown.
int TReadAloud::DefaultVoiceIndex() const
{
    // The enumerator's voices, in the list's order, know their languages and which are ours.
    if (!FEnumerator)
        return -1;
    return SelectDefaultVoiceIndex(FEnumerator->Voices(), Options->GetValue("Voice Name"),
        Options->GetValue("Current Language"), Options->GetValue("System Language"));
}

void TReadAloud::SelectDefaultVoice()
{
    const int index = DefaultVoiceIndex();
    if (index < 0 || index >= cmbEngines->count())
        return;
    // Only the entry shown changes: with the signal blocked, "Voice Name" is not rewritten and the
    // engine is not rebuilt.
    QSignalBlocker block(cmbEngines);
    cmbEngines->setCurrentIndex(index);
}

// Makes this object the engine's sink. On failure the engine is dropped, so FEngine is empty after
// a false result.
bool TReadAloud::RegisterSink()
{
    if (FEngine && FEngine->Register(this, FSinkKey)) {
        Log("Register Engine NotifySink Success");
        return true;
    }
    Log("Register Engine NotifySink Failed");
    FEngine.reset();
    return false;
}

void TReadAloud::ApplyVoiceSettings()
{
    TOptionsList* set = VoiceSettings();
    if (!set || !FEngine)
        return;
    // A voice never set up has no "Temp" or "Pitch" (they read as -1, which the engine would
    // clamp to its slowest speed and lowest pitch): it keeps what its sliders show, the engine's
    // own values.
    const int temp = StoredOrCurrent(
        set->GetInt("Temp"), trVoiceTemp->minimum(), trVoiceTemp->maximum(), trVoiceTemp->value());
    // The control tag is sent only if the direct call reports failure; for a speed of 200 it reads
    // \Spd=200\. The pitch below is handled alike.
    const bool tempOk
        = FEngine->SpeedSet(temp) || FEngine->Inject(QStringLiteral("\\Spd=%1\\").arg(temp));
    Log(tempOk ? "Inject Temp Success" : "Inject Temp Failed");
    const int storedPitch = set->GetInt("Pitch");
    // Unlike the speed, the pitch keeps its sign in the test: with a range of 0 to 99, a stored
    // -50 is rejected and the slider's value is used.
    const int pitch = storedPitch >= trVoicePitch->minimum() && storedPitch <= trVoicePitch->maximum()
        ? storedPitch
        : trVoicePitch->value();
    const bool pitchOk
        = FEngine->PitchSet(pitch) || FEngine->Inject(QStringLiteral("\\Pit=%1\\").arg(pitch));
    Log(pitchOk ? "Inject Pitch Success" : "Inject Pitch Failed");
}

void TReadAloud::SetReadingLook(bool On)
{
    // More than looks: the reading loop goes on only while Start is disabled, and Reading() is
    // true while Stop is enabled.
    actStartVoice->setEnabled(!On);
    actStopVoice->setEnabled(On);
    btSpeak->setText(TranslateText(On ? "Stop Reading" : "Read Aloud"));
    // A button that is not checkable ignores setChecked, so this comes first.
    btVoice->setCheckable(true);
    btVoice->setChecked(On);
}

// Processes events until AudioStop clears FSpeaking. With StopOnSettingsChange it also returns
// once Apply was pressed or Start became enabled; without it only the end of speech or shutdown
// ends the wait. Handlers run inside this call, so callers must check the book and the engine
// again afterwards.
void TReadAloud::WaitWhileSpeaking(bool StopOnSettingsChange)
{
    while (FSpeaking && (!StopOnSettingsChange || !FSettingsChanged)
        && (!StopOnSettingsChange || !actStartVoice->isEnabled()) && !FShuttingDown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Returns only when the reading is over. FInLoop turns away a second start that arrives from the
// events processed inside the loop.
void TReadAloud::actStartVoiceExecute()
{
    TBookObject* book = FHost.Book ? FHost.Book() : nullptr;
    if (!book || !FEngine || FInLoop || (FHost.DocumentReady && !FHost.DocumentReady())
        || (FHost.AutoScrolling && FHost.AutoScrolling()))
        return;
    if (FHost.HidePageTrail)
        FHost.HidePageTrail();
    Log("Reading started");
    if (!RegisterSink())
        return;
    Log(FEngine->Inject(QStringLiteral("\\ctx=\"Document\"\\")) ? "Inject Context Success"
                                                                : "Inject Context Failed");
    ApplyVoiceSettings();
    SetReadingLook(true);

    FInLoop = true;
    int p = std::max(1, book->CurrentState()->GetInt("Current Paragraph"));
    // Everything is tested anew for each paragraph, since events handled during the wait may have
    // stopped the reading, dropped the engine or changed the book.
    while (!actStartVoice->isEnabled() && FEngine && FHost.Book && FHost.Book() == book
        && p <= ParagraphCountOf(*book) && !FShuttingDown) {
        if (!FEngine->AudioReset())
            break;
        FHost.AddVoiceLog(TranslateText("Scrolling to paragraph #") + QString::number(p));
        if (p > 1 && book->IsContentsLine(p)) {
            if (FHost.ShowParagraphPage)
                FHost.ShowParagraphPage(p);
            if (FHost.Book() != book || FShuttingDown)
                break;
            // The loop needs Start disabled to go on, so the reading state is set again after the
            // host has shown another page.
            SetReadingLook(true);
        } else if (FHost.ScrollToParagraph) {
            FHost.ScrollToParagraph(p);
        }
        if (FHost.MarkParagraph)
            FHost.MarkParagraph(p);
        // Spoken as the page shows it, so that the words heard can be found on the page.
        const TSpokenText spoken
            = MakeSpokenText(book->GetParagraphText(p, false), book->ParagraphCodePage());
        FHost.AddVoiceLog(TranslateText("Rendering paragraph #") + QString::number(p));
        // WordPosition uses these three to turn the engine's offsets into places on the page, so
        // they are filled before the text is handed over.
        FSpokenText = spoken.Text;
        FSpokenPageStart = spoken.PageStart;
        FSpokenParagraph = p;
        if (!FEngine || !FEngine->TextData(QString::fromStdU16String(spoken.Text)))
            break;
        FSpeaking = true;
        WaitWhileSpeaking(true);
        FSpokenParagraph = 0;
        FHost.AddVoiceLog(TranslateText("Paragraph #") + QString::number(p) + QLatin1Char(' ')
            + TranslateText("finished"));
        // Apply was pressed during the paragraph: the speech is cut, its end awaited and the new
        // settings applied. As p is not advanced, paragraph 7 is then spoken again from its start
        // with the new voice settings.
        if (FSettingsChanged && FEngine) {
            if (!FEngine->AudioReset())
                break;
            WaitWhileSpeaking(false);
            ApplyVoiceSettings();
            FSettingsChanged = false;
        } else {
            ++p;
        }
    }
    FInLoop = false;
    FSpokenParagraph = 0;
    FSettingsChanged = false;
    // Paragraphs count from 1, so 0 names none of them. A different book opened meanwhile is left
    // alone.
    if (FHost.MarkParagraph && FHost.Book && FHost.Book() == book)
        FHost.MarkParagraph(0);
    // The end of the book ends the reading as Stop does.
    if (!actStartVoice->isEnabled() && FHost.Book && FHost.Book() == book
        && p > ParagraphCountOf(*book))
        actStopVoiceExecute();
}

void TReadAloud::actStopVoiceExecute()
{
    if (FEngine)
        FEngine->AudioReset();
    // Enabling Start is the signal that ends the reading loop; this method does not wait for the
    // loop to leave.
    actStartVoice->setEnabled(FEngine != nullptr);
    btSpeak->setText(TranslateText("Read Aloud"));
    actStopVoice->setEnabled(false);
    btVoice->setChecked(false);
}

void TReadAloud::btVoiceClick()
{
    // With no voice ready the click opens the wizard first, and if that yields a voice the same
    // click goes on to start reading.
    if (!FReady) {
        btDownloadVoiceClick();
        if (!FReady)
            return;
    }
    if (actStopVoice->isEnabled())
        actStopVoice->trigger();
    else if (actStartVoice->isEnabled())
        actStartVoice->trigger();
}

void TReadAloud::btnVoiceApplyClick()
{
    // During a paragraph only the flag is set; the loop cuts the speech and applies the settings
    // itself. At other times they go to the engine at once.
    if (FSpeaking && FInLoop) {
        FSettingsChanged = true;
        return;
    }
    ApplyVoiceSettings();
}

void TReadAloud::btnVoiceResetClick()
{
    // Moving the sliders runs their change handlers, which store the factory values; Apply then
    // reads them from the stored settings, so it must come last.
    trVoiceTemp->setValue(FFactorySpeed);
    trVoicePitch->setValue(FFactoryPitch);
    btnVoiceApply->click();
}

// Only stores the value for the current voice; the engine gets it when ApplyVoiceSettings runs.
void TReadAloud::trVoiceTempChange()
{
    if (TOptionsList* set = VoiceSettings()) {
        set->SetInt("Temp", trVoiceTemp->value());
        trVoiceTemp->setToolTip(QString::number(set->GetInt("Temp")));
    }
}

void TReadAloud::trVoicePitchChange()
{
    if (TOptionsList* set = VoiceSettings()) {
        set->SetInt("Pitch", trVoicePitch->value());
        trVoicePitch->setToolTip(QString::number(set->GetInt("Pitch")));
    }
}

void TReadAloud::trVoiceVolumeChange()
{
    // The mask keeps 16 bits, which leaves each value of the slider's range of 0 to 65535 as it
    // is. The volume reaches the engine at once, without Apply.
    const int volume = trVoiceVolume->value() & 0xFFFF;
    Options->SetInt("Voice Volume", volume);
    trVoiceVolume->setToolTip(QString::number(volume));
    if (FEngine)
        FEngine->SetVolume(volume);
}

void TReadAloud::btDownloadVoiceClick()
{
    // A voice chosen stays chosen; a default one may give way to a new voice of ours.
    if (FHost.RunVoiceWizard && FHost.RunVoiceWizard())
        SelectEngine();
    if (FReady && FEngine) {
        actStartVoice->setEnabled(!Reading());
        btSpeak->setText(TranslateText(Reading() ? "Stop Reading" : "Read Aloud"));
        Log("Sound engine initialized");
    } else {
        Log("Error: Sound engine not found");
        FHost.AddVoiceLog(
            QStringLiteral("       ") + TranslateText("Click the \"Download Voices\" button"));
        FHost.AddVoiceLog(QStringLiteral("       ") + TranslateText("for the instructions"));
    }
}

void TReadAloud::Shutdown()
{
    // Set before the audio is reset, so that a waiting loop finds it and leaves. The engine itself
    // is kept until the destructor.
    FShuttingDown = true;
    if (FEngine)
        FEngine->AudioReset();
}

// Ends the wait in WaitWhileSpeaking; the argument is not looked at.
void TReadAloud::AudioStop(quint64) { FSpeaking = false; }

void TReadAloud::WordPosition(quint64, int Offset, int Length)
{
    // Captions are spoken outside the loop, so their words are not marked; nor are words reported
    // after a paragraph has ended.
    if (!FInLoop || !FSpeaking || FSpokenParagraph <= 0 || !FHost.MarkWord)
        return;
    const TWordSpan word = SpokenWordSpan(FSpokenText, Offset, Length);
    // Page offsets start at FSpokenPageStart: with 5 there, a word at 12 in the spoken text is at
    // 7 on the page, and one at 3 gives -2 and is skipped. The word itself is still cut from the
    // spoken text at the unshifted offset.
    const int start = word.Start - FSpokenPageStart;
    if (word.Length <= 0 || start < 0)
        return;
    FHost.MarkWord(FSpokenParagraph, start, word.Length,
        QString::fromStdU16String(FSpokenText.substr(static_cast<size_t>(word.Start),
            static_cast<size_t>(word.Length))));
}

// Speaks one text and returns without waiting for its end. A new caption cuts off the one before,
// and an empty one just silences the engine.
void TReadAloud::SpeakCaption(const QString& Text)
{
    if (!FReady || !FEngine)
        return;
    if (Text.isEmpty()) {
        FEngine->AudioReset();
        return;
    }
    FEngine->AudioReset();
    if (!RegisterSink())
        return;
    Log(FEngine->Inject(QStringLiteral("\\ctx=\"Document\"\\")) ? "Inject Context Success"
                                                                : "Inject Context Failed");
    ApplyVoiceSettings();
    if (!FEngine->AudioReset())
        return;
    FEngine->TextData(Text);
}
