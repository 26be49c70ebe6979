/*
 * Gives two windows one look by pairing a style sheet with widgets built to match it. The sheet
 * finds widgets by class and object name, so the names passed to the helpers decide which of its
 * rules apply. The helpers keep no state between calls, and each widget they create belongs to the
 * parent passed in.
 */
#include "reader/unitNavigationLook.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QTreeView>

namespace {

// Scoped to the two windows by name, so that the message boxes they open keep their own look.
const char* const kLookStyle
    = "QDialog#frmBookmarks, QDialog#dlgSearch { background: rgb(0, 62, 86); }"
      "QTreeView#lsBookmarks, QTreeView#lvSearchResults { background: rgb(0, 62, 86); color: lime;"
      " font-family: Arial; font-size: 10pt; }"
      "QTreeView::item { border-right: 1px solid rgb(0, 96, 120);"
      " border-bottom: 1px solid rgb(0, 96, 120); }"
      "QTreeView::item:selected { background: rgb(0, 116, 125); color: white; }"
      "QHeaderView::section { background: rgb(0, 46, 64); color: rgb(128, 255, 0);"
      " border: 1px solid rgb(0, 96, 120); padding: 2px 6px; }"
      "QLabel#Label1 { color: lime; }"
      "QLineEdit#editSearch { color: lime; background: rgb(0, 46, 64);"
      " border: 1px solid rgb(0, 116, 125); padding: 2px; }"
      "QToolButton { color: rgb(0, 116, 125); background: transparent; border: none;"
      " font-weight: bold; padding: 3px 10px; }"
      "QToolButton:hover { color: lime; }"
      "QToolButton:disabled { color: rgb(0, 84, 96); }";

} // namespace

QString NavigationLookStyle() { return QString::fromLatin1(kLookStyle); }

QLabel* MakePanelPicture(QWidget* Panel, const char* Name, int Height)
{
    // Sixteen columns are enough because the shade changes only from top to bottom and the scaled
    // contents stretch it sideways. Height must be above zero, since a painter cannot start on a
    // null pixmap.
    QPixmap picture(16, Height);
    QPainter painter(&picture);
    QLinearGradient shade(0, 0, 0, Height);
    shade.setColorAt(0, QColor(0, 84, 112));
    shade.setColorAt(1, QColor(0, 46, 64));
    painter.fillRect(picture.rect(), shade);
    painter.end();
    auto* label = new QLabel(Panel);
    label->setObjectName(QLatin1String(Name));
    label->setPixmap(picture);
    label->setScaledContents(true);
    // Puts the picture beneath its siblings, so it does not cover controls already made on the
    // panel.
    label->lower();
    return label;
}

QToolButton* MakeFlatButton(QWidget* Parent, const char* Name, QAction* Action)
{
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    // The action supplies the text, tooltip and enabled state and is triggered by a click, so
    // later changes to it show on the button.
    button->setDefaultAction(Action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

void SetupResultList(QAbstractItemView* View)
{
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    View->setFrameShape(QFrame::NoFrame);
    if (auto* tree = qobject_cast<QTreeView*>(View)) {
        tree->setRootIsDecorated(false);
        // Lets the tree measure one row and reuse the height, which holds only while every row is
        // equally tall.
        tree->setUniformRowHeights(true);
        tree->setItemsExpandable(false);
        tree->setAllColumnsShowFocus(true);
    }
}
