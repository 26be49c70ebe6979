// The options panel and the page layout: where the page stands on its table and which frame parts
// each layout shows, as plain functions; then the panel driven through its controls -- defaults
// written when it is filled, no change events meanwhile, changes stored and sent on for the page,
// the code page matched without regard to case, the layouts, the page size, the table texture.
#include "GuiTestSupport.h"

#include "app/unitSettings.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "platform/unitTilePanel.h"
#include "reader/unitOptionsPanel.h"
#include "reader/unitPageLayout.h"
#include "reader/unitPaging.h"
#include "render/unitViewerFuncs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

// Drives a real options panel against a small stand of plain widgets and checks what reaches the
// global option lists, the book's state, the paging controller and the page widgets. The first
// tests call the layout functions directly with fixed numbers; the later ones look up controls by
// object name, operate them and read back the stored values. Each test starts from fresh global
// lists, book, widgets, controller and panel, built in that order and taken down with the panel
// first. Only the temporary folder lives through the whole run, so files written by one test are
// still there for the next.
class TOptionsPanelTest : public QObject {
    Q_OBJECT

private:
    // Doubles as the data folder, so the copied table picture ends up here.
    QTemporaryDir FFolder;
    std::unique_ptr<TBookObject> FBook;
    std::unique_ptr<QWidget> FHost;
    std::unique_ptr<TOptionsPanel> FPanel;
    std::unique_ptr<TPagingController> FPaging;
    // Holds plain pointers. Most of the widgets belong to FHost through their parents, and
    // btCloseOptions belongs to the panel.
    TLayoutWidgets FLayout;

    // Searches the panel's whole object tree for a child of type T with this object name, so
    // renaming a control in the panel breaks the tests at run time and not at compile time.
    template <typename T> T* Find(const char* Name)
    {
        // A QVERIFY would not compile here, as it leaves the function without a value; a missing
        // control therefore ends the test program.
        T* child = FPanel->findChild<T*>(QLatin1String(Name));
        if (!child)
            qFatal("no control %s", Name);
        return child;
    }

    // Makes an empty widget to stand for one part of the main window. The host owns it, so nobody
    // deletes it by hand.
    QWidget* Part(const char* Name)
    {
        auto* widget = new QWidget(FHost.get());
        widget->setObjectName(QLatin1String(Name));
        return widget;
    }

private slots:
    // When this fails, Qt Test skips the remaining tests, which could not store anything without
    // the folder.
    void initTestCase() { QVERIFY(FFolder.isValid()); }

    // Runs before each test function and before each data row, so no test sees options stored by
    // another.
    void init()
    {
        // The panel is given no option list of its own; the tests set and read its values through
        // these globals, which therefore have to exist before the panel does.
        Options = std::make_unique<TOptionsList>();
        Encodings = std::make_unique<TOptionsList>();
        // The shipped list is loaded, so the rows and names expected below depend on the order of
        // its entries.
        Encodings->LoadFromFile(
            (BuildFolder() + QStringLiteral("data/encodings.dat")).toStdString());
        // The closing slash matters to code that appends a file name directly to the folder.
        DataFolder = (FFolder.path() + QLatin1Char('/')).toStdString();
        FBook = std::make_unique<TBookObject>();

        FHost = std::make_unique<QWidget>();
        FHost->resize(1000, 800);
        // Clears the pointers left from the previous test, whose widgets were deleted with their
        // host.
        FLayout = TLayoutWidgets();
        FLayout.panDisplay = Part("panDisplay");
        FLayout.panDisplay->setGeometry(0, 0, 1000, 700);
        FLayout.panToolbar = Part("panToolbar");
        FLayout.panUpperBar = Part("panUpperBar");
        FLayout.panFrameBottom = Part("panFrameBottom");
        FLayout.panFrameLeft = Part("panFrameLeft");
        FLayout.panFrameRight = Part("panFrameRight");
        // The table is a child of the reading surface, and the page, its shadow and the trail are
        // children of the table, so their geometry is measured from the table's corner.
        FLayout.panMargin = new TTilePanel(FLayout.panDisplay);
        // The round size of 800 by 600 makes the page rectangles below easy to work out by hand.
        FLayout.panMargin->setGeometry(0, 0, 800, 600);
        FLayout.Shadow = new QWidget(FLayout.panMargin);
        FLayout.Display = new TBrowserView(TPageKind::pkLocal, FLayout.panMargin);
        FLayout.panPageTrail = new QWidget(FLayout.panMargin);
        FPaging = std::make_unique<TPagingController>();
        FPanel = std::make_unique<TOptionsPanel>();
        // The close button is part of the panel but is placed together with the page, so the
        // layout needs a pointer to it before Setup.
        FLayout.btCloseOptions = FPanel->btCloseOptions;
        FPanel->Setup(FLayout, FPaging.get());
        FPanel->SetBook(FBook.get());
    }

