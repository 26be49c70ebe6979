// unitNavigationLook: the look the bookmarks and search windows share -- the dark window colour,
// lime list text, flat picture buttons -- and the stretched picture of their top panel.
#pragma once

#include <QString>

class QAbstractItemView;
class QLabel;
class QToolButton;
class QAction;
class QWidget;

// The style sheet of a window of that look.
QString NavigationLookStyle();
// The stretched background picture of a top panel of Height pixels, filling Panel.
QLabel* MakePanelPicture(QWidget* Panel, const char* Name, int Height);
// A flat picture button showing Action.
QToolButton* MakeFlatButton(QWidget* Parent, const char* Name, QAction* Action);
// Report style as both windows list: whole rows, read-only, grid lines, lime Arial text.
void SetupResultList(QAbstractItemView* View);
