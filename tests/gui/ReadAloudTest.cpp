// Reading aloud in the reader window on espeak-ng, into a WAV file: paragraph after paragraph from
// the saved one into the next chapter's page, the voice log, Apply during speech repeating the
// paragraph with the new speed, any navigation stopping the reading, the sliders stored per voice
// and F2.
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
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Drives a real reader window and judges the reading by its voice log, its actions and the number
// of samples the engine has written. initTestCase imports two books once, and the tests share them
// along with the global settings. Each test calls Start to open a window at a chosen paragraph,
// and cleanup destroys that window. Triggering the start action returns only when reading has
// ended, so whatever has to happen during speech is handed to WhileReading beforehand, and the
// checks follow the trigger.
class TReadAloudTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the folder outlives the window and the final
    // SaveSettings.
    QTemporaryDir FData;
    std::string FBookId;
    std::string FPlayId;
    // Guarded pointers, because a finished timer deletes itself and the entry then turns null.
    std::vector<QPointer<QTimer>> FStepTimers;
    std::unique_ptr<TfrmMain> FForm;

    // Gives null for a name the window does not have. Like Log and Speech, it needs the window
    // that Start makes.
    QAction* Action(const char* Name) const
    {
        return FForm->findChild<QAction*>(QLatin1String(Name));
    }
    QString Log() const { return FForm->panOptions->memoVoice->toPlainText(); }
    TReadAloud* Speech() const { return FForm->ReadAloud(); }

    // Opens the window on the book in FBookId with Paragraph as its saved place. The selection and
    // the place are stored before the window is built, since it takes its book from them. The
    // saved page is blanked so that no page left by an earlier test stands beside the new
    // paragraph.
    void Start(int Paragraph)
    {
        Options->SetValue("SelectedBook", FBookId);
        TOptionsList* state = Library->FindBookById(FBookId)->CurrentState();
        state->SetValue("Current Page", "");
        state->SetInt("Current Paragraph", Paragraph);
        QVERIFY(Library->FindBookById(FBookId)->SaveInfo());
        FForm = std::make_unique<TfrmMain>();
        FForm->SetMessageSink([](const QString&) {});
        // The spy is attached before show() because the signal may arrive while the window is
        // still being exposed. The check therefore accepts one already caught before it waits up
        // to 30 seconds.
        QSignalSpy shown(FForm.get(), &TfrmMain::FormShown);
        FForm->resize(1000, 700);
        FForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QVERIFY(!shown.isEmpty() || shown.wait(30000));
        QVERIFY(FForm->Book());
        QVERIFY(Speech()->Engine());
    }

    // Runs Step every 10 ms while the reading loop runs, until it answers true. Step refers to the
    // test's locals, so it never runs again once done, never inside itself (it may wait on the
    // page), and its timer goes before the window does: closing the window waits on the page too.
    void WhileReading(const std::function<bool()>& Step)
    {
        auto* timer = new QTimer(FForm.get());
        // Shared and not local, because this method returns before the first tick. The flag blocks
        // ticks that arrive while Step is waiting in a nested event loop.
        auto running = std::make_shared<bool>(false);
        connect(timer, &QTimer::timeout, timer, [timer, Step, running] {
            if (*running)
                return;
            *running = true;
            const bool done = Step();
            *running = false;
            if (done) {
                // deleteLater takes effect only once control is back in an event loop, so the
                // timer is stopped first to prevent another tick until then.
                timer->stop();
                timer->deleteLater();
            }
        });
        FStepTimers.push_back(timer);
        timer->start(10);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // Set before any window, and with it an engine, exists, so that speech goes into the
        // temporary folder.
        qputenv("VELMORA_SPEECH_WAV", FData.filePath("speech.wav").toLocal8Bit());
        LoadSettings(TStartupOptions {
            (BuildFolder() + "velmora").toStdString(), FData.path().toStdString() + "/" });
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
        // Counted from 1, the tale has its headings at 1 and 4 and its text at 2, 3, 5 and 6. The
        // tests below rely on these numbers, so a change to the text must keep them or adjust the
        // tests.
        QVERIFY(book->IsContentsLine(4));
        TBookObject* play = ImportFile(*Library,
            CorpusFile("gutenberg/pg844-importance-of-being-earnest.txt").toStdString(),
            kImportPlainText);
        QVERIFY(play);
        FPlayId = play->GeneralInfo()->GetValue("Uniquie Identifier");
    }
    void cleanup()
    {
        // Timers go before the window, as their steps use it and closing it can run events. A test
        // that ended early may leave one running, and deleting a null entry does nothing.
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
        // Moving the slider stores the value for the current voice at once, while the engine keeps
        // its old speed.
        temp->setValue(260);
        QCOMPARE(VoiceSets->Section("English (Great Britain)")->GetInt("Temp"), 260);
        QCOMPARE(temp->toolTip(), QString("260"));
        // Not applied until Apply.
        QVERIFY(Speech()->Engine()->SpeedGet() != 260);
        FForm->findChild<QPushButton*>("btnVoiceApply")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), 260);
        // Unlike the slider, Reset changes the engine and the stored value together, with no Apply
        // needed.
        FForm->findChild<QPushButton*>("btnVoiceReset")->click();
        QCOMPARE(Speech()->Engine()->SpeedGet(), kSpeechSpeedNormal);
        QCOMPARE(VoiceSets->Section("English (Great Britain)")->GetInt("Temp"), kSpeechSpeedNormal);
    }

    void readsIntoTheNextChapter()
    {
        // A real play: from the last paragraph of its first chapter into the second.
        const std::string saved = FBookId;
        // Start reads FBookId, so the play stands in for the tale during that one call and the
        // tale is put back right after it.
        FBookId = FPlayId;
        TBookObject* play = Library->FindBookById(FPlayId);
        QVERIFY(play->Open() == kOpenOk);
        int second = 0;
        // Finds the first contents line on page 2. GetPageOfParagraph takes the paragraph in its
        // argument and leaves the page there, hence the copy of p. If none turns up below 5000,
        // second stays 0 and the check after the loop fails.
        for (int p = 2; p < 5000 && second == 0; ++p) {
            TStringList lines;
            int page = p;
            if (play->IsContentsLine(p) && play->GetPageOfParagraph(page, &lines) && page == 2)
                second = p;
        }
        play->Close();
        QVERIFY(second > 2);
        Start(second - 1);
        FBookId = saved;
        QCOMPARE(FForm->CurrentPage(), 1);
        // The engine's count is compared with this starting value at the end, where more than one
        // second of new sound is required.
        const quint64 before = Speech()->Engine()->WavSamples();
        bool marked = false;
        WhileReading([&] {
            const auto id
                = FForm->Display->Evaluate("var e=document.querySelector('.vspeak');e?e.id:''");
            // Kept once true, because the mark moves on with the reading and later ticks no longer
            // find it on the first paragraph.
            marked = marked || (id && id->toString() == QString("par%1").arg(second - 1));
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
        // With second at 40, this covers 39 on page 1, then the heading 40 and the text 41 on page
        // 2. The three messages must follow one another directly, and arg() fills in every %1 at
        // once.
        for (int p = second - 1; p <= second + 1; ++p) {
            QVERIFY2(
                log.contains(QString(
                    "Scrolling to paragraph #%1\nRendering paragraph #%1\nParagraph #%1 finished")
                                 .arg(p)),
                qPrintable(log));
        }
        QCOMPARE(FForm->CurrentPage(), 2);
        QVERIFY(marked);
        QVERIFY(
            Speech()->Engine()->WavSamples() > before + static_cast<quint64>(EspeakSampleRate()));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
        QCOMPARE(FForm->findChild<QPushButton*>("btSpeak")->text(), QString("Read Aloud"));
    }

    void readingEndsAtTheEndOfTheBook()
    {
        Start(2);
        // No step is registered and nothing stops the reading, so this returns only because the
        // book runs out. Starting at 2, it crosses the heading at 4 on the way.
        Action("actStartVoice")->trigger();
        for (int p = 2; p <= 5; ++p)
            QVERIFY2(Log().contains(QString("Paragraph #%1 finished").arg(p)), qPrintable(Log()));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
    }

    void applyRepeatsTheParagraph()
    {
        Start(2);
        Speech()->Engine()->SetPace(1.0);
        int state = 0;
        WhileReading([&] {
            // State 0 waits for the first rendering, then moves the slider and applies it. State 1
            // waits until the same paragraph has been rendered a second time, then stops before
            // paragraph 3 can begin.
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
        // The start sequence logs this once, so a second one shows that the speed was sent again
        // after Apply.
        QVERIFY(Log().count("Inject Temp Success") >= 2);
        QVERIFY(Action("actStartVoice")->isEnabled());
    }

    void navigationStopsReading()
    {
        Start(2);
        Speech()->Engine()->SetPace(1.0);
        WhileReading([&] {
            if (!Log().contains("Rendering paragraph #2"))
                return false;
            // The stop action is not used here, so only the page change can end the reading before
            // paragraph 3.
            Action("actNext")->trigger();
            return true;
        });
        Action("actStartVoice")->trigger();
        QVERIFY(!Log().contains("Rendering paragraph #3"));
        QVERIFY(Action("actStartVoice")->isEnabled());
        QVERIFY(!Action("actStopVoice")->isEnabled());
        QVERIFY(!Speech()->Engine()->Speaking());
        Speech()->Engine()->SetPace(0);
    }

    void aCaptionIsSpokenWithTheStartSequence()
    {
        Start(1);
        // Emptied so that the whole log can be compared: a caption gives the four setup messages
        // and none of those from the paragraph loop.
        FForm->panOptions->memoVoice->clear();
        const quint64 before = Speech()->Engine()->WavSamples();
        Speech()->SpeakCaption("The Importance of Being Earnest");
        QCOMPARE(Log(),
            QString(
                "Register Engine NotifySink Success\nInject Context Success\nInject Temp Success\n"
                "Inject Pitch Success"));
        // SpeakCaption may return while the engine is still talking, so the sample count is read
        // after it falls silent. At least half a second of sound is expected.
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
            // The same key that started the reading now stops it, sent to the page's input widget
            // from within the running loop.
            QTest::keyClick(FForm->Display->InputWidget(), Qt::Key_F2);
            return true;
        });
        QTest::keyClick(FForm->Display->InputWidget(), Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(Action("actStartVoice")->isEnabled(), 20000);
        QVERIFY2(Log().contains("Reading started"), qPrintable(Log()));
        // The paragraph may be logged as finished when it is stopped, but a scroll right after
        // that would mean the reading had gone on to the next one.
        QVERIFY(!Log().contains("Paragraph #5 finished\nScrolling"));
    }
};

VELMORA_GUI_TEST_MAIN(TReadAloudTest)
#include "ReadAloudTest.moc"
