/*
 * Builds the options panel's tabs, fills their controls from the saved settings and carries each
 * change back to the settings, the open book and the page. The constructor only creates and
 * connects the controls; Setup must hand over the window's widgets and the paging controller
 * before LoadStartSettings, which applies the saved look to them. LoadOptionsPanel fills the
 * controls behind OptionsChanged, which stores them together and asks for the page to be shown
 * again through ApplyOptionsRequested. The sliders, check boxes and layout buttons act on the
 * window directly instead. The text encoding belongs to the open book's state, while the other
 * choices go to the program's settings. Filling a control raises the same signals as a person's
 * change, so the loading code silences them by the change flag or a signal blocker.
 */
#include "reader/unitOptionsPanel.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"
#include "common/unitAnsi.h"
#include "common/unitStdMessages.h"
#include "persist/unitBookObject.h"
#include "platform/unitBrowser.h"
#include "reader/unitPaging.h"
#include "render/unitViewerFuncs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The program's dark look, as the library windows have it: the panel sits on the reading surface.
const char* const kPanelStyle
    = "#panOptions, #panOptions QWidget { background: rgb(0, 62, 86); color: rgb(190, 255, 150); }"
      "#panOptions QTabWidget::pane { border: 1px solid rgb(0, 116, 125); }"
      "#panOptions QTabBar::tab { background: rgb(0, 44, 62); color: rgb(0, 190, 200);"
      " border: 1px solid rgb(0, 116, 125); border-bottom: none; padding: 4px 12px; }"
      "#panOptions QTabBar::tab:selected { background: rgb(0, 62, 86); color: lime; }"
      "#panOptions QTabBar::tab:hover { color: lime; }"
      "#panOptions QGroupBox { border: 1px solid rgb(0, 116, 125); margin-top: 1.1em; padding-top: 6px; }"
      "#panOptions QGroupBox::title { subcontrol-origin: margin; left: 8px; color: rgb(128, 255, 0); }"
      "#panOptions QPushButton { background: rgb(0, 44, 62); color: rgb(0, 210, 220);"
      " border: 1px solid rgb(0, 116, 125); padding: 3px 10px; }"
      "#panOptions QPushButton:hover { color: lime; border-color: lime; }"
      "#panOptions QSpinBox, #panOptions QComboBox, #panOptions QListWidget, #panOptions QPlainTextEdit"
      " { background: rgb(0, 36, 50); color: rgb(128, 255, 0); border: 1px solid rgb(0, 116, 125);"
      " selection-background-color: rgb(0, 116, 125); selection-color: white; }"
      "#panOptions QCheckBox, #panOptions QRadioButton, #panOptions QLabel { background: transparent; }"
      "#panOptions QToolButton#btCloseOptions { color: rgb(0, 116, 125); border: none; font-weight: bold; }"
      "#panOptions QToolButton#btCloseOptions:hover { color: lime; }";

// A setting and the text it starts with; numbers and colours are kept as text too.
struct TOptionDefault {
    const char* Key;
    const char* Value;
};

// WriteOptionDefaults puts these in where a value is empty. The font size 22 and the margin 10
// appear again as fallbacks in LoadOptionsPanel, and 22 in btFontClick, so a change here has to be
// made there as well.
const TOptionDefault kOptionDefaults[] = {
    { "Font Name", "Arial" },
    { "Font Size", "22" },
    { "Background Color", "C0CBCA" },
    { "Normal Font Color", "375060" },
    { "Title Font Color", "375060" },
    { "Epigraph Font Color", "375060" },
    { "Poem Font Color", "375060" },
    { "Page Margin", "10" },
};

// Serves both as the encoding given to a book that has none and as the row selected while no book
// is open.
const char* const kDefaultEncoding = "Windows-1252";

// Settings hold bytes in the ANSI code page and controls hold Unicode. FromBytes and ToBytes use
// the same code page, so a name read from the settings is written back in the same form.
QString FromBytes(const std::string& S)
{
    return QString::fromStdWString(AnsiToWide(S, AnsiCodePage()));
}

std::string ToBytes(const QString& S) { return WideToAnsi(S.toStdWString(), AnsiCodePage()); }

