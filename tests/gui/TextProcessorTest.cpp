// The conversion progress window: its components, the figures of the two bars as the job reports
// them, showing and hiding, BREAK, and a real conversion of a corpus text followed and broken off.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "common/unitStringList.h"
#include "text/unitTextConverter.h"
#include "text/unitTextProcessor.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Drives the progress window first by hand and then by a real conversion. The form's Job() is the
// link: whoever does the work announces StepCount, starts steps and sets positions on it, and the
// form turns these into bars and a label. ShowProgress has to come before those calls, because it
// resets the step index, the cancel flag and the display. In the conversion tests the job travels
// through ConversionContext, and zero-interval timers play the observer or the person clicking
// whenever the converter lets events run.
TStringList CorpusLines(const QString& Name)
{
    std::ifstream in(CorpusFile(Name).toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    TStringList lines;
    lines.SetText(bytes.str());
    return lines;
}

// One conversion of Lines reporting to Job, with the lists the converter fills.
struct TConversionRun {
    // The context holds pointers to the first three lists, so this object has to live for as long
    // as the conversion runs.
    TOptionsList ContentsNames, ContentsIndex, EncodingInfo, PageFirstLine, PageLastLine;
    TStringList ParFirstLine;
    std::string ErrorText;

    // Sets the shared context, converts and clears the context again. Lines is not const, so
    // callers load a new list for each run. On false, ErrorText holds the message of the step that
    // ended the conversion.
    bool Run(TStringList& Lines, TJobInfo* Job)
    {
        ConversionContext
            = TConversionContext { &ContentsNames, &ContentsIndex, &EncodingInfo, nullptr, Job };
        const bool ok
            = ConvertTextToBook(Lines, ErrorText, PageFirstLine, PageLastLine, ParFirstLine, false);
        // Cleared on success and failure alike, since the context would otherwise keep pointers to
        // members of an object that is about to go.
        ConversionContext = TConversionContext();
        return ok;
    }
};

const char* const kCorpusText = "gutenberg/pg27761-hamlet.txt";

} // namespace

class TTextProcessorTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FData;
    // Built anew for each test, so no step, flag or bar position carries over; the settings folder
    // above stays for the whole run.
    std::unique_ptr<TfrmTextProcessor> FForm;

    // Finds a component by object name and type. A missing one ends the whole program through
    // qFatal, which is why callers use the result without a check.
    template <typename T> T* Part(const char* Name)
    {
        T* part = FForm->findChild<T*>(QString::fromLatin1(Name));
        if (part == nullptr)
            qFatal("no component %s", Name);
        return part;
    }
    int CurrentBar() { return Part<QProgressBar>("pbCurrent")->value(); }
    int OverallBar() { return Part<QProgressBar>("pbOverall")->value(); }

