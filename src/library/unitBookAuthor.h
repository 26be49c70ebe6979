// unitBookAuthor: the "Change Books Author" dialog, and the drop-down dialog it shares with the
// category dialog -- the known values in an editable box, OK and Cancel.
#pragma once

#include "library/unitBooksManLogic.h"

#include <QDialog>

#include <string>

class QComboBox;
class QPushButton;

class TBookValueDialog : public QDialog {
    Q_OBJECT
public:
    // Known nullptr or empty answers false at once. Value is in and out, as the books hold it;
    // a typed text is taken in TypedCodePage, the code page of the book being changed.
    bool Execute(const TValueEntries* Known, std::string& Value,
        TCodePage TypedCodePage = TCodePage::cp1252);

    QComboBox* Box() const { return FBox; }
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    TBookValueDialog(
        const char* BoxName, const char* Caption, bool WithCategories, QWidget* Parent);

private:
    QComboBox* FBox = nullptr;
    bool FWithCategories = false;
    TValueEntries FEntries;
};

class TdlgBookAuthor : public TBookValueDialog {
    Q_OBJECT
public:
    explicit TdlgBookAuthor(QWidget* Parent = nullptr);
    QComboBox* cbAuthor = nullptr;
};
