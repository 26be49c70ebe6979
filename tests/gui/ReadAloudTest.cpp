// Reading aloud in the reader window on espeak-ng, into a WAV file: paragraph after paragraph from
// the saved one into the next chapter's page, the voice log, Apply during speech repeating the
// paragraph with the new speed, any navigation stopping the reading, the sliders stored per voice,
// F2, and the word heard marked on the page in English and in a Windows-1251 book.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitMain.h"
#include "reader/unitOptionsPanel.h"
#include "speech/unitReadAloud.h"
#include "text/unitImportFromArc.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Each test opens its own window through Start and then triggers actStartVoice, which comes back
// only when reading is over, because the reading loop runs inside the action. Whatever has to
// happen during speech is therefore queued beforehand with WhileReading, and the checks after the
// trigger look at a finished log. The books, the library and the options are shared by all tests,
// so a test that changes "Voice Name" puts it back, while cleanup removes the timers and the
// window after each one.
class TReadAloudTest : public QObject {
    Q_OBJECT

private:
    // Holds the text files written for import, the settings folder and the WAV file, so nothing
    // outlives the run.
    QTemporaryDir FData;
    std::string FBookId;
    std::string FPlayId;
    std::string FWordsId;
    std::string FSlovaId;
    // A finished step deletes its own timer, and the QPointer then reads null. A raw pointer would
    // make cleanup delete it a second time.
    std::vector<QPointer<QTimer>> FStepTimers;
    std::unique_ptr<TfrmMain> FForm;

    // Finds an action by its object name. An unknown name gives null, and the callers use the
    // result directly, so the names here must match those set in the window.
    QAction* Action(const char* Name) const
    {
        return FForm->findChild<QAction*>(QLatin1String(Name));
    }
    // The log as plain text with "\n" between its lines, which lets a test demand that certain
    // messages stand next to each other by searching for them as one string.
    QString Log() const { return FForm->panOptions->memoVoice->toPlainText(); }
    TReadAloud* Speech() const { return FForm->ReadAloud(); }