// A TColor keeps red in its lowest byte, the reverse of the usual RRGGBB order: 0x563E00 becomes
// red 0, green 62, blue 86. Bits above the lower 24 are dropped.
QColor ToQColor(TColor Color)
{
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

// The inverse of ToQColor; the alpha of the colour is not carried over.
TColor FromQColor(const QColor& Color)
{
    return TColor(Color.red()) | (TColor(Color.green()) << 8) | (TColor(Color.blue()) << 16);
}

// A pointer to member lets one constant table serve any panel object, although the buttons are
// created per panel.
struct TSwatchKey {
    QPushButton* TOptionsPanel::*Swatch;
    const char* Key;
};

// Connecting, loading and storing the colours all run over this table. A further colour needs a
// row here, a default in kOptionDefaults and a button in the swatches of BuildControls; a row here
// without a button would leave a null pointer to be used.
const TSwatchKey kSwatchKeys[] = {
    { &TOptionsPanel::panBackgroundColor, "Background Color" },
    { &TOptionsPanel::panNormColor, "Normal Font Color" },
    { &TOptionsPanel::panTitlColor, "Title Font Color" },
    { &TOptionsPanel::panEpigColor, "Epigraph Font Color" },
    { &TOptionsPanel::panPoemColor, "Poem Font Color" },
};

// Returns the widget so that creating, naming and assigning fit in one expression. The name is
// also what style sheet selectors such as #btCloseOptions match.
template <typename T> T* Named(T* Widget, const char* Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// Holds the panel's change flag down for a scope and restores the value it found, not simply true,
// so scopes can nest and an exception cannot leave the flag off. It quiets just OptionsChanged and
// trPageWidthChange; the check box handlers do not look at the flag and need a QSignalBlocker.
class TChangeEventsOff {
public:
    explicit TChangeEventsOff(TOptionsPanel& Panel)
        : FPanel(Panel)
        , FWas(Panel.ChangeEvents())
    {
        Panel.SetChangeEvents(false);
    }
    ~TChangeEventsOff() { FPanel.SetChangeEvents(FWas); }
    TChangeEventsOff(const TChangeEventsOff&) = delete;
    TChangeEventsOff& operator=(const TChangeEventsOff&) = delete;

private:
    TOptionsPanel& FPanel;
    bool FWas;
};

}

// Fills in empty values only, so a stored "0" stays as it is. State is null when no book is open,
// and then the encoding is left alone.
void WriteOptionDefaults(TOptionsList& Settings, TOptionsList* State)
{
    for (const TOptionDefault& d : kOptionDefaults) {
        if (Settings.GetValue(d.Key).empty())
            Settings.SetValue(d.Key, d.Value);
    }
    if (State && State->GetValue("Encoding").empty())
        State->SetValue("Encoding", kDefaultEncoding);
}

// In the encodings list the name is what the person sees and the value is the charset, so the
// search goes by value. Letter case is ignored: "windows-1252" finds "Windows-1252". The first
// match wins, and -1 means there is none.
int FindEncodingIndex(const TOptionsList& List, const std::string& Charset)
{
    for (int i = 0; i < List.Count(); ++i) {
        if (AnsiSameText(List.GetValueAt(i), Charset))
            return i;
    }
    return -1;
}

TOptionsPanel::TOptionsPanel(QWidget* Parent)
    : QWidget(Parent)
{
    // The selectors of kPanelStyle start from this object name; under another name the style would
    // not match.
    setObjectName(QStringLiteral("panOptions"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kPanelStyle));
    // The controls have to exist before ConnectHandlers uses them, and the ranges and states set
    // while building reach no handler because nothing is connected yet.
    BuildControls();
    ConnectHandlers();
}

void TOptionsPanel::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    btCloseOptions = Named(new QToolButton(this), "btCloseOptions");
    btCloseOptions->setText(QStringLiteral("X"));
    btCloseOptions->setToolTip(QStringLiteral("Close"));
    btCloseOptions->setAutoRaise(true);
    // Fixing the size also makes height() answer 20 at once, which the spacing below reads; before
    // that a new child reports Qt's default size.
    btCloseOptions->setFixedSize(20, 20);
    // Placed by LayoutPage at the right edge of the reading surface, over the row kept free here.
    layout->addSpacing(btCloseOptions->height());
    pagOptions = Named(new QTabWidget(this), "pagOptions");
    layout->addWidget(pagOptions);

    // Each tab page is created without a parent and becomes the tab widget's own at its addTab.
    auto* font = new QWidget;
    auto* fontForm = new QFormLayout(font);
    btFont = Named(new QPushButton(QStringLiteral("Font Style"), font), "btFont");
    edFontSize = Named(new QSpinBox(font), "edFontSize");
    edFontSize->setRange(5, 100);
    cbLanguage = Named(new QComboBox(font), "cbLanguage");
    fontForm->addRow(btFont);
    fontForm->addRow(QStringLiteral("Font Size"), edFontSize);
    fontForm->addRow(QStringLiteral("Language"), cbLanguage);
    pagOptions->addTab(font, QStringLiteral("Font"));

    auto* encoding = new QWidget;
    auto* encodingLayout = new QVBoxLayout(encoding);
    lsEncodings = Named(new QListWidget(encoding), "lsEncodings");
    encodingLayout->addWidget(lsEncodings);
    pagOptions->addTab(encoding, QStringLiteral("Encoding"));

    auto* colors = new QWidget;
    auto* colorsForm = new QFormLayout(colors);
    const struct {
        // The address of the panel's member, through which the loop below stores the new button.
        QPushButton** Swatch;
        const char* Name;
        const char* Caption;
    } swatches[] = {
        { &panBackgroundColor, "panBackgroundColor", "Background" },
        { &panNormColor, "panNormColor", "Normal Text" },
        { &panTitlColor, "panTitlColor", "Titles" },
        { &panEpigColor, "panEpigColor", "Epigraphs" },
        { &panPoemColor, "panPoemColor", "Poems" },
    };
    for (const auto& s : swatches) {
        *s.Swatch = Named(new QPushButton(colors), s.Name);
        (*s.Swatch)->setToolTip(QStringLiteral("Click to Edit"));
        (*s.Swatch)->setFixedSize(48, 20);
        colorsForm->addRow(QLatin1String(s.Caption), *s.Swatch);
    }
    pagOptions->addTab(colors, QStringLiteral("Colors"));

    auto* scroll = new QWidget;
    auto* scrollLayout = new QHBoxLayout(scroll);
    trScrollSpeed = Named(new QSlider(Qt::Horizontal, scroll), "trScrollSpeed");
    trScrollSpeed->setRange(0, 100);
    edScrollSpeed = Named(new QSpinBox(scroll), "edScrollSpeed");
    edScrollSpeed->setRange(0, 100);
    scrollLayout->addWidget(trScrollSpeed, 1);
    scrollLayout->addWidget(edScrollSpeed);
    pagOptions->addTab(scroll, QStringLiteral("AutoScroll"));

    auto* page = new QWidget;
    auto* pageLayout = new QHBoxLayout(page);
    auto* options
        = Named(new QGroupBox(QStringLiteral(" Layout Options "), page), "grpLayoutOptions");
    auto* optionsForm = new QFormLayout(options);
    edPageMargin = Named(new QSpinBox(options), "edPageMargin");
    edPageMargin->setRange(0, 100);
    trPageWidth = Named(new QSlider(Qt::Horizontal, options), "trPageWidth");
    trPageWidth->setRange(0, 100);
    trPageHeight = Named(new QSlider(Qt::Horizontal, options), "trPageHeight");
    trPageHeight->setRange(0, 100);
    ckShowFrame = Named(new QCheckBox(QStringLiteral("Show Frame"), options), "ckShowFrame");
    ckTexturedTable
        = Named(new QCheckBox(QStringLiteral("Textured Table"), options), "ckTexturedTable");
    btChangeTexture
        = Named(new QPushButton(QStringLiteral("Change Texture"), options), "btChangeTexture");
    optionsForm->addRow(QStringLiteral("Page Margin"), edPageMargin);
    optionsForm->addRow(QStringLiteral("Page Width ( 20 - 100 % )"), trPageWidth);
    optionsForm->addRow(QStringLiteral("Page Height ( 20 - 100 % )"), trPageHeight);
    optionsForm->addRow(ckShowFrame);
    optionsForm->addRow(ckTexturedTable, btChangeTexture);
    pageLayout->addWidget(options, 1);
    auto* right = new QVBoxLayout;
    auto* layoutBox = Named(new QGroupBox(QStringLiteral(" Layout "), page), "grpLayoutBox");
    auto* layoutBoxLayout = new QVBoxLayout(layoutBox);
    grpLayout = Named(new QButtonGroup(layoutBox), "grpLayout");
    auto* normal = Named(new QRadioButton(QStringLiteral("Normal"), layoutBox), "rbNormalLayout");
    auto* professional = Named(
        new QRadioButton(QStringLiteral("Professional"), layoutBox), "rbProfessionalLayout");
    // These ids are what idClicked passes to grpLayoutClick and what LoadStartSettings looks the
    // buttons up by: 0 is normal, 1 is professional.
    grpLayout->addButton(normal, 0);
    grpLayout->addButton(professional, 1);
    normal->setChecked(true);
    layoutBoxLayout->addWidget(normal);
    layoutBoxLayout->addWidget(professional);
    right->addWidget(layoutBox);
    cbShowScrollBar
        = Named(new QCheckBox(QStringLiteral("Show scrollbar"), page), "cbShowScrollBar");
    right->addWidget(cbShowScrollBar);
    right->addStretch();
    pageLayout->addLayout(right);
    pagOptions->addTab(page, QStringLiteral("Page Layout"));

    auto* voice = new QWidget;
    tabVoice = voice;
    auto* voiceLayout = new QVBoxLayout(voice);
    memoVoice = Named(new QPlainTextEdit(voice), "memoVoice");
    memoVoice->setReadOnly(true);
    voiceLayout->addWidget(memoVoice);
    pagOptions->addTab(voice, QStringLiteral("Voice"));
}

