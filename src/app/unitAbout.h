// unitAbout: the about box, shown modally by the reader's About command.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* Parent = nullptr);

private:
    void ConnectHandlers();

    QLabel* lbProduct = nullptr;
    QLabel* lbVersion = nullptr;
    QLabel* lbCopyright = nullptr;
    QPushButton* btOK = nullptr;
};