    // Writes the reading position into the book's saved state first and builds the window after
    // that, so the window opens at Paragraph. Without a BookId the book is FBookId.
    void Start(int Paragraph, const std::string& BookId = {})
    {
        const std::string id = BookId.empty() ? FBookId : BookId;
        Options->SetValue("SelectedBook", id);
        TOptionsList* state = Library->FindBookById(id)->CurrentState();
        // Cleared so that no page saved by an earlier test stands beside the paragraph chosen
        // here.
        state->SetValue("Current Page", "");
        state->SetInt("Current Paragraph", Paragraph);
        QVERIFY(Library->FindBookById(id)->SaveInfo());
        FForm = std::make_unique<TfrmMain>();
        FForm->SetMessageSink([](const QString&) {});
        // Set up before show(), or a signal sent while the window is being shown would be missed.
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1000, 700);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        // The count is looked at first because wait() reacts only to a new signal: if FormShown
        // has already come, waiting would last the full 30 seconds and fail.
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QVERIFY(FForm->Book());
        QVERIFY(Speech()->Engine());
    }

    // Runs Step every 10 ms while the reading loop runs, until it answers true. Step refers to the
    // test's locals, so it never runs again once done, never inside itself (it may wait on the
    // page), and its timer goes before the window does: closing the window waits on the page too.
    void WhileReading(const std::function<bool()>& Step)
    {
        // The timer is also the context object of the connection below, so deleting it ends the
        // connection and no further tick can reach Step.
        auto* timer = new QTimer(FForm.get());
        // Step may wait on the page, and that wait lets the timer fire again; the flag turns such
        // ticks away. It is shared because the lambda holds its captures as constants and could
        // not change a plain bool.
        auto running = std::make_shared<bool>(false);
        connect(timer, &QTimer::timeout, timer, [timer, Step, running] {
            if (*running)
                return;
            *running = true;
            const bool done = Step();
            *running = false;
            if (done) {
                // Stopped at once, but deleted only when control is back in the event loop:
                // deleting here would destroy the lambda while it is still running.
                timer->stop();
                timer->deleteLater();
            }
        });
        FStepTimers.push_back(timer);
        timer->start(10);
    }

    // A script without a result gives an invalid QVariant, which converts to an empty string, 0 or
    // false. A polling step can then simply try again on its next tick.
    QVariant Page(const QString& Script) const
    {
        const auto value = FForm->Display->Evaluate(Script);
        return value ? *value : QVariant();
    }

    // The words of a text as a reader counts them: letters and digits, apostrophes inside.
    static QStringList WordsOf(const QString& Text)
    {
        // An apostrophe counts only between letters or digits: "dog's kennel" gives "dog's" and
        // "kennel", and "one < two," gives "one" and "two". Both the straight and the curly
        // apostrophe are accepted.
        static const QRegularExpression word(
            QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*"));
        QStringList words;
        for (auto match = word.globalMatch(Text); match.hasNext();)
            words << match.next().captured();
        return words;
    }

    // The bytes reach the file unchanged, so a text can be given in any encoding. A failed import
    // returns an empty identifier, which the callers check for.
    std::string ImportText(const char* Name, const QByteArray& Bytes)
    {
        const QString file = FData.filePath(QLatin1String(Name));
        WriteFile(file, Bytes);
        TBookObject* book = ImportFile(*Library, file.toStdString(), kImportPlainText);
        return book ? book->GeneralInfo()->GetValue("Uniquie Identifier") : std::string();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        qputenv("VELMORA_SPEECH_WAV", FData.filePath("speech.wav").toLocal8Bit());
        // As fast as the engine can, but where a test asks for a listener's pace.
        qputenv("VELMORA_SPEECH_PACE", "0");
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
        // The voice the tests expect unless they choose another one themselves.
        Options->SetValue("Voice Name", "English (Great Britain)");
        const QString text = FData.filePath("tale.txt");
        WriteFile(text,
            "CHAPTER I\r\n\r\n    The first chapter holds one long line of text, long enough to be "
            "read as text.\r\n"
            "\r\n    Its second paragraph follows the first one and is about as long as it is.\r\n"
            "\r\nCHAPTER II\r\n\r\n    The second chapter has its own line of text, long enough to "
            "be text too.\r\n"
            "\r\n    And so the tale ends here, with a last paragraph of a few more words.\r\n");
        TBookObject* book = ImportFile(*Library, text.toStdString(), kImportPlainText);
        QVERIFY(book);
        FBookId = book->GeneralInfo()->GetValue("Uniquie Identifier");
        // Fixes the numbering the tests rely on: paragraphs count from 1 and headings are
        // included. "CHAPTER I" is 1, its two paragraphs are 2 and 3, and "CHAPTER II" is 4.
        QVERIFY(book->IsContentsLine(4));
        TBookObject* play = ImportFile(*Library,
            CorpusFile("gutenberg/pg844-importance-of-being-earnest.txt").toStdString(),
            kImportPlainText);
        QVERIFY(play);
        FPlayId = play->GeneralInfo()->GetValue("Uniquie Identifier");
        // The last paragraphs hold the words to be heard; the "<" reaches the page as "&lt;".
        FWordsId = ImportText("words.txt",
            "CHAPTER I\r\n\r\n    The first chapter holds one long line of text, long enough to "
            "be read as text.\r\n\r\nCHAPTER II\r\n\r\n    The second chapter has its own line of "
            "text, long enough to be text too.\r\n\r\n    The quick brown fox, where one < two, "
            "jumps over the lazy dog's kennel and runs away into the quiet green hills.\r\n");
        QVERIFY(!FWordsId.empty());
        // In Windows-1251: the same shape in Russian, "ё" among the words heard.
        FSlovaId = ImportText("slova.txt",
            "\xC3\xCB\xC0\xC2\xC0 I\r\n\r\n    \xCF\xE5\xF0\xE2\xE0\xFF \xE3\xEB\xE0\xE2\xE0 "
            "\xF1\xEE\xE4\xE5\xF0\xE6\xE8\xF2 \xEE\xE4\xED\xF3 \xE4\xEB\xE8\xED\xED\xF3\xFE "
            "\xF1\xF2\xF0\xEE\xEA\xF3 \xF2\xE5\xEA\xF1\xF2\xE0, \xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7"
            "\xED\xEE \xE4\xEB\xE8\xED\xED\xF3\xFE, \xF7\xF2\xEE\xE1\xFB \xE1\xFB\xF2\xFC "
            "\xF2\xE5\xEA\xF1\xF2\xEE\xEC.\r\n\r\n\xC3\xCB\xC0\xC2\xC0 II\r\n\r\n    "
            "\xC2\xF2\xEE\xF0\xE0\xFF \xE3\xEB\xE0\xE2\xE0 \xE8\xEC\xE5\xE5\xF2 \xF1\xE2\xEE\xFE "
            "\xF1\xF2\xF0\xEE\xEA\xF3 \xF2\xE5\xEA\xF1\xF2\xE0, \xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7"
            "\xED\xEE \xE4\xEB\xE8\xED\xED\xF3\xFE, \xF7\xF2\xEE\xE1\xFB \xF2\xEE\xE6\xE5 "
            "\xE1\xFB\xF2\xFC \xF2\xE5\xEA\xF1\xF2\xEE\xEC.\r\n\r\n    \xD1\xFA\xE5\xF8\xFC "
            "\xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xEC\xFF\xE3\xEA\xE8\xF5 \xF4\xF0\xE0\xED"
            "\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 \xE2\xFB\xEF\xE5\xE9 "
            "\xF7\xE0\xFE, \xE8 \xF1\xEA\xE0\xE7\xEA\xE5 \xE7\xE4\xE5\xF1\xFC \xEA\xEE\xED\xE5"
            "\xF6.\r\n");
        QVERIFY(!FSlovaId.empty());
        // The encoding must have been recognised on import, or the Russian words compared later
        // would be garbled on the page.
        QCOMPARE(Library->FindBookById(FSlovaId)->CurrentState()->GetValue("Encoding"),
            std::string("Windows-1251"));
    }
    // Qt Test calls this after a failed test as well, when a step may still be ticking with
    // references to locals that are gone. Deleting the null pointer of a finished timer does
    // nothing.
    void cleanup()
    {
        for (const QPointer<QTimer>& timer : FStepTimers)
            delete timer.data();
        FStepTimers.clear();
        FForm.reset();
    }
    void cleanupTestCase() { SaveSettings(); }

    void voiceTabAtStart()
    {
        Start(1);
        QComboBox* engines = FForm->findChild<QComboBox*>("cmbEngines");
        QVERIFY(engines->count() > 10);
        QCOMPARE(engines->currentText(), QString("English (Great Britain)"));
        QVERIFY(Log().contains("Engine Select Success"));
        QVERIFY(Log().contains("Sound engine initialized"));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
        QSlider* temp = FForm->findChild<QSlider*>("trVoiceTemp");
        QCOMPARE(temp->minimum(), kSpeechSpeedMin);
        QCOMPARE(temp->maximum(), kSpeechSpeedMax);
        temp->setValue(260);
        // Moving the slider stores the value at once in the section of the voice shown; only the
        // engine waits for Apply.
        QCOMPARE(VoiceSets->Section("English (Great Britain)")->GetInt("Temp"), 260);
        QCOMPARE(temp->toolTip(), QString("260"));
        // Not applied until Apply.
        QVERIFY(Speech()->Engine()->SpeedGet() != 260);
        FForm->findChild<QPushButton*>("btnVoiceApply")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), 260);
        // Reset needs no Apply: the engine and the stored value both return to normal, which also
        // leaves this voice at normal speed for the next tests.
        FForm->findChild<QPushButton*>("btnVoiceReset")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), kSpeechSpeedNormal);
        QCOMPARE(VoiceSets->Section("English (Great Britain)")->GetInt("Temp"), kSpeechSpeedNormal);
    }

    void aVoiceNeverSetUpKeepsTheEnginesSpeedAndPitch()
    {
        // No "Temp" or "Pitch" stored for it: neither the slowest speed nor the lowest pitch.
        Options->SetValue("Voice Name", "English (America)");
        Start(1);
        // Put back as soon as the window is up. The window keeps the voice it was opened with, as
        // the check below shows.
        Options->SetValue("Voice Name", "English (Great Britain)");
        QCOMPARE(FForm->findChild<QComboBox*>("cmbEngines")->currentText(),
            QString("English (America)"));
        // -1 stands for "nothing stored" and must not reach the engine as a speed.
        QCOMPARE(VoiceSets->Section("English (America)")->GetInt("Temp"), -1);
        FForm->findChild<QPushButton*>("btnVoiceApply")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), kSpeechSpeedNormal);
        QCOMPARE(Speech()->Engine()->PitchGet(), kSpeechPitchNormal);
        // Matched as one string, so the two messages must be neighbours, speed before pitch.
        QVERIFY(Log().contains("Inject Temp Success\nInject Pitch Success"));
    }

    void theDefaultVoiceIsHeardAndSetUp_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::newRow("English") << QString("English") << QString("en");
        QTest::newRow("Russian") << QString("Russian") << QString("ru");
    }

    // A voice never chosen: the one shown speaks the interface language, is the one heard, and
    // its sliders and Apply work on it.
    void theDefaultVoiceIsHeardAndSetUp()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        const std::string before = Options->GetValue("Current Language");
        Options->SetValue("Current Language", language.toStdString());
        Options->SetValue("Voice Name", "");
        Start(1);
        // Restored before the first check, because a failing check leaves the test at once and the
        // language would stay changed for the tests that follow.
        Options->SetValue("Current Language", before);
        const QString shown = FForm->findChild<QComboBox*>("cmbEngines")->currentText();
        const TSpeechVoice& heard = Speech()->Engine()->Voice();
        QCOMPARE(QString::fromStdString(heard.Name), shown);
        // Only the beginning is compared, since a voice may carry a region as well: "en-gb" passes
        // for "en".
        QVERIFY2(QString::fromStdString(heard.Language).startsWith(code), heard.Language.c_str());
        // Showing and using a default voice must not store it as the user's choice.
        QVERIFY(Options->GetValue("Voice Name").empty());
        FForm->findChild<QSlider*>("trVoiceTemp")->setValue(260);
        FForm->findChild<QPushButton*>("btnVoiceApply")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), 260);
        Options->SetValue("Voice Name", "English (Great Britain)");
    }

    // Without a sound device the WAV file is written as a listener hears it, so that the page
    // follows the voice instead of racing to the end of the book.
    void theWavFileKeepsToAListenersPace()
    {
        // An empty value counts as no pace given, unlike "0". It is read while the window is being
        // opened, so "0" can return right after Start and the engine still reports 1.0.
        qputenv("VELMORA_SPEECH_PACE", "");
        Start(1);
        qputenv("VELMORA_SPEECH_PACE", "0");
        QVERIFY(!Speech()->Engine()->WavPath().isEmpty());
        QCOMPARE(Speech()->Engine()->Pace(), 1.0);
    }

    void readsIntoTheNextChapter()
    {
        // A real play: from the last paragraph of its first chapter into the second.
        const std::string saved = FBookId;
        // Start takes FBookId when no book is named, so the play stands in for the tale until the
        // window is open.
        FBookId = FPlayId;
        TBookObject* play = Library->FindBookById(FPlayId);
        QVERIFY(play->Open() == kOpenOk);
        int second = 0;
        // Looks for the heading that opens page 2. If there is none among the first 5000
        // paragraphs, second stays 0 and the check after the loop fails.
        for (int p = 2; p < 5000 && second == 0; ++p) {
            TStringList lines;
            // Goes into the call as a paragraph number and comes back as the number of the page
            // holding it, hence a copy that leaves the loop counter alone.
            int page = p;
            if (play->IsContentsLine(p) && play->GetPageOfParagraph(page, &lines) && page == 2)
                second = p;
        }
        play->Close();
        // Reading begins one paragraph before the heading, and that paragraph has to be text of
        // the first chapter, not its heading.
        QVERIFY(second > 2);
        Start(second - 1);
        FBookId = saved;
        QCOMPARE(FForm->CurrentPage(), 1);
        const quint64 before = Speech()->Engine()->WavSamples();
        bool marked = false;
        WhileReading([&] {
            const auto id
                = FForm->Display->Evaluate("var e=document.querySelector('.vspeak');e?e.id:''");
            // Once seen, the mark stays noted, because it moves on with the reading and later
            // ticks find it on another paragraph.
            marked = marked || (id && id->toString() == QString("par%1").arg(second - 1));
            // Waits until three paragraphs are over: the last of chapter one, the heading and the
            // first after it. With the heading at 40, reading starts at 39 and is stopped after
            // 41.
            if (!Log().contains(QString("Paragraph #%1 finished").arg(second + 1)))
                return false;
            Action("actStopVoice")->trigger();
            return true;
        });
        // The loop runs inside the action until it is stopped.
        Action("actStartVoice")->trigger();
        const QString log = Log();
        QVERIFY(log.contains("Reading started"));
        QVERIFY(log.contains("Register Engine NotifySink Success"));
        QVERIFY(log.contains("Inject Context Success"));
        // For each paragraph the three messages must follow one another directly: the page scrolls
        // first, then the speech is rendered, then the paragraph is reported finished.
        for (int p = second - 1; p <= second + 1; ++p) {
            QVERIFY2(
                log.contains(QString(
                    "Scrolling to paragraph #%1\nRendering paragraph #%1\nParagraph #%1 finished")
                                 .arg(p)),
                qPrintable(log));
        }
        // Nothing in the test turned the page; the reading did.
        QCOMPARE(FForm->CurrentPage(), 2);
        QVERIFY(marked);
        // The sample rate is the number of samples in one second, so more than a second of sound
        // must have been written.
        QVERIFY(
            Speech()->Engine()->WavSamples() > before + static_cast<quint64>(EspeakSampleRate()));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
        QCOMPARE(FForm->findChild<QPushButton*>("btSpeak")->text(), QString("Read Aloud"));
    }

    void readingEndsAtTheEndOfTheBook()
    {
        // No step is queued to stop the reading: the trigger below returns only because the book
        // runs out. On the way it passes the heading of chapter two, paragraph 4, and so changes
        // the page.
        Start(2);
        Action("actStartVoice")->trigger();
        for (int p = 2; p <= 5; ++p)
            QVERIFY2(Log().contains(QString("Paragraph #%1 finished").arg(p)), qPrintable(Log()));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
    }

    void applyRepeatsTheParagraph()
    {
        Start(2);
        // At pace 0 the paragraph could be over before the step gets its first tick; at a
        // listener's pace there is time to press Apply in the middle of it.
        Speech()->Engine()->SetPace(1.0);
        // 0 waits for paragraph 2 to be rendered and then applies the new speed; 1 waits for it to
        // be rendered a second time and then stops. The tale is too short to have a paragraph 20,
        // so "#2" can only mean paragraph 2.
        int state = 0;
        WhileReading([&] {
            if (state == 0 && Log().contains("Rendering paragraph #2")) {
                FForm->findChild<QSlider*>("trVoiceTemp")->setValue(300);
                FForm->findChild<QPushButton*>("btnVoiceApply")->click();
                state = 1;
            } else if (state == 1 && Log().count("Rendering paragraph #2") == 2) {
                Speech()->Engine()->SetPace(0);
                Action("actStopVoice")->trigger();
                return true;
            }
            return false;
        });
        Action("actStartVoice")->trigger();
        QCOMPARE(state, 1);
        QCOMPARE(Speech()->Engine()->SpeedGet(), 300);
        QVERIFY(Log().count("Paragraph #2 finished") >= 1);
        QVERIFY(!Log().contains("Rendering paragraph #3"));
        // Once from the start of the reading and once more from Apply.
        QVERIFY(Log().count("Inject Temp Success") >= 2);
        QVERIFY(Action("actStartVoice")->isEnabled());
    }

    void navigationStopsReading()
    {
        // The play: it has a next chapter to turn to.
        Start(2, FPlayId);
        Speech()->Engine()->SetPace(1.0);
        WhileReading([&] {
            if (!Log().contains("Rendering paragraph #2"))
                return false;
            // The stop action is not used here: turning the page has to end the loop by itself, or
            // the trigger below would go on into paragraph 3.
            Action("actNext")->trigger();
            return true;
        });
        Action("actStartVoice")->trigger();
        QCOMPARE(FForm->CurrentPage(), 2);
        QVERIFY2(!Log().contains("Rendering paragraph #3"), qPrintable(Log()));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
        QVERIFY(!Speech()->Engine()->Speaking());
        Speech()->Engine()->SetPace(0);
    }

    void aCaptionIsSpokenWithTheStartSequence()
    {
        Start(1);
        // Emptied so that the whole log can be compared: a caption brings the four start messages
        // and nothing about paragraphs.
        FForm->panOptions->memoVoice->clear();
        const quint64 before = Speech()->Engine()->WavSamples();
        Speech()->SpeakCaption("The Importance of Being Earnest");
        QCOMPARE(Log(),
            QString(
                "Register Engine NotifySink Success\nInject Context Success\nInject Temp Success\n"
                "Inject Pitch Success"));
        // SpeakCaption can return while the voice is still speaking, so the samples are counted
        // only after it falls silent.
        QTRY_VERIFY_WITH_TIMEOUT(!Speech()->Engine()->Speaking(), 20000);
        QVERIFY(Speech()->Engine()->WavSamples()
            > before + static_cast<quint64>(EspeakSampleRate() / 2));
    }

    void f2StartsAndStops()
    {
        Start(5);
        Speech()->Engine()->SetPace(1.0);
        WhileReading([&] {
            if (!Log().contains("Rendering paragraph #5"))
                return false;
            // Pressed from inside the step because the reading begun by the first F2 is still
            // running. The key goes to the page's input widget, where a reader's keystrokes
            // arrive.
            QTest::keyClick(FForm->Display->InputWidget(), Qt::Key_F2);
            return true;
        });
        QTest::keyClick(FForm->Display->InputWidget(), Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(Action("actStartVoice")->isEnabled(), 20000);
        QVERIFY2(Log().contains("Reading started"), qPrintable(Log()));
        // Stopping may itself report paragraph 5 as finished; what must not follow is the scroll
        // to paragraph 6.
        QVERIFY(!Log().contains("Paragraph #5 finished\nScrolling"));
    }

    void marksTheWordsHeard_data()
    {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("voice");
        // Consecutive words joined by single spaces, in the form WordsOf gives them: no commas and
        // no "<".
        QTest::addColumn<QString>("someWords");
        QTest::newRow("English") << false << QString("English (Great Britain)")
                                 << QString("The quick brown fox where one two jumps");
        QTest::newRow("Russian, Windows-1251")
            << true << QString("Russian")
            << QString::fromUtf8("\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 "
                                 "\xD0\xB5\xD1\x89\xD1\x91");
    }

    void marksTheWordsHeard()
    {
        QFETCH(bool, russian);
        QFETCH(QString, voice);
        QFETCH(QString, someWords);
        const std::string id = russian ? FSlovaId : FWordsId;
        // Paragraphs count from 1, so their number is also the number of the last one, 5 in
        // words.txt.
        const int last = Library->FindBookById(id)->Info.FindSection("Paragraph First Line")->Count();
        Options->SetValue("Voice Name", voice.toStdString());
        Start(last, id);
        Options->SetValue("Voice Name", "English (Great Britain)");
        QCOMPARE(FForm->findChild<QComboBox*>("cmbEngines")->currentText(), voice);
        const QString element = QString("document.getElementById('par%1')").arg(last);
        // Taken before the reading, both as the list of words to expect and to prove afterwards
        // that marking changed no character.
        const QString text = Page(element + ".textContent").toString();
        const QStringList words = WordsOf(text);
        QVERIFY2(words.join(' ').contains(someWords), qPrintable(text));
        // A mark that split or dropped an element with an id would change this count.
        const int elements = Page("document.querySelectorAll('[id]').length").toInt();
        // Every mark put on the page, in order, with the paragraph it was put in.
        QVERIFY(Page("window.velmoraMarks=[];new MutationObserver(function(ms){ms.forEach(function(m)"
                     "{m.addedNodes.forEach(function(n){if(n.nodeType===1&&n.classList.contains("
                     "'vspokenword')){var p=n.closest('[id]');velmoraMarks.push((p?p.id:'')+' '+"
                     "n.textContent);}});});}).observe(document.body,{childList:true,subtree:true});"
                     "true")
                    .toBool());
        // Reading ends at the end of the book, after this paragraph.
        Action("actStartVoice")->trigger();
        QVERIFY2(Log().contains(QString("Paragraph #%1 finished").arg(last)), qPrintable(Log()));
        QStringList marked;
        for (const QString& mark : Page("window.velmoraMarks").toStringList()) {
            // An entry is the paragraph's id, a space and the marked text: "par5 fox" splits into
            // "par5" and "fox".
            QCOMPARE(mark.section(' ', 0, 0), QString("par%1").arg(last));
            // Everything after the first space, so a mark of two words such as "to be" stays
            // whole. WordsOf then finds two words in it, and the condition below leaves it out, as
            // it does a word marked twice in a row.
            const QString word = mark.section(' ', 1);
            // A sign read aloud ("<") is marked as it stands; the words are compared.
            if (WordsOf(word) == QStringList { word } && (marked.isEmpty() || marked.last() != word))
                marked << word;
        }
        // In the order spoken; the library names nearly every word ("to be" it reports as one).
        int next = 0;
        // The position only moves forward, so words without a mark are passed over: with "quick
        // brown fox" on the page and "quick", "fox" marked, "brown" is skipped. A mark out of
        // order, or one not on the page, runs to the end and fails.
        for (const QString& word : marked) {
            while (next < words.size() && words[next] != word)
                ++next;
            QVERIFY2(next < words.size(), qPrintable(marked.join(' ') + " / " + words.join(' ')));
            // Steps past the word just matched, so a word marked again later needs a second place
            // in the text.
            ++next;
        }
        // Nine tenths in whole numbers: the English paragraph has 21 words, so 19 marks pass (190
        // against 189) and 18 do not.
        QVERIFY2(marked.size() * 10 >= words.size() * 9, qPrintable(marked.join(' ')));
        QVERIFY2(marked.join(' ').contains(someWords), qPrintable(marked.join(' ')));
        // The reading over, no mark is left and the page is as it was.
        QCOMPARE(Page("document.querySelectorAll('.vspokenword,.vspeak').length").toInt(), 0);
        QCOMPARE(Page(element + ".textContent").toString(), text);
        QCOMPARE(Page("document.querySelectorAll('[id]').length").toInt(), elements);
    }

    void stoppingTakesTheMarksAway()
    {
        Start(2);
        Speech()->Engine()->SetPace(1.0);
        QString heard;
        WhileReading([&] {
            // Asked on every tick until a word of paragraph 2 carries a mark, so the stop comes in
            // the middle of the speech.
            heard = Page("var e=document.querySelector('#par2 span.vspokenword');"
                         "e?e.textContent:''")
                        .toString();
            if (heard.isEmpty())
                return false;
            Action("actStopVoice")->trigger();
            return true;
        });
        Action("actStartVoice")->trigger();
        Speech()->Engine()->SetPace(0);
        // The list must hold the marked text as a whole entry; a mark over part of a word would
        // not be found.
        QVERIFY(WordsOf(Page("document.getElementById('par2').textContent").toString())
                    .contains(heard));
        QCOMPARE(Page("document.querySelectorAll('.vspokenword,.vspeak').length").toInt(), 0);
    }
};

VELMORA_GUI_TEST_MAIN(TReadAloudTest)
#include "ReadAloudTest.moc"