void TOptionsPanel::ConnectHandlers()
{
    connect(btCloseOptions, &QToolButton::clicked, this, &TOptionsPanel::CloseRequested);
    connect(btFont, &QPushButton::clicked, this, &TOptionsPanel::btFontClick);
    connect(edFontSize, &QSpinBox::valueChanged, this, &TOptionsPanel::OptionsChanged);
    // This fires on clear() and setCurrentRow() as well as on a click, so refilling the list must
    // happen with change events off.
    connect(lsEncodings, &QListWidget::currentRowChanged, this, &TOptionsPanel::OptionsChanged);
    connect(edPageMargin, &QSpinBox::valueChanged, this, &TOptionsPanel::OptionsChanged);
    for (const TSwatchKey& s : kSwatchKeys) {
        QPushButton* swatch = this->*s.Swatch;
        // The clicked signal does not say which swatch was pressed, so each connection captures
        // its own button.
        connect(
            swatch, &QPushButton::clicked, this, [this, swatch] { ColorButtonPressed(swatch); });
    }
    connect(trPageWidth, &QSlider::valueChanged, this, &TOptionsPanel::trPageWidthChange);
    connect(trPageHeight, &QSlider::valueChanged, this, &TOptionsPanel::trPageWidthChange);
    connect(ckShowFrame, &QCheckBox::toggled, this, &TOptionsPanel::ckShowFrameClick);
    connect(ckTexturedTable, &QCheckBox::toggled, this, &TOptionsPanel::ckTexturedTableClick);
    connect(btChangeTexture, &QPushButton::clicked, this, &TOptionsPanel::btChangeTextureClick);
    // idClicked answers a click but not setChecked, which is why LoadStartSettings calls
    // grpLayoutClick itself.
    connect(grpLayout, &QButtonGroup::idClicked, this, &TOptionsPanel::grpLayoutClick);
    connect(cbShowScrollBar, &QCheckBox::toggled, this, &TOptionsPanel::cbShowScrollBarClick);
    // activated comes only from the person's choice, so filling the box does not store a language
    // or show the restart message.
    connect(cbLanguage, &QComboBox::activated, this, &TOptionsPanel::cbLanguageChange);
}

