// The voice setup wizard against the tests' own server: its three pages, a voice downloaded
// through temp/ and installed so the engine lists it, the overwrite question answered No (kept
// and installed) and Yes, a failed and a cancelled download ending the run with nothing
// installed, a package whose digest differs refused and deleted, the engine's data offered first,
// and the program's wiring from the "Download Voices" button to the new voice in the voice list.
#include "../TestServer.h"
#include "GuiTestSupport.h"

#include "app/unitProgram.h"
#include "app/unitSettings.h"
#include "net/unitDownload.h"
#include "reader/unitMain.h"
#include "speech/unitReadAloud.h"
#include "speech/unitVoiceWizard.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Drives the voice wizard against a local server and judges it by the files left on disk, the
// recorded message boxes and the status of the download window. For each test init builds a new
// folder, server, download window, wizard and message recorder. A test then calls MakeWizard to
// write a catalogue and point the wizard at it, and Run to open the wizard modally while Walk
// presses its buttons. Walk leaves what the last page showed in FShownUrls and FShownTotal for the
// test to compare. The server has to run before a catalogue is written, because the addresses
// contain its URL.
const char* const kNarrator = "velmora-en-narrator.zip";
const char* const kStoryteller = "velmora-en-storyteller.zip";

QString Shipped(const QString& Name) { return BuildFolder() + QStringLiteral("data/") + Name; }

// A catalogue in Folder whose addresses are the server's; Lines are "display=package" lines of
// voice_name.dat, Paths the server path of each package (default "/" + package).
void WriteCatalogue(const QString& Folder, const TTestServer& Server, const QStringList& Lines,
    const QMap<QString, QString>& Paths = {})
{
    // This heading has no "=" part. It takes row 0 of the voice list, which is why the tests check
    // voices from row 1 on.
    QByteArray names = "English voices\r\n";
    QByteArray sizes, urls;
    for (const QString& line : Lines) {
        names += line.toUtf8() + "\r\n";
        // section() from field 1 on returns what follows the first "=":
        // "Narrator=velmora-en-narrator.zip" gives "velmora-en-narrator.zip". A line without "="
        // gives an empty string and gets neither size nor address.
        const QString package = line.section(QLatin1Char('='), 1);
        if (package.isEmpty())
            continue;
        // The size is the same for each package, and the first test finds it again as 0.01 Mb in
        // the list and in the total.
        sizes += package.toUtf8() + "=0.01\r\n";
        // An entry in Paths lets the address differ from the package name: "slow.zip" mapped to
        // "/slow" is still saved as a package but fetched from the other path.
        const QString path = Paths.value(package, QLatin1Char('/') + package);
        urls += package.toUtf8() + "=" + QByteArray::fromStdString(Server.Url(path.toStdString()))
            + "\r\n";
    }
    WriteFile(Folder + QStringLiteral("/voice_name.dat"), names);
    WriteFile(Folder + QStringLiteral("/voice_size.dat"), sizes);
    WriteFile(Folder + QStringLiteral("/voice_url.dat"), urls);
    // The digests the program ships; "tampered.zip" is given the narrator's.
    QByteArray digests = ReadFile(Shipped(QStringLiteral("voice_sha256.dat")));
    // The served tampered.zip differs from the narrator's package, so this digest cannot match it.
    // The line is appended directly, which requires the shipped file to end with a line break.
    digests += "tampered.zip="
        + QByteArray::fromStdString(
            Sha256OfFile(Shipped(QLatin1String("voices/") + kNarrator).toStdString()))
        + "\r\n";
    WriteFile(Folder + QStringLiteral("/voice_sha256.dat"), digests);
    WriteFile(Folder + QStringLiteral("/voice_upd_e.dat"), "Our voices for reading books.\r\n");
}

QStringList Entries(const QListWidget* List)
{
    QStringList texts;
    for (int i = 0; i < List->count(); ++i)
        texts << List->item(i)->text();
    return texts;
}