    // Takes things down against the order of their making, so that the panel goes while the
    // widgets, controller and book it was given still exist.
    void cleanup()
    {
        // Has to come before the host: one test makes the panel a child of FHost, and a host
        // deleted first would delete the panel too, leaving this pointer to delete it a second
        // time.
        FPanel.reset();
        FPaging.reset();
        FHost.reset();
        FBook.reset();
        Encodings.reset();
        Options.reset();
    }

    // Width and height are percentages of the table, and the page is centred in what is left. The
    // shadow is moved 3 pixels right and down and is 3 pixels larger both ways.
    void pageGeometry_data()
    {
        QTest::addColumn<QSize>("table");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("page");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<QRect>("shadowRect");
        // 50 percent of 800 is 400, leaving 200 on either side; 90 percent of 600 is 540, leaving
        // 30 above and below.
        QTest::newRow("half the width of an 800 pixel table")
            << QSize(800, 600) << 50 << 90 << QRect(200, 30, 400, 540) << true
            << QRect(203, 33, 403, 543);
        // 90 percent of 1001 is 900.9 and becomes 901, and 96 percent of 701 is 672.96 and becomes
        // 673. The rests of 100 and 28 pixels are halved to 50 and 14.
        QTest::newRow("shipped sizes, rounded")
            << QSize(1001, 701) << 90 << 96 << QRect(50, 14, 901, 673) << true
            << QRect(53, 17, 904, 676);
        // The left edge is (100 - 94) / 2 = 3. One edge this close to the table's border is enough
        // to drop the shadow, although the top edge stands at 25.
        QTest::newRow("left edge at 3 pixels casts no shadow")
            << QSize(100, 100) << 94 << 50 << QRect(3, 25, 94, 50) << false << QRect();
        QTest::newRow("top edge at 3 pixels casts no shadow")
            << QSize(100, 100) << 50 << 94 << QRect(25, 3, 50, 94) << false << QRect();
        QTest::newRow("full table")
            << QSize(800, 600) << 100 << 100 << QRect(0, 0, 800, 600) << false << QRect();
        // A missing number is read as -1. The size then comes out as zero and not negative, at the
        // middle of the table, while the shadow still counts as visible with its 3 extra pixels.
        QTest::newRow("missing settings give no visible page") << QSize(800,
            600) << -1 << -1 << QRect(400, 300, 0, 0) << true << QRect(403, 303, 3, 3);
    }
    void pageGeometry()
    {
        QFETCH(QSize, table);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QRect, page);
        QFETCH(bool, shadow);
        QFETCH(QRect, shadowRect);
        const TPageGeometry g = ComputePageGeometry(table, width, height);
        QCOMPARE(g.Page, page);
        QCOMPARE(g.ShadowVisible, shadow);
        // Without a shadow its rectangle is left unchecked, so the empty QRect in those rows is a
        // mere filler.
        if (shadow)
            QCOMPARE(g.Shadow, shadowRect);
    }

    // The professional layout swaps the upper bar for the toolbar. The frame needs both the normal
    // layout and the frame setting.
    void frameLayout_data()
    {
        QTest::addColumn<bool>("professional");
        QTest::addColumn<bool>("showFrame");
        QTest::addColumn<bool>("toolbar");
        QTest::addColumn<bool>("upperBar");
        QTest::addColumn<bool>("frame");
        QTest::newRow("normal with frame") << false << true << false << true << true;
        QTest::newRow("normal without frame") << false << false << false << true << false;
        QTest::newRow("professional hides the frame it was asked for")
            << true << true << true << false << false;
        QTest::newRow("professional without frame") << true << false << true << false << false;
    }
    void frameLayout()
    {
        QFETCH(bool, professional);
        QFETCH(bool, showFrame);
        QFETCH(bool, toolbar);
        QFETCH(bool, upperBar);
        QFETCH(bool, frame);
        const TFrameLayout layout = ComputeFrameLayout(professional, showFrame);
        QCOMPARE(layout.Toolbar, toolbar);
        QCOMPARE(layout.UpperBar, upperBar);
        QCOMPARE(layout.Frame, frame);
    }

    // Seven pixels of three bytes make 21, which QImage pads to 24 per row, so an odd width would
    // reveal code that takes the rows as unpadded.
    void tableTileIsTheTextureAt24Bits()
    {
        QImage texture(7, 5, QImage::Format_ARGB32);
        texture.fill(QColor(10, 200, 30));
        const QImage tile = MakeTableTile(texture);
        QCOMPARE(tile.size(), QSize(7, 5));
        QCOMPARE(tile.format(), QImage::Format_RGB888);
        // The last pixel of the last row is the one that a wrong row length would spoil first.
        QCOMPARE(tile.pixelColor(6, 4), QColor(10, 200, 30));
        // A texture that could not be loaded gives a null tile, not a failure.
        QVERIFY(MakeTableTile(QImage()).isNull());
    }

    void panelHasItsTabsInOrder()
    {
        auto* tabs = Find<QTabWidget>("pagOptions");
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->tabText(i);
        QCOMPARE(names,
            QStringList({ "Font", "Encoding", "Colors", "AutoScroll", "Page Layout", "Voice" }));
        // The sizes set by other tests, from 30 to 40, lie inside this range; a value outside it
        // would be clamped by the spin box.
        QCOMPARE(Find<QSpinBox>("edFontSize")->minimum(), 5);
        QCOMPARE(Find<QSpinBox>("edFontSize")->maximum(), 100);
        QCOMPARE(Find<QPushButton>("panPoemColor")->toolTip(), QStringLiteral("Click to Edit"));
        QCOMPARE(Find<QToolButton>("btCloseOptions")->toolTip(), QStringLiteral("Close"));
    }

    void fillingWritesTheDefaultsWithoutChangeEvents()
    {
        // The spy is set before filling, so an event let through while the controls get their
        // values would be counted.
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        FPanel->LoadOptionsPanel();
        QCOMPARE(apply.count(), 0);
        // Filling has to switch the events on again, or later changes by the user would be
        // ignored.
        QVERIFY(FPanel->ChangeEvents());
        // Keys that were unset before the filling, with the text expected in the options
        // afterwards. Colours are stored as RRGGBB.
        const struct {
            const char* Key;
            const char* Value;
        } defaults[] = {
            { "Font Name", "Arial" },
            { "Font Size", "22" },
            { "Background Color", "C0CBCA" },
            { "Normal Font Color", "375060" },
            { "Title Font Color", "375060" },
            { "Epigraph Font Color", "375060" },
            { "Poem Font Color", "375060" },
            { "Page Margin", "10" },
        };
        for (const auto& d : defaults)
            QCOMPARE(QString::fromStdString(Options->GetValue(d.Key)), QLatin1String(d.Value));
        // The code page belongs to the book and not to the program, so its default goes into the
        // book's state.
        QCOMPARE(FBook->CurrentState()->GetValue("Encoding"), std::string("Windows-1252"));
        QCOMPARE(Find<QSpinBox>("edFontSize")->value(), 22);
        QCOMPARE(Find<QSpinBox>("edPageMargin")->value(), 10);
        QCOMPARE(Find<QPushButton>("panBackgroundColor")->property("color").value<QColor>(),
            QColor(0xC0, 0xCB, 0xCA));
        auto* encodings = Find<QListWidget>("lsEncodings");
        // One row for each entry lets a row number serve as an index into Encodings.
        QCOMPARE(encodings->count(), Encodings->Count());
        QCOMPARE(
            encodings->currentItem()->text(), QStringLiteral("Western European (Windows-1252)"));
    }

    // The counterpart of the defaults: a value set beforehand has to survive the filling and show
    // up in its control.
    void fillingKeepsValuesThatAreSet()
    {
        Options->SetValue("Font Name", "DejaVu Serif");
        Options->SetInt("Font Size", 31);
        // Pure red tells the byte order: read the other way round, FF0000 would come out as blue.
        Options->SetValue("Title Font Color", "FF0000");
        FPanel->LoadOptionsPanel();
        QCOMPARE(Options->GetValue("Font Name"), std::string("DejaVu Serif"));
        QCOMPARE(Find<QSpinBox>("edFontSize")->value(), 31);
        QCOMPARE(
            Find<QPushButton>("panTitlColor")->property("color").value<QColor>(), QColor(Qt::red));
    }

    void encodingIsMatchedWithoutRegardToCase()
    {
        // The lower-case name has to select the row spelled KOI8-R; a book may carry either
        // spelling.
        FBook->CurrentState()->SetValue("Encoding", "koi8-r");
        FPanel->LoadOptionsPanel();
        QCOMPARE(Find<QListWidget>("lsEncodings")->currentItem()->text(),
            QStringLiteral("Cyrillic (KOI8-R)"));
        QCOMPARE(FindEncodingIndex(*Encodings, "WINDOWS-1251"), 2);
        // An unknown name gives -1, which callers have to tell apart from row 0.
        QCOMPARE(FindEncodingIndex(*Encodings, "no such charset"), -1);
    }

    void changedFontSizeIsStoredAndAsksForApplyOptions()
    {
        FPanel->LoadOptionsPanel();
        // Set after the filling, so the count starts with the user's change.
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        // The box stands at 22 by now. Setting 22 again would send no signal, as a spin box
        // reports real changes only.
        Find<QSpinBox>("edFontSize")->setValue(30);
        QCOMPARE(apply.count(), 1);
        QCOMPARE(Options->GetInt("Font Size"), 30);
        // Storing a font size must leave the book's code page as it was.
        QCOMPARE(FBook->CurrentState()->GetValue("Encoding"), std::string("Windows-1252"));
    }

    void changedEncodingAndMarginAreStored()
    {
        FPanel->LoadOptionsPanel();
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        // Row 2 is the Windows-1251 entry, the same index that FindEncodingIndex gives for it.
        Find<QListWidget>("lsEncodings")->setCurrentRow(2);
        QCOMPARE(FBook->CurrentState()->GetValue("Encoding"), std::string("Windows-1251"));
        Find<QSpinBox>("edPageMargin")->setValue(25);
        QCOMPARE(Options->GetInt("Page Margin"), 25);
        // The margin goes to the paging controller as well as to the options, since paging
        // measures its lines with it.
        QCOMPARE(FPaging->PageMargin(), 25);
        // One request came from the code page and one from the margin.
        QCOMPARE(apply.count(), 2);
    }

    void changesAreIgnoredWhileChangeEventsAreOff()
    {
        FPanel->LoadOptionsPanel();
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        // The same switch that guards the filling. The controls still move, but nothing may be
        // stored.
        FPanel->SetChangeEvents(false);
        Find<QSpinBox>("edFontSize")->setValue(40);
        Find<QSlider>("trPageWidth")->setValue(40);
        QCOMPARE(apply.count(), 0);
        QCOMPARE(Options->GetInt("Font Size"), 22);
        // The page width has no default from the filling, so the unset key still reads as -1.
        QCOMPARE(Options->GetInt("Page Width"), -1);
    }

    void fontDialogChoiceIsStoredOnce()
    {
        FPanel->LoadOptionsPanel();
        int startSize = 0;
        // Replaces the modal dialog, which would wait for a user. The chooser gets the current
        // font by reference, changes it in place and returns true to accept.
        FPanel->SetFontChooser([&](QFont& Font) {
            startSize = Font.pointSize();
            Font.setFamily(QStringLiteral("DejaVu Serif"));
            Font.setPointSize(18);
            return true;
        });
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        QTest::mouseClick(Find<QPushButton>("btFont"), Qt::LeftButton);
        QCOMPARE(startSize, 22);
        // Family and size both changed, yet the page is asked to refresh once and not once per
        // control.
        QCOMPARE(apply.count(), 1);
        QCOMPARE(Options->GetValue("Font Name"), std::string("DejaVu Serif"));
        QCOMPARE(Options->GetInt("Font Size"), 18);

        // Returning false means the dialog was cancelled; the count must stay where it was.
        FPanel->SetFontChooser([](QFont&) { return false; });
        QTest::mouseClick(Find<QPushButton>("btFont"), Qt::LeftButton);
        QCOMPARE(apply.count(), 1);
    }

    void colourDialogChoiceIsStored()
    {
        FPanel->LoadOptionsPanel();
        // The chosen colour is written back as RRGGBB, so 0x12, 0x34, 0x56 has to become 123456.
        FPanel->SetColorChooser([](QColor& Color) {
            Color = QColor(0x12, 0x34, 0x56);
            return true;
        });
        QSignalSpy apply(FPanel.get(), &TOptionsPanel::ApplyOptionsRequested);
        QTest::mouseClick(Find<QPushButton>("panEpigColor"), Qt::LeftButton);
        QCOMPARE(apply.count(), 1);
        QCOMPARE(Options->GetValue("Epigraph Font Color"), std::string("123456"));
        // A neighbouring colour is checked too, to catch a button tied to the wrong key.
        QCOMPARE(Options->GetValue("Poem Font Color"), std::string("375060"));
    }

    void pageSlidersPlaceThePageOnTheTable()
    {
        // The height is set first, so that the width change alone completes the geometry checked
        // below.
        Find<QSlider>("trPageHeight")->setValue(90);
        // The trail covers a cut line at its old place. Once the page changes size that place is
        // wrong, so the width change has to hide it.
        FLayout.panPageTrail->show();
        Find<QSlider>("trPageWidth")->setValue(50);
        QCOMPARE(Options->GetInt("Page Width"), 50);
        QCOMPARE(Options->GetInt("Page Height"), 90);
        QCOMPARE(FLayout.Display->geometry(), QRect(200, 30, 400, 540));
        QCOMPARE(FLayout.Shadow->geometry(), QRect(203, 33, 403, 543));
        // isHidden reads the widget's own flag. The host is not shown in this test, so isVisible
        // would be false for shown parts as well.
        QVERIFY(FLayout.panPageTrail->isHidden());
    }

    void layoutsShowAndHideTheFrame()
    {
        // Stays TRUE during the professional layout, which lets the frame come back when the
        // normal layout is chosen again.
        Options->SetBool("Show Frame", true);
        auto* layouts = Find<QButtonGroup>("grpLayout");
        // Button 1 is the professional layout and button 0 the normal one.
        layouts->button(1)->click();
        QCOMPARE(Options->GetValue("Professional Layout"), std::string("TRUE"));
        QVERIFY(!FLayout.panToolbar->isHidden());
        QVERIFY(FLayout.panUpperBar->isHidden());
        QVERIFY(FLayout.panFrameLeft->isHidden());
        QVERIFY(FLayout.panFrameBottom->isHidden());
        layouts->button(0)->click();
        QCOMPARE(Options->GetValue("Professional Layout"), std::string("FALSE"));
        QVERIFY(FLayout.panToolbar->isHidden());
        QVERIFY(!FLayout.panUpperBar->isHidden());
        QVERIFY(!FLayout.panFrameLeft->isHidden());
        QVERIFY(!FLayout.panFrameRight->isHidden());

        // Brings the box to a known state first, so that the click after it is sure to clear it.
        // setChecked does not send the clicked signal.
        Find<QCheckBox>("ckShowFrame")->setChecked(true);
        Find<QCheckBox>("ckShowFrame")->click();
        QCOMPARE(Options->GetValue("Show Frame"), std::string("FALSE"));
        QVERIFY(FLayout.panFrameBottom->isHidden());
    }

    void startSettingsApplyTheSavedLayout()
    {
        // The values are put in place before loading, as a saved configuration would supply them,
        // and one call has to carry them to the widgets, the controls and the paging margin.
        Options->SetBool("Professional Layout", true);
        Options->SetBool("Show ScrollBar", true);
        Options->SetInt("Page Width", 60);
        Options->SetInt("Page Height", 70);
        Options->SetInt("Page Margin", 14);
        FPanel->LoadStartSettings();
        QVERIFY(!FLayout.panToolbar->isHidden());
        QVERIFY(FLayout.panUpperBar->isHidden());
        QVERIFY(Find<QRadioButton>("rbProfessionalLayout")->isChecked());
        QVERIFY(Find<QCheckBox>("cbShowScrollBar")->isChecked());
        QCOMPARE(Find<QSlider>("trPageWidth")->value(), 60);
        QCOMPARE(Find<QSlider>("trPageHeight")->value(), 70);
        QCOMPARE(FPaging->PageMargin(), 14);
        // No language was set in this test, and the box falls back to English.
        QCOMPARE(FPanel->cbLanguage->currentText(), QStringLiteral("English"));
    }

    void tableTextureIsTiledAndChanged()
    {
        const QString picture = FFolder.filePath(QStringLiteral("wood.png"));
        QImage wood(16, 16, QImage::Format_RGB32);
        wood.fill(QColor(120, 80, 40));
        QVERIFY(wood.save(picture));
        // The chooser returns a path in place of a file dialog.
        FPanel->SetPictureChooser([&] { return picture; });
        QTest::mouseClick(Find<QPushButton>("btChangeTexture"), Qt::LeftButton);
        const QString stored = QString::fromStdString(Options->GetValue("Table Texture Path"));
        // The chosen picture is taken over as table.png in the data folder, so the table does not
        // depend on the user's own file staying where it was.
        QCOMPARE(stored, FFolder.filePath(QStringLiteral("table.png")));
        QVERIFY(QFile::exists(stored));
        // Choosing a picture does not switch the texture on; that takes the check box.
        QVERIFY(!FLayout.panMargin->HasTile());

        Find<QCheckBox>("ckTexturedTable")->click();
        QCOMPARE(Options->GetValue("Textured Table"), std::string("TRUE"));
        QVERIFY(FLayout.panMargin->HasTile());
        // The picture has a single colour, so whichever pixel is read tells whether the right file
        // was loaded.
        QCOMPARE(FLayout.panMargin->Tile().toImage().pixelColor(3, 3), QColor(120, 80, 40));
        Find<QCheckBox>("ckTexturedTable")->click();
        QCOMPARE(Options->GetValue("Textured Table"), std::string("FALSE"));
        QVERIFY(!FLayout.panMargin->HasTile());

        // An empty path stands for a cancelled dialog, and the earlier texture has to remain.
        FPanel->SetPictureChooser([] { return QString(); });
        QTest::mouseClick(Find<QPushButton>("btChangeTexture"), Qt::LeftButton);
        QCOMPARE(QString::fromStdString(Options->GetValue("Table Texture Path")), stored);
    }

    void closeButtonStandsAtTheRightEdgeOfTheReadingSurface()
    {
        // The panel joins the host, so that its x coordinates and those of the reading surface
        // start from the same edge.
        FPanel->setParent(FHost.get());
        FPanel->setGeometry(0, 700, 1000, 100);
        // Narrower than the panel by 100 pixels, so a button placed by the panel's own width would
        // miss the expected spot.
        FLayout.panDisplay->setGeometry(0, 0, 900, 700);
        LayoutPage(FLayout);
        QCOMPARE(FLayout.btCloseOptions, static_cast<QWidget*>(FPanel->btCloseOptions));
        // QRect::right is the last column inside the rectangle, hence the added 1. The button ends
        // 2 pixels short of the surface, at 898.
        QCOMPARE(FPanel->btCloseOptions->geometry().right() + 1, 900 - 2);
    }

    void scrollBarBoxIsStoredAndRefreshesTheShownPage()
    {
        const QString page = FFolder.filePath(QStringLiteral("tall.html"));
        WriteFile(
            page, "<!DOCTYPE html><html><body><div style='height:3000px'>x</div></body></html>");
        // A view 300 pixels high on a page of 3000 leaves something to scroll.
        FLayout.Display->resize(400, 300);
        QVERIFY(FLayout.Display->NavigateAndWait(page));
        // Set after the first load has ended, so a signal counted here comes from the refresh.
        QSignalSpy loads(FLayout.Display, &TBrowserView::LoadFinished);
        Find<QCheckBox>("cbShowScrollBar")->click();
        QCOMPARE(Options->GetValue("Show ScrollBar"), std::string("TRUE"));
        // The load finishes later, in the event loop, so the test has to wait for it before it
        // clicks again.
        QVERIFY(loads.wait(30000));
        Find<QCheckBox>("cbShowScrollBar")->click();
        QCOMPARE(Options->GetValue("Show ScrollBar"), std::string("FALSE"));
    }

    void closeButtonAsksForTheOptionsCommand()
    {
        // The panel does not close itself; it sends a request, and its owner decides.
        QSignalSpy close(FPanel.get(), &TOptionsPanel::CloseRequested);
        QTest::mouseClick(Find<QToolButton>("btCloseOptions"), Qt::LeftButton);
        QCOMPARE(close.count(), 1);
    }

    void voiceLogCollectsLines()
    {
        FPanel->AddVoiceLog(QStringLiteral("Sound engine initialized"));
        FPanel->AddVoiceLog(QStringLiteral("second"));
        // Lines are joined by a newline with none after the last.
        QCOMPARE(
            FPanel->memoVoice->toPlainText(), QStringLiteral("Sound engine initialized\nsecond"));
    }
};

VELMORA_GUI_TEST_MAIN(TOptionsPanelTest)
#include "OptionsPanelTest.moc"