// The close button is in no layout, so it has to be placed again whenever the panel changes size.
void TOptionsPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    PlaceCloseButton(FLayout);
}

// Keeps a copy of the widget pointers, so it has to be called once they are filled in. Paging may
// be null; its uses here check for that.
void TOptionsPanel::Setup(const TLayoutWidgets& Layout, TPagingController* Paging)
{
    FLayout = Layout;
    FPaging = Paging;
}

// The colour lives in a dynamic property of the button, because it could not be read back simply
// from the style sheet. A swatch that was never set gives an invalid colour.
QColor TOptionsPanel::SwatchColor(const QPushButton* Swatch)
{
    return Swatch->property("color").value<QColor>();
}

// Sets the property that OptionsChanged stores and the background the person sees; changing only
// one would make the panel show a colour other than the saved one.
void TOptionsPanel::SetSwatchColor(QPushButton* Swatch, const QColor& Color)
{
    Swatch->setProperty("color", Color);
    Swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(Color.name()));
}

// Shows the current settings and the open book's encoding without storing the controls or showing
// the page again. It does write missing defaults, so that the reads below find a value.
void TOptionsPanel::LoadOptionsPanel()
{
    if (!Options)
        return;
    // Without this the first setValue that changes a control would run OptionsChanged, which
    // stores the other controls too, and so would overwrite settings not loaded yet.
    const TChangeEventsOff off(*this);
    TOptionsList* state = FBook ? FBook->CurrentState() : nullptr;
    WriteOptionDefaults(*Options, state);
    FFontName = FromBytes(Options->GetValue("Font Name"));
    // The spin box clamps to its range of 5 to 100: a stored 150 shows as 100, and the next
    // OptionsChanged stores 100.
    edFontSize->setValue(Settings().GetInt("Font Size", 22));
    for (const TSwatchKey& s : kSwatchKeys)
        SetSwatchColor(this->*s.Swatch, ToQColor(HexToColor(Options->GetValue(s.Key))));
    edPageMargin->setValue(Settings().GetInt("Page Margin", 10));
    lsEncodings->clear();
    if (Encodings) {
        for (int i = 0; i < Encodings->Count(); ++i)
            lsEncodings->addItem(FromBytes(Encodings->Names(i)));
        const std::string charset = state ? state->GetValue("Encoding") : kDefaultEncoding;
        // An unknown charset gives -1, which selects no row; OptionsChanged then leaves the book's
        // encoding as it is.
        lsEncodings->setCurrentRow(FindEncodingIndex(*Encodings, charset));
    }
}