// Hidden files are included so that a hidden leftover also breaks an exact comparison, and sorting
// by name makes the order predictable. A folder that does not exist gives an empty list too.
QStringList Files(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class VoiceWizardTest : public QObject {
    Q_OBJECT

private:
    // FDir owns the folder that the server, the catalogue and the downloads live in, and the
    // wizard keeps a plain pointer to the window in FDownload. Both must therefore outlast the
    // objects that use them.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TTestServer> FServer;
    std::unique_ptr<TfrmDownload> FDownload;
    std::unique_ptr<TdlgVoiceWizard> FWizard;
    std::unique_ptr<TRecordedMessages> FBoxes;
    QStringList FShownUrls;
    QString FShownTotal;

    // Catalogue() and Root() end without a slash, so callers add one where a folder prefix is
    // needed; Voices() and Temp() already end with one. Only Catalogue() and Root() are created by
    // init.
    QString Catalogue() const { return FDir->path() + QStringLiteral("/catalogue"); }
    QString Voices() const { return FDir->path() + QStringLiteral("/Voices/"); }
    QString Temp() const { return FDir->path() + QStringLiteral("/temp/"); }
    QString Root() const { return FDir->path() + QStringLiteral("/root"); }

    // Sets up the wizard that init has made; it does not create one. It must be called before Run,
    // since the wizard reads its catalogue from the folder given here.
    void MakeWizard(const QStringList& Lines, const QMap<QString, QString>& Paths = {})
    {
        WriteCatalogue(Catalogue(), *FServer, Lines, Paths);
        FWizard->SetFolders((Catalogue() + QLatin1Char('/')).toStdString(), Voices().toStdString(),
            Temp().toStdString());
    }

    QStringList ErrorTexts() const { return FBoxes->Errors; }
    QStringList Questions() const { return FBoxes->Confirmations; }

    // Runs the wizard, checks the entries Checked, walks to the last page and presses Finish
    // (or Cancel there); the download list and its total are kept as shown.
    bool Run(const QList<int>& Checked, bool Finish = true)
    {
        bool result = false;
        // Execute() blocks while the wizard is open, so the walk runs from the second function,
        // which receives the modal window. The return value is that of Execute(); a window that
        // did not appear is reported by the warning alone.
        const bool answered = AnswerModal([&] { result = FWizard->Execute(); },
            [&](QWidget* Modal) { Walk(Modal, Checked, Finish); });
        if (!answered)
            qWarning("the wizard did not show");
        return result;
    }

    // Runs while Execute() is still active and checks the state of the buttons on each page before
    // moving on. Checked holds row numbers of the voice list, counting the heading as row 0.
    void Walk(QWidget* Modal, const QList<int>& Checked, bool Finish)
    {
        QCOMPARE(Modal, static_cast<QWidget*>(FWizard.get()));
        auto* next = FWizard->findChild<QPushButton*>(QStringLiteral("btnNext"));
        auto* back = FWizard->findChild<QPushButton*>(QStringLiteral("btnBack"));
        auto* pages = FWizard->findChild<QStackedWidget*>(QStringLiteral("pcWizard"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabDescription"));
        QVERIFY(!back->isEnabled());
        QCOMPARE(next->text(), QStringLiteral("Next >"));
        next->click();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabVoices"));
        QVERIFY(back->isEnabled());
        auto* voices = FWizard->findChild<QListWidget*>(QStringLiteral("cbVoices"));
        // The boxes must be checked before the next click, because the page it opens lists the
        // downloads for the checked voices.
        for (int row : Checked)
            voices->item(row)->setCheckState(Qt::Checked);
        next->click();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabDownloadList"));
        // The same button carries on under another text, so the pointer taken at the start also
        // serves to finish.
        QCOMPARE(next->text(), QStringLiteral("Finish"));
        // Read before the last click, while the page still shows them; the tests compare these
        // copies after Run has returned.
        FShownUrls = Entries(FWizard->findChild<QListWidget*>(QStringLiteral("lbDownloadList")));
        FShownTotal = FWizard->findChild<QLabel*>(QStringLiteral("stTotalSize"))->text();
        (Finish ? next : FWizard->findChild<QPushButton*>(QStringLiteral("btnCancel")))->click();
    }

    QString Url(const QString& Path) const
    {
        return QString::fromStdString(FServer->Url(Path.toStdString()));
    }

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(Catalogue()));
        QVERIFY(QDir().mkpath(Root()));
        for (const QString& name :
            { QString::fromLatin1(kNarrator), QString::fromLatin1(kStoryteller) })
            QVERIFY(QFile::copy(
                Shipped(QStringLiteral("voices/") + name), Root() + QLatin1Char('/') + name));
        QByteArray tampered = ReadFile(Shipped(QLatin1String("voices/") + kNarrator));
        // Flips the lowest bit of the byte at offset 40. The file keeps its length and differs in
        // a single bit, which is enough for another SHA-256 digest.
        tampered[40] = static_cast<char>(tampered[40] ^ 1);
        WriteFile(Root() + QStringLiteral("/tampered.zip"), tampered);
        FServer = std::make_unique<TTestServer>(
            std::vector<std::string> { "--root", Root().toStdString() });
        // The port goes into each catalogue address, so without a real one no download could work.
        QVERIFY(FServer->Port() != 0);
        FDownload = std::make_unique<TfrmDownload>();
        FWizard = std::make_unique<TdlgVoiceWizard>();
        // The wizard gets a plain pointer; FDownload stays the owner.
        FWizard->SetDownloadWindow(FDownload.get());
        // Records the texts of message boxes and replies to questions with its Answer, so no box
        // waits for a person. A test that expects a question sets Answer before Run.
        FBoxes = std::make_unique<TRecordedMessages>();
    }

    // The wizard is destroyed before the download window it points to, and the server before the
    // folder it serves. reset() on an empty pointer does nothing, so a partly finished setup can
    // be cleared as well.
    void cleanup()
    {
        FWizard.reset();
        FBoxes.reset();
        FDownload.reset();
        FServer.reset();
        FDir.reset();
    }

    void ACheckedVoiceIsDownloadedInstalledAndListed()
    {
        MakeWizard({ QStringLiteral("Narrator=velmora-en-narrator.zip"),
            QStringLiteral("Storyteller=velmora-en-storyteller.zip") });
        QVERIFY(Run({ 1 }));
        QCOMPARE(FShownUrls, QStringList { Url(QStringLiteral("/velmora-en-narrator.zip")) });
        // The wizard writes sizes with the decimal point of the system, so the expected text is
        // built from the same locale: "0.01 Mb" on one machine, "0,01 Mb" on another.
        const QChar point = QLocale::system().decimalPoint().at(0);
        QCOMPARE(FShownTotal, QStringLiteral("0") + point + QStringLiteral("01 Mb"));
        // The line break "\r\n" of the description file appears as a single "\n" in the text of
        // the control.
        QCOMPARE(FWizard->memoDescriptions->toPlainText(),
            QStringLiteral("Our voices for reading books.\n"));
        // The name is padded with blanks before the size: 8 letters of "Narrator" and 28 blanks
        // put the bracket at offset 36.
        QCOMPARE(Entries(FWizard->cbVoices).value(1),
            QStringLiteral("Narrator") + QString(28, QLatin1Char(' ')) + QStringLiteral("(  0")
                + point + QStringLiteral("01 Mb )"));
        // Row 0 is the heading "English voices", which must not be selectable as a voice.
        QVERIFY(!(FWizard->cbVoices->item(0)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(ErrorTexts(), QStringList());
        QCOMPARE(FBoxes->Informations.size(), 1);
        // Only the beginning is compared, up to the blank line after the installed voices; the
        // text that follows is left open.
        QVERIFY2(FBoxes->Informations[0].startsWith(
                     QStringLiteral("Voices installed:\nVelmora English Narrator\n\n")),
            qPrintable(FBoxes->Informations[0]));
        // The package stays next to the .voice file that was installed from it.
        QCOMPARE(Files(Voices()),
            QStringList({ QStringLiteral("velmora-en-narrator.voice"),
                QStringLiteral("velmora-en-narrator.zip") }));
        QCOMPARE(Files(Temp()), QStringList());
        QVERIFY(!FDownload->isVisible());
        QCOMPARE(CountInstalledVoices("velmora english", Voices().toStdString()), 1);
        bool listed = false;
        const TSpeechEnumerator engine(Voices().toStdString());
        // The Own flag is required along with the name, so a voice of the same name without the
        // flag does not count.
        for (const TSpeechVoice& voice : engine.Voices())
            listed = listed || (voice.Own && voice.Name == "Velmora English Narrator");
        QVERIFY(listed);
    }

    void AnsweringNoKeepsTheDownloadedPackageAndInstallsIt()
    {
        // The server has no such file: only a package not fetched again installs.
        MakeWizard({ QStringLiteral("Storyteller=velmora-en-storyteller.zip") },
            { { QString::fromLatin1(kStoryteller), QStringLiteral("/gone") } });
        QVERIFY(QDir().mkpath(Voices()));
        // With the package already in the voices folder the wizard finds the name taken and has to
        // ask.
        QVERIFY(
            QFile::copy(Shipped(QLatin1String("voices/") + kStoryteller), Voices() + kStoryteller));
        FBoxes->Answer = false;
        // Declining the overwrite is not a failure: the run goes on with the file at hand and
        // still returns true.
        QVERIFY(Run({ 1 }));
        QCOMPARE(Questions(),
            QStringList { QStringLiteral(
                "File \"velmora-en-storyteller.zip\" already downloaded.\r\nOverwrite it?") });
        QCOMPARE(ErrorTexts(), QStringList());
        QVERIFY(QFile::exists(Voices() + QStringLiteral("velmora-en-storyteller.voice")));
    }

    // Both entries name one package, so the list shows its address twice. The voices folder starts
    // out empty, so the first download finds nothing to overwrite; the second finds the file just
    // fetched and asks. With the answer Yes it is fetched again, giving two addresses but one
    // question.
    void TwoVoicesOfOnePackageDownloadItTwiceAskingOnce()
    {
        MakeWizard({ QStringLiteral("Narrator=velmora-en-narrator.zip"),
            QStringLiteral("Narrator again=velmora-en-narrator.zip") });
        FBoxes->Answer = true;
        QVERIFY(Run({ 1, 2 }));
        const QString url = Url(QStringLiteral("/velmora-en-narrator.zip"));
        QCOMPARE(FShownUrls, QStringList({ url, url }));
        QCOMPARE(Questions().size(), 1);
        // QCOMPARE wants the same type on both sides, hence the conversion of the enumerator to
        // int.
        QCOMPARE(FDownload->LastStatus, int(dsNoError));
        QVERIFY(QFile::exists(Voices() + QStringLiteral("velmora-en-narrator.voice")));
    }

    void AFailedDownloadEndsTheRunWithNothingInstalled()
    {
        MakeWizard({ QStringLiteral("Narrator=velmora-en-narrator.zip"),
            QStringLiteral("Missing=missing.zip"),
            QStringLiteral("Storyteller=velmora-en-storyteller.zip") });
        // The second of three packages is not in the server's folder, so the run breaks off
        // between a download that worked and one that is not reached.
        QVERIFY(!Run({ 1, 2, 3 }));
        QVERIFY(FDownload->LastStatus != dsNoError);
        // The status and the address that failed.
        QCOMPARE(ErrorTexts(),
            QStringList { QString::fromStdString(TfrmDownload::ErrorText(FDownload->LastStatus))
                + QLatin1Char('\n') + Url(QStringLiteral("/missing.zip")) });
        // The narrator's package was fetched before the failure and stays, but there is no .voice
        // file beside it: installing waits until the downloads are through. The storyteller's
        // package is absent as well, as nothing is fetched after the failure.
        QCOMPARE(Files(Voices()), QStringList { QString::fromLatin1(kNarrator) });
        QCOMPARE(Files(Temp()), QStringList());
        QVERIFY(!FDownload->isVisible());
    }

    void CancelDuringTheSecondOfThreeDownloadsShowsAborted()
    {
        MakeWizard(
            { QStringLiteral("Narrator=velmora-en-narrator.zip"), QStringLiteral("Slow=slow.zip"),
                QStringLiteral("Storyteller=velmora-en-storyteller.zip") },
            { { QStringLiteral("slow.zip"), QStringLiteral("/slow") } });
        // Cancel as soon as the download window shows the second address.
        QTimer watch;
        // The timer fires inside the event loops that Run starts, while this function itself is
        // blocked there. It is a local object, so the captured references stay valid as long as it
        // can fire.
        watch.setInterval(5);
        const QString slow = Url(QStringLiteral("/slow"));
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Comparing the address keeps the first download from being cancelled, because the
            // same window shows each transfer in turn.
            if (FDownload->isVisible()
                && FDownload->findChild<QLabel*>(QStringLiteral("stURL"))->text() == slow)
                FDownload->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        watch.start();
        QVERIFY(!Run({ 1, 2, 3 }));
        watch.stop();
        QCOMPARE(FDownload->LastStatus, int(dsAborted));
        // An abort is reported by its status text alone, without the address that a failed
        // download adds.
        QCOMPARE(ErrorTexts(),
            QStringList { QString::fromStdString(TfrmDownload::ErrorText(dsAborted)) });
        // As after a failure, the package fetched first is kept without being installed, and the
        // partial file is gone from the temporary folder.
        QCOMPARE(Files(Voices()), QStringList { QString::fromLatin1(kNarrator) });
        QCOMPARE(Files(Temp()), QStringList());
    }

    void APackageWhoseDigestDiffersIsRefusedAndDeleted()
    {
        MakeWizard({ QStringLiteral("Tampered=tampered.zip"),
            QStringLiteral("Narrator=velmora-en-narrator.zip") });
        // A refused package does not end the run as a failed download does: the result is still
        // true and the next voice is installed.
        QVERIFY(Run({ 1, 2 }));
        const QStringList errors = ErrorTexts();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("\"tampered.zip\""))
                && errors[0].contains(QStringLiteral("SHA-256")),
            qPrintable(errors[0]));
        // tampered.zip is missing from this exact list, which shows that the refused package was
        // deleted, while the narrator behind it in the catalogue was processed normally.
        QCOMPARE(Files(Voices()),
            QStringList({ QStringLiteral("velmora-en-narrator.voice"),
                QStringLiteral("velmora-en-narrator.zip") }));
    }

    void WithoutTheEngineItsDataComesFirstAndCancelFetchesNothing()
    {
        MakeWizard({ QStringLiteral("Narrator=velmora-en-narrator.zip"),
            QStringLiteral("Engine data=espeak-ng-data.zip") });
        // Replaces the check for the speech engine, so the result does not depend on what is
        // installed on the machine.
        FWizard->SetSpeechSystemPresent([] { return false; });
        QVERIFY(!Run({ 1 }, false));
        // Only row 1, the narrator, was checked. The engine data stands second in the catalogue,
        // yet it is added without a check mark and put in front of the voice.
        QCOMPARE(FShownUrls,
            QStringList({ Url(QStringLiteral("/espeak-ng-data.zip")),
                Url(QStringLiteral("/velmora-en-narrator.zip")) }));
        QCOMPARE(Files(Voices()), QStringList());
    }

    void WithoutTheEngineAndItsDataTheDescriptionSaysWhatToInstall()
    {
        MakeWizard({ QStringLiteral("Narrator=velmora-en-narrator.zip") });
        FWizard->SetSpeechSystemPresent([] { return false; });
        QVERIFY(!Run({ 1 }, false));
        // The catalogue offers no engine data this time, so nothing is added to the list and the
        // description has to name it instead.
        QCOMPARE(FShownUrls, QStringList { Url(QStringLiteral("/velmora-en-narrator.zip")) });
        QVERIFY(
            FWizard->memoDescriptions->toPlainText().contains(QStringLiteral("espeak-ng-data")));
    }

    void UnreadableCatalogueFilesAreNamedAndTheWizardStillOpens()
    {
        FWizard->SetFolders((FDir->path() + QStringLiteral("/none/")).toStdString(),
            Voices().toStdString(), Temp().toStdString());
        // Nothing is checked and nothing is downloaded, and finishing with an empty list still
        // counts as success.
        QVERIFY(Run({}));
        const QStringList errors = ErrorTexts();
        // WriteCatalogue writes five files, and five errors are expected when none can be read.
        // The first two are compared by name, which fixes that the description is loaded before
        // the voice names.
        QCOMPARE(errors.size(), 5);
        QCOMPARE(errors[0],
            QStringLiteral("Cannot load ") + FDir->path()
                + QStringLiteral("/none/voice_upd_e.dat"));
        QCOMPARE(errors[1],
            QStringLiteral("Cannot load ") + FDir->path() + QStringLiteral("/none/voice_name.dat"));
        QCOMPARE(FShownUrls, QStringList());
    }

    // The program as it runs: "Download Voices" opens the wizard the program made, and the voice
    // installed is in the reader's voice list afterwards.
    void TheDownloadVoicesButtonInstallsIntoTheVoiceList()
    {
        // The settings are loaded before the windows are made, and the data folder lies inside the
        // test's own folder.
        LoadSettings(TStartupOptions { (BuildFolder() + QStringLiteral("velmora")).toStdString(),
            (FDir->path() + QStringLiteral("/data/")).toStdString() });
        auto program = std::make_unique<TProgramWindows>();
        TdlgVoiceWizard* wizard = nullptr;
        // The wizard wanted here is the one the program created; the one from init plays no part
        // in this test.
        for (QWidget* window : program->Windows())
            if (auto* w = qobject_cast<TdlgVoiceWizard*>(window))
                wizard = w;
        QVERIFY(wizard);
        WriteCatalogue(
            Catalogue(), *FServer, { QStringLiteral("Narrator=velmora-en-narrator.zip") });
        wizard->SetFolders((Catalogue() + QLatin1Char('/')).toStdString(), "", "");
        TReadAloud* speech = program->Main().ReadAloud();
        // The voice must be absent at first, or finding it at the end would not show that the
        // wizard's run added it.
        QVERIFY(speech->cmbEngines->findText(QStringLiteral("Velmora English Narrator")) < 0);
        const bool answered = AnswerModal([&] { speech->btDownloadVoice->click(); },
            [&](QWidget* Modal) {
                QCOMPARE(Modal, static_cast<QWidget*>(wizard));
                // Three clicks walk through the pages: to the voices, to the download list and
                // then Finish. Row 1 has to be checked between the first and the second.
                wizard->btnNext->click();
                wizard->cbVoices->item(1)->setCheckState(Qt::Checked);
                wizard->btnNext->click();
                wizard->btnNext->click();
            });
        // Fails here if the button opened no window, before the checks on files and the voice
        // list.
        QVERIFY(answered);
        // The target is the Voices folder below the program's DataFolder, not the folder that
        // Voices() names for the other tests.
        QVERIFY(QFile::exists(QString::fromStdString(DataFolder)
            + QStringLiteral("Voices/velmora-en-narrator.voice")));
        QVERIFY(speech->cmbEngines->findText(QStringLiteral("Velmora English Narrator")) >= 0);
        program.reset();
        SaveSettings();
    }
};

VELMORA_GUI_TEST_MAIN(VoiceWizardTest)
#include "VoiceWizardTest.moc"
