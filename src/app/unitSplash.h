// unitSplash: the picture shown while the program starts; the main window hides it once its
// first page is shown.
#pragma once

#include <QWidget>

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    // Shows itself at once, centred on the screen, and sets the busy cursor.
    explicit TfrmSplash(QWidget* Parent = nullptr);
    // Hides the window and gives the normal cursor back; once only.
    void HideSplash();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FBusyCursor = false;
};
