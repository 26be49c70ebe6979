/*
 * Sets up the shared value dialog for categories, with WithCategories on.
 */
#include "library/unitBookCategory.h"

TdlgBookCategory::TdlgBookCategory(QWidget* Parent)
    : TBookValueDialog("cbCategory", "Change Books Category", true, Parent)
{
    setObjectName(QStringLiteral("dlgBookCategory"));
    cbCategory = Box();
}
