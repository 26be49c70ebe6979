// unitBookWizard: the cover maker -- the first page of a new book shown in a browser view,
// photographed and shrunk to the 160 x 120 cover.
#pragma once

#include "common/unitImage.h"

#include <QDialog>
#include <QImage>

#include <string>

class QLabel;
class TBookObject;
class TBrowserView;

constexpr int kCoverPageWidth = 640;
constexpr int kCoverPageHeight = 480;
constexpr int kCoverWidth = 160;
constexpr int kCoverHeight = 120;

// Picture drawn at the top left of a Width x Height image; what it does not cover stays white.
TImage ImageOfPicture(const QImage& Picture, int Width, int Height);

// True for a null picture or one of a single colour: nothing drawn on it.
bool IsFlatPicture(const QImage& Picture);

class TfrmBookWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBookWizard(QWidget* Parent = nullptr);

    // Renders page 1 of Book (its Body loaded) and puts the 160 x 120 cover into Target. False
    // when the page cannot be read, a template or the page cannot be written, the page does not
    // load or draw in time; Target then stays as it was. The window must be shown meanwhile, as
    // only a shown view draws: ShowAndMakeCover does both.
    bool MakeCover(TBookObject& Book, TImage& Target);
    // The second half of MakeCover: PageFile, a cover page WriteCoverPageTo made, photographed
    // and shrunk into Target.
    bool PhotographCover(const std::string& PageFile, TImage& Target);

    TBrowserView* DisplayView() const { return Display; }

private:
    // The shown page's picture at the view's size once it is flat (Flat) or not; null when the
    // page did not draw so in time.
    QImage PhotographPage(bool Flat);

    QLabel* Label1;
    TBrowserView* Display;
};

// Shows Wizard centred, makes Book's cover into Book.Picture and hides Wizard again.
bool ShowAndMakeCover(TfrmBookWizard& Wizard, TBookObject& Book);
// The same for a cover page already written.
bool ShowAndPhotographCover(TfrmBookWizard& Wizard, const std::string& PageFile, TImage& Target);