private slots:
    void initTestCase()
    {
        QVERIFY(FData.isValid());
        // The settings are loaded once, before init builds the first form. The slash is added
        // because path() returns the folder without one.
        LoadSettings(TStartupOptions {
            BuildFolder().toStdString() + "velmora", FData.path().toStdString() + "/" });
    }
    void init() { FForm = std::make_unique<TfrmTextProcessor>(); }
    void cleanup() { FForm.reset(); }

    void componentsAsDesigned()
    {
        QCOMPARE(FForm->windowTitle(), QStringLiteral("Convert progress"));
        QCOMPARE(FForm->size(), QSize(473, 202));
        // The title bar offers no way to close the window during a job.
        QVERIFY(!(FForm->windowFlags() & Qt::WindowCloseButtonHint));
        auto* button = Part<QPushButton>("btnCancel");
        QCOMPARE(button->text(), QStringLiteral("BREAK"));
        // Being the default button, it also answers to Enter.
        QVERIFY(button->isDefault());
        QCOMPARE(Part<QLabel>("stJobName")->text(), QStringLiteral("None"));
        QCOMPARE(Part<QLabel>("Image1")->size(), QSize(64, 64));
        // The label keeps its size even with no picture, so the picture is checked separately.
        QVERIFY(!Part<QLabel>("Image1")->pixmap().isNull());
        QCOMPARE(Part<TProgressAnimation>("aniProgress")->size(), QSize(232, 60));
        QVERIFY(FForm->findChild<QWidget*>(QStringLiteral("Bevel1")) != nullptr);
        QCOMPARE(
            Part<QProgressBar>("pbCurrent")->toolTip(), QStringLiteral("Current book progress"));
        QCOMPARE(
            Part<QProgressBar>("pbOverall")->toolTip(), QStringLiteral("Overall books progress"));
        for (const char* bar : { "pbCurrent", "pbOverall" }) {
            // With this range a bar's value is a percentage.
            QCOMPARE(Part<QProgressBar>(bar)->minimum(), 0);
            QCOMPARE(Part<QProgressBar>(bar)->maximum(), 100);
        }
    }

    // The overall figures fit (steps * 100 + current) / 8 with the fraction dropped, 8 being the
    // announced step count. The fourth step half way gives (400 + 50) / 8 = 56, and a first step
    // that has just begun already gives 100 / 8 = 12.
    void barsShowTheJobsFigures_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("maxPosition");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("overall");
        QTest::newRow("first step begins") << 1 << 100 << 0 << 0 << 12;
        QTest::newRow("middle of the first step") << 1 << 9 << 5 << 50 << 18;
        QTest::newRow("first step at its maximum") << 1 << 9 << 9 << 100 << 25;
        // A position beyond the maximum counts as the maximum: 12 of 9 still shows 100.
        QTest::newRow("first step past its maximum") << 1 << 9 << 12 << 100 << 25;
        QTest::newRow("fourth step half way") << 4 << 99 << 50 << 50 << 56;
        // The figure reaches (800 + 100) / 8 = 112 here, which the test cuts to 100 before
        // comparing it with the bar.
        QTest::newRow("last step done") << 8 << 10 << 10 << 100 << 112;
    }
    void barsShowTheJobsFigures()
    {
        QFETCH(int, steps);
        QFETCH(int, maxPosition);
        QFETCH(int, position);
        QFETCH(int, current);
        QFETCH(int, overall);
        TJobInfo* job = FForm->Job();
        job->ShowProgress();
        job->StepCount = 8;
        // Each start moves StepIndex on by one, so the loop reaches the wanted step just as a
        // converter would.
        for (int i = 0; i < steps; ++i)
            StartJobStep(job, "Making a page index", maxPosition);
        job->SetPosition(position);
        QCOMPARE(FForm->StepIndex(), steps);
        QCOMPARE(CurrentBar(), current);
        // The bar keeps to its range; the figure itself may pass 100 when a converter starts
        // more steps than it announced.
        QCOMPARE(OverallBar(), std::min(overall, 100));
        QCOMPARE(Part<QLabel>("stJobName")->text(), QStringLiteral("Making a page index"));
        job->HideProgress();
    }

    void showingStartsAfreshAndHidingStopsTheAnimation()
    {
        TJobInfo* job = FForm->Job();
        job->ShowProgress();
        job->StepCount = 8;
        StartJobStep(job, "Removing dashes", 10);
        job->SetPosition(7);
        // Leaves a cancelled job behind on purpose, together with a step, a name and a position,
        // so that the next showing has something of each to clear.
        FForm->btnCancelClick();
        job->HideProgress();
        QVERIFY(!FForm->isVisible());
        QVERIFY(!Part<TProgressAnimation>("aniProgress")->Running());

        job->ShowProgress();
        QVERIFY(FForm->isVisible());
        QCOMPARE(FForm->StepIndex(), 0);
        QVERIFY(!job->Cancelled);
        // The name is empty after a showing begins, whereas a form that was never shown says
        // "None".
        QCOMPARE(Part<QLabel>("stJobName")->text(), QString());
        QCOMPARE(CurrentBar(), 0);
        QCOMPARE(OverallBar(), 0);
        auto* animation = Part<TProgressAnimation>("aniProgress");
        QVERIFY(animation->Running());
        const int frame = animation->Frame();
        // Frames advance while events run, so the check waits for a change instead of reading
        // once.
        QTRY_VERIFY_WITH_TIMEOUT(animation->Frame() != frame, 5000);
        job->HideProgress();
        QVERIFY(!animation->Running());
    }

    void breakAndEscapeCancelButLeaveTheWindowOpen()
    {
        TJobInfo* job = FForm->Job();
        job->ShowProgress();
        // A mouse click needs a window that is really on display.
        QVERIFY(QTest::qWaitForWindowExposed(FForm.get()));
        QTest::mouseClick(Part<QPushButton>("btnCancel"), Qt::LeftButton);
        QVERIFY(job->Cancelled);

        // Showing again clears the flag, so the Escape check cannot pass on the earlier click.
        job->ShowProgress();
        QVERIFY(!job->Cancelled);
        QTest::keyClick(FForm.get(), Qt::Key_Escape);
        QVERIFY(job->Cancelled);
        // Cancelling just raises the flag for the job to notice; the window stays until
        // HideProgress.
        QVERIFY(FForm->isVisible());
        job->HideProgress();
    }

    void realConversionIsFollowedToTheEnd()
    {
        TStringList lines = CorpusLines(kCorpusText);
        // A corpus file that could not be opened would give an empty list without any error, so
        // its size is checked first.
        QVERIFY(lines.Count() > 1000);
        // What the window shows whenever the conversion lets events run.
        bool alwaysVisible = true;
        int seen = 0, lastOverall = 0;
        bool overallFell = false;
        QTimer watch;
        watch.setInterval(0);
        // The timer can fire only when the conversion handles events, so each call samples what a
        // person would see at that moment.
        connect(&watch, &QTimer::timeout, this, [&] {
            ++seen;
            alwaysVisible = alwaysVisible && FForm->isVisible();
            if (OverallBar() < lastOverall)
                overallFell = true;
            lastOverall = OverallBar();
        });
        watch.start();
        TConversionRun run;
        QVERIFY2(run.Run(lines, FForm->Job()), run.ErrorText.c_str());
        watch.stop();
        // Proves that the checks in the timer ran often enough for the two flags below to mean
        // something.
        QVERIFY(seen > 100);
        QVERIFY(alwaysVisible);
        QVERIFY(!overallFell);
        // The seventh step at its maximum gives (700 + 100) / 8 = 100, so the bar is full although
        // eight steps were announced.
        QCOMPARE(lastOverall, 100);
        // Seven of the eight announced steps run for a text of fixed width without a library
        // header.
        QCOMPARE(FForm->StepIndex(), 7);
        QVERIFY(!FForm->isVisible());
    }

    // Each row pairs a step's name with the error text expected when that step is broken off.
    void breakEndsTheConversionWithTheRunningStepsMessage_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("statistics") << "Calculating the text statistics"
                                    << "Cannot obtain text statistics";
        QTest::newRow("unwanted characters") << "Removing unwanted characters"
                                             << "Cannot remove tags";
        QTest::newRow("page index") << "Making a page index"
                                    << "Error creating page index";
    }
    void breakEndsTheConversionWithTheRunningStepsMessage()
    {
        QFETCH(QString, step);
        QFETCH(QString, message);
        TStringList lines = CorpusLines(kCorpusText);
        TJobInfo* job = FForm->Job();
        // The person clicks BREAK while the step is under way; the click is taken when the
        // window lets events run at a position report.
        QString clickedIn;
        QTimer person;
        person.setInterval(0);
        connect(&person, &QTimer::timeout, this, [&] {
            // An empty clickedIn limits this to one click, and a position above 0 means the step
            // has begun its work and not just been named.
            if (clickedIn.isEmpty() && QString::fromStdString(job->StepName) == step
                && job->Position > 0) {
                // Recorded before the click, so a timer call made while the click is handled does
                // not click again.
                clickedIn = QString::fromStdString(job->StepName);
                QTest::mouseClick(Part<QPushButton>("btnCancel"), Qt::LeftButton);
            }
        });
        person.start();
        TConversionRun run;
        const bool converted = run.Run(lines, job);
        person.stop();
        // Checked first: without a click in the right step, a failed conversion would prove
        // nothing about BREAK.
        QCOMPARE(clickedIn, step);
        QVERIFY(!converted);
        QCOMPARE(QString::fromStdString(run.ErrorText), message);
        // The name is unchanged, so no later step was started after the break.
        QCOMPARE(QString::fromStdString(job->StepName), step);
        QVERIFY(!FForm->isVisible());
    }
};

VELMORA_GUI_TEST_MAIN(TTextProcessorTest)
#include "TextProcessorTest.moc"
