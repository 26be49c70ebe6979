// unitBookCategory: the "Change Books Category" dialog -- the fixed categories and the known ones.
#pragma once

#include "library/unitBookAuthor.h"

class TdlgBookCategory : public TBookValueDialog {
    Q_OBJECT
public:
    explicit TdlgBookCategory(QWidget* Parent = nullptr);
    QComboBox* cbCategory = nullptr;
};