// Stores the font, encoding, colours and margin together, whichever of them changed, so the
// controls must all be loaded before change events are on.
void TOptionsPanel::OptionsChanged()
{
    if (!FChangeEvents || !Options)
        return;
    try {
        Options->SetInt("Font Size", edFontSize->value());
        Options->SetValue("Font Name", ToBytes(FFontName));
        const int row = lsEncodings->currentRow();
        // The row is -1 with nothing selected, and without a book there is no state to hold an
        // encoding.
        if (row >= 0 && Encodings && row < Encodings->Count() && FBook)
            FBook->CurrentState()->SetValue("Encoding", Encodings->GetValueAt(row));
        for (const TSwatchKey& s : kSwatchKeys)
            Options->SetValue(s.Key, ColorToHex(FromQColor(SwatchColor(this->*s.Swatch))));
        Options->SetInt("Page Margin", edPageMargin->value());
        if (FPaging)
            FPaging->SetPageMargin(edPageMargin->value());
    } catch (...) {
        // A value that cannot be stored leaves the old one; the page is shown again all the same.
    }
    // Sent after the values are stored, so whoever shows the page again finds them in place.
    emit ApplyOptionsRequested();
}

// Brings the window to its saved look at the start. Signals are held back while the controls are
// set, and the effects are then applied by direct calls, so each happens even when a control
// already had the saved value and would have sent no signal.
void TOptionsPanel::LoadStartSettings()
{
    if (!Options)
        return;
    FillLanguageBox();
    {
        // The handlers of these two boxes ignore the change flag, so their signals are blocked
        // instead.
        const QSignalBlocker a(cbShowScrollBar);
        const QSignalBlocker b(ckShowFrame);
        cbShowScrollBar->setChecked(Options->GetBool("Show ScrollBar"));
        ckShowFrame->setChecked(Options->GetBool("Show Frame"));
    }
    if (FLayout.Display)
        FLayout.Display->SetScrollBarsVisible(cbShowScrollBar->isChecked());
    ApplyFrame(FLayout);
    const bool professional = Options->GetBool("Professional Layout");
    grpLayout->button(professional ? 1 : 0)->setChecked(true);
    grpLayoutClick(professional ? 1 : 0);
    {
        // Setting one slider would otherwise run trPageWidthChange, which stores both: with 80 and
        // 90 saved, moving the width to 80 would store the height slider's initial 0 over the 90.
        const TChangeEventsOff off(*this);
        trPageWidth->setValue(Settings().GetInt("Page Width", 0));
        trPageHeight->setValue(Settings().GetInt("Page Height", 0));
    }
    const std::string texture = Options->GetValue("Table Texture Path");
    if (!texture.empty())
        LoadTableTexture(FromBytes(texture));
    // With no stored margin the controller keeps the one it already has.
    if (FPaging)
        FPaging->SetPageMargin(Settings().GetInt("Page Margin", FPaging->PageMargin()));
    // Handles the events queued by the layout changes above before the texture is put on. Other
    // handlers can run inside this call, so the steps before it must leave the panel usable.
    QCoreApplication::processEvents();
    if (Options->GetBool("Textured Table")) {
        // With the signal blocked, the direct call below is the only one; otherwise checking the
        // box would apply the texture a second time.
        const QSignalBlocker blocker(ckTexturedTable);
        ckTexturedTable->setChecked(true);
        ckTexturedTableClick();
    }
}

