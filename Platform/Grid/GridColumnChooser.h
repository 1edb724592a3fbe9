#pragma once
// TGridColumnChooser: the small tool window where people show and hide a banded view's columns.
// It lists the columns offered to the chooser (InChooser) by caption in item order, each with a
// check box for its visibility; a change is written to the view's column set at once, and the
// list follows changes the view makes (Refresh on every change of the set).
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class TGridBandedTableView;

class TGridColumnChooser : public QWidget {
    Q_OBJECT
public:
    explicit TGridColumnChooser(TGridBandedTableView* view);
    void Refresh();
    // The column set index of a list row (-1 when none).
    int ColumnOfRow(int row) const;
    QListWidget* List() const { return FList; }

private:
    void ItemChanged(QListWidgetItem* item);

    TGridBandedTableView* FView;
    QListWidget* FList;
    bool FFilling = false;
};
