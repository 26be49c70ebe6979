// unitDlgImportType: the questions an import asks in the windowed program -- the type of a file
// whose extension says nothing, and which text member of an archive to take.
#pragma once

#include "common/unitStringList.h"

#include <QDialog>

#include <string>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QPushButton;

// The ImportType of a choice of the radio group: "Plain text", "Pre-formatted text", "Book",
// "Archive" in that order; any other item (none chosen, -1) is kImportByExtension.
int ImportTypeOfChoice(int Item);

class TdlgImportType : public QDialog {
    Q_OBJECT
public:
    explicit TdlgImportType(QWidget* Parent = nullptr);

    // FileName is UTF-8, with or without folders. The ImportType chosen; kImportByExtension for
    // none chosen and for Cancel.
    int Execute(const std::string& FileName);

    QGroupBox* rgImportType = nullptr;
    QButtonGroup* FChoices = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
};

// The "Select file" dialog: the candidate members in archive order, "Process" and "Cancel".
class TdlgSelectFile : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSelectFile(QWidget* Parent = nullptr);

    // Names are UTF-8. Selected := the name processed, or "" for Cancel, a closed dialog and
    // "Process" without a selection.
    void Execute(const TStringList& Names, std::string& Selected);

    QListWidget* lbFiles = nullptr;
    QPushButton* btProcess = nullptr;
    QPushButton* btCancel = nullptr;
};