// English is always the first item and is not taken from the message sections. The item text is
// also the stored value, so an empty or unknown "Current Language" is not found and falls back to
// English at index 0.
void TOptionsPanel::FillLanguageBox()
{
    const QSignalBlocker blocker(cbLanguage);
    cbLanguage->clear();
    cbLanguage->addItem(QStringLiteral("English"));
    if (Messages) {
        for (int i = 0; i < Messages->Count(); ++i)
            cbLanguage->addItem(FromBytes(Messages->GetSection(i)->Name));
    }
    const int index
        = Options ? cbLanguage->findText(FromBytes(Options->GetValue("Current Language"))) : -1;
    cbLanguage->setCurrentIndex(index < 0 ? 0 : index);
}

void TOptionsPanel::AddVoiceLog(const QString& Text) { memoVoice->appendPlainText(Text); }

// Loads into a local picture first, so a missing or unreadable file leaves the previous texture in
// FTexture. This only loads; ckTexturedTableClick puts the picture on the table.
bool TOptionsPanel::LoadTableTexture(const QString& Path)
{
    QImage picture;
    if (!picture.load(Path))
        return false;
    FTexture = picture;
    return true;
}

void TOptionsPanel::btFontClick()
{
    if (!Options)
        return;
    QFont font(FFontName.isEmpty() ? QStringLiteral("Arial") : FFontName);
    const int size = Settings().GetInt("Font Size", 22);
    // QFont refuses a point size of 0 or less, so a stored 0 opens the dialog at 22.
    font.setPointSize(size > 0 ? size : 22);
    // A chooser that has been set takes the place of the dialog; either way the chosen font is
    // read from "font" and the result says whether it was confirmed.
    const bool confirmed = FFontChooser ? FFontChooser(font) : [&] {
        bool ok = false;
        font = QFontDialog::getFont(&ok, font, this, QString(), QFontDialog::ScalableFonts);
        return ok;
    }();
    if (!confirmed)
        return;
    // No control holds the family, so this field is what OptionsChanged stores as "Font Name".
    FFontName = font.family();
    {
        // The spin box would call OptionsChanged by itself and the page would be shown twice. The
        // explicit call below also covers a new family at the same size, for which the spin box
        // sends nothing.
        const TChangeEventsOff off(*this);
        edFontSize->setValue(font.pointSize());
    }
    OptionsChanged();
}

void TOptionsPanel::ColorButtonPressed(QPushButton* Swatch)
{
    QColor color = SwatchColor(Swatch);
    // A cancelled colour dialog returns an invalid colour, so validity stands for confirmation.
    const bool confirmed = FColorChooser ? FColorChooser(color) : [&] {
        color = QColorDialog::getColor(color, this);
        return color.isValid();
    }();
    if (!confirmed)
        return;
    // The swatch must change first, since OptionsChanged reads the colours back from the swatches.
    SetSwatchColor(Swatch, color);
    OptionsChanged();
}

