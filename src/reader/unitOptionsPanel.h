// unitOptionsPanel: the reader's options panel -- base font and size, the book's code page, the
// colours, the auto-scroll speed, the page's size and margin on its table, the window layout, the
// voice -- the settings it keeps with their defaults, and how a change reaches the page.
// The panel stores into Options and the book the reader window hands it (SetBook); the reader
// window answers ApplyOptionsRequested with ApplyOptions (style sheet, same page, same paragraph).
#pragma once

#include "reader/unitPageLayout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class TBookObject;
class TOptionsList;
class TPagingController;

// Writes the panel's defaults into Settings for missing values: "Font Name" "Arial", "Font Size"
// 22, "Background Color" "C0CBCA", the four text colours "375060", "Page Margin" 10; and into
// State (a book's Current State, may be null) "Encoding" "Windows-1252".
void WriteOptionDefaults(TOptionsList& Settings, TOptionsList* State);

// The entry of the charset list (display name=charset name) whose charset name equals Charset
// without regard to case; -1 when none does.
int FindEncodingIndex(const TOptionsList& List, const std::string& Charset);

class TOptionsPanel : public QWidget {
    Q_OBJECT
public:
    // The font and colour dialogs: answer false when the person cancels. Tests put their own.
    using TFontChooser = std::function<bool(QFont& Font)>;
    using TColorChooser = std::function<bool(QColor& Color)>;
    using TPictureChooser = std::function<QString()>;

    explicit TOptionsPanel(QWidget* Parent = nullptr);

    // The window's widgets the layout controls move and the paging that keeps the speed and the
    // page margin value; not owned, may be null in tests.
    void Setup(const TLayoutWidgets& Layout, TPagingController* Paging);
    // The book open in the reader, or nullptr; not owned. The reader window sets it when it opens a
    // book and clears it when it closes one.
    void SetBook(TBookObject* Book) { FBook = Book; }

    // The reader window's change-events flag: while off, the controls' change events do nothing.
    bool ChangeEvents() const { return FChangeEvents; }
    void SetChangeEvents(bool On) { FChangeEvents = On; }

    // Fills the controls from the settings with the change events off, writing the defaults first.
    void LoadOptionsPanel();
    // Stores the controls into the settings and asks for ApplyOptions; only while the change
    // events are on.
    void OptionsChanged();
    // The start-up part of the window: the check boxes, layout, speed box, page sliders, margin
    // value and table texture from the settings.
    void LoadStartSettings();
    // "English" then every section of Messages; the entry equal to "Current Language", else the
    // first.
    void FillLanguageBox();
    // Appends a line to memoVoice.
    void AddVoiceLog(const QString& Text);

    // The table texture (imMargin's picture); null when none is loaded.
    QImage TableTexture() const { return FTexture; }
    bool LoadTableTexture(const QString& Path);

    void SetFontChooser(TFontChooser Chooser) { FFontChooser = std::move(Chooser); }
    void SetColorChooser(TColorChooser Chooser) { FColorChooser = std::move(Chooser); }
    void SetPictureChooser(TPictureChooser Chooser) { FPictureChooser = std::move(Chooser); }
    // The font name the font dialog holds.
    QString FontName() const { return FFontName; }

    QTabWidget* pagOptions = nullptr;
    QToolButton* btCloseOptions = nullptr;
    QPushButton* btFont = nullptr;
    QSpinBox* edFontSize = nullptr;
    QComboBox* cbLanguage = nullptr;
    QListWidget* lsEncodings = nullptr;
    QPushButton* panBackgroundColor = nullptr;
    QPushButton* panNormColor = nullptr;
    QPushButton* panTitlColor = nullptr;
    QPushButton* panEpigColor = nullptr;
    QPushButton* panPoemColor = nullptr;
    QSlider* trScrollSpeed = nullptr;
    QSpinBox* edScrollSpeed = nullptr;
    QSpinBox* edPageMargin = nullptr;
    QSlider* trPageWidth = nullptr;
    QSlider* trPageHeight = nullptr;
    QCheckBox* ckShowFrame = nullptr;
    QCheckBox* ckTexturedTable = nullptr;
    QPushButton* btChangeTexture = nullptr;
    QButtonGroup* grpLayout = nullptr;
    QCheckBox* cbShowScrollBar = nullptr;
    QPlainTextEdit* memoVoice = nullptr;
    // The "Voice" tab; reading aloud puts its controls above the log.
    QWidget* tabVoice = nullptr;

    void btFontClick();
    void ColorButtonPressed(QPushButton* Swatch);
    void trPageWidthChange();
    void ckShowFrameClick();
    void grpLayoutClick(int Item);
    void ckTexturedTableClick();
    void btChangeTextureClick();
    void cbShowScrollBarClick();
    void cbLanguageChange();

signals:
    // The settings changed; the window runs ApplyOptions.
    void ApplyOptionsRequested();
    // btCloseOptions was pressed; the window runs actOptions.
    void CloseRequested();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    static QColor SwatchColor(const QPushButton* Swatch);
    static void SetSwatchColor(QPushButton* Swatch, const QColor& Color);

    TLayoutWidgets FLayout;
    TPagingController* FPaging = nullptr;
    TBookObject* FBook = nullptr;
    bool FChangeEvents = true;
    QString FFontName;
    QImage FTexture;
    TFontChooser FFontChooser;
    TColorChooser FColorChooser;
    TPictureChooser FPictureChooser;
};
