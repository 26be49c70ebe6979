// unitSearch: the book search dialog -- every paragraph of the open book that holds the text,
// capitals or not, listed with its number; a result chosen goes to the reader. The search itself
// is unitBookNavigation's SearchParagraphs.
#pragma once

#include "common/unitAnsi.h"
#include "render/unitBookNavigation.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class TBookObject;

// The results as the list shows them; texts become Unicode only when a row is drawn, so a search
// with many hits fills the list at once.
class TSearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetHits(std::vector<TSearchHit> Hits, TCodePage CodePage);
    const TSearchHit& Hit(int Row) const { return FHits[static_cast<size_t>(Row)]; }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(
        int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

private:
    std::vector<TSearchHit> FHits;
    TCodePage FCodePage = TCodePage::cp1252;
};

class TdlgSearch : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSearch(QWidget* Parent = nullptr);

    // Shows the dialog modally for Book; the chosen result's paragraph when closed with OK, else
    // -1.
    int Execute(TBookObject* ABook);

    TBookObject* Book = nullptr;
    int SelectedParagraph = -1;

    QWidget* pnlTop = nullptr;
    QLabel* imBottom = nullptr;
    QToolButton* btnGoto = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* editSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QTreeView* lvSearchResults = nullptr;
    QAction* actGoto = nullptr;

    TSearchResultsModel* Results() const { return FResults; }

signals:
    // A search has filled the result list.
    void SearchFinished(int Hits);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConnectHandlers();
    void btnSearchClick();
    void lvSearchResultsSelectItem();
    void actGotoExecute();
    void pnlTopResize();

    TSearchResultsModel* FResults = nullptr;
};