// Serves both sliders and stores both values. A slider reports each step of a drag, so this runs
// repeatedly; it lays the existing page out anew instead of sending ApplyOptionsRequested.
void TOptionsPanel::trPageWidthChange()
{
    if (!FChangeEvents || !Options)
        return;
    Options->SetInt("Page Width", trPageWidth->value());
    Options->SetInt("Page Height", trPageHeight->value());
    LayoutPage(FLayout);
    // The trail LayoutPage hid comes back once the page has laid out at its new size.
    if (FPaging)
        FPaging->ViewResized();
}

void TOptionsPanel::ckShowFrameClick()
{
    if (!Options)
        return;
    // Stored first, because ApplyFrame is given the widgets but not the new state.
    Options->SetBool("Show Frame", ckShowFrame->isChecked());
    ApplyFrame(FLayout);
}

// Called by a click and by LoadStartSettings; any id other than 1 means the normal layout.
void TOptionsPanel::grpLayoutClick(int Item)
{
    if (Item == 1)
        SetProfessionalLayout(FLayout);
    else
        SetNormalLayout(FLayout);
}

// Reached through the box's toggled signal and directly from LoadStartSettings. It uses the
// picture already in FTexture, so a new one must be loaded before it runs.
void TOptionsPanel::ckTexturedTableClick()
{
    if (!Options)
        return;
    Options->SetBool("Textured Table", ckTexturedTable->isChecked());
    ApplyTableTexture(FLayout, FTexture, ckTexturedTable->isChecked());
}

// The chosen picture is loaded before anything is copied or stored, so cancelling or picking an
// unreadable file leaves the files and settings as they were.
void TOptionsPanel::btChangeTextureClick()
{
    if (!Options)
        return;
    const QString chosen = FPictureChooser
        ? FPictureChooser()
        : QFileDialog::getOpenFileName(this, QString(), QString(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (chosen.isEmpty() || !LoadTableTexture(chosen))
        return;
    // The copy goes to the user's data folder: the program folder may be read-only.
    const QString suffix = QFileInfo(chosen).suffix();
    // "wood.png" becomes "table.png" in the data folder, and a file without a suffix becomes
    // "table". The name is appended directly, so DataFolder has to end in a separator.
    const QString target = FromBytes(DataFolder) + QStringLiteral("table")
        + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
    // The person may pick the copy already in the data folder; removing the target would then
    // delete the very picture that was chosen.
    if (QFileInfo(chosen).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        // QFile::copy does not overwrite an existing file, so the previous copy has to go first.
        QFile::remove(target);
        QFile::copy(chosen, target);
    }
    Options->SetValue("Table Texture Path", ToBytes(target));
    // Checking a box that is already checked sends no signal, so it is switched off and on again
    // to run ckTexturedTableClick with the new picture. The setting ends as true. With the box
    // off, the picture waits in FTexture until it is checked.
    if (ckTexturedTable->isChecked()) {
        ckTexturedTable->setChecked(false);
        QCoreApplication::processEvents();
        ckTexturedTable->setChecked(true);
    }
}

void TOptionsPanel::cbShowScrollBarClick()
{
    if (!Options)
        return;
    const bool on = cbShowScrollBar->isChecked();
    Options->SetBool("Show ScrollBar", on);
    if (!FLayout.Display)
        return;
    FLayout.Display->SetScrollBarsVisible(on);
    // While a page is still loading, the setting and the bar change but no reload is started on
    // top of that load.
    if (FLayout.Display->ReadyState() != kReadyComplete)
        return;
    // The page's style sheet hides the bar too, so it is written again before the refresh.
    if (FBook) {
        // A failure to write the style sheet does not keep the page from being reloaded below.
        try {
            MakePageStyle();
        } catch (...) {
        }
    }
    // The bar takes its width from the text, which wraps anew: the reading position and the trail
    // are put back once the page has loaded again.
    if (FPaging)
        FPaging->PageReloading();
    FLayout.Display->Reload();
}

// Only stores the choice and tells the person to restart; the text saved is the item text that
// FillLanguageBox searches for at the next start.
void TOptionsPanel::cbLanguageChange()
{
    if (!Options)
        return;
    Options->SetValue("Current Language", ToBytes(cbLanguage->currentText()));
    ShowInformation(
        TranslateText("Restart the programme for the changes to take effect.").toStdString());
}
