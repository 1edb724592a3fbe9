/*
 * Fills a check list from the view's column set and writes each tick back into it. Both directions
 * share FFilling: Refresh sets it while it builds the items, ItemChanged while it announces a
 * change, so neither sets off the other.
 */
#include "Platform/Grid/GridColumnChooser.h"

#include "Platform/Grid/GridBandedView.h"

#include <QListWidget>
#include <QVBoxLayout>

TGridColumnChooser::TGridColumnChooser(TGridBandedTableView* view)
    : QWidget(view, Qt::Tool), FView(view), FList(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(FList);
    resize(220, 300);
    connect(FList, &QListWidget::itemChanged, this, &TGridColumnChooser::ItemChanged);
    connect(view, &TGridBandedTableView::ColumnsChanged, this, [this] {
        if (!FFilling)
            Refresh();
    });
    Refresh();
}

void TGridColumnChooser::Refresh() {
    FFilling = true;
    FList->clear();
    const TGridColumnSet& set = FView->Columns();
    for (int c = 0; c < set.ColumnCount(); ++c) {
        const TGridColumn& col = set.Column(c);
        if (!col.InChooser)
            continue;
        auto* item = new QListWidgetItem(col.Caption.isEmpty() ? col.Name : col.Caption, FList);
        // The item keeps the set index because skipped columns shift the rows: if column 1 is left
        // out, row 1 stands for column 2.
        item->setData(Qt::UserRole, c);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(col.Visible ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
}

int TGridColumnChooser::ColumnOfRow(int row) const {
    const QListWidgetItem* item = FList->item(row);
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TGridColumnChooser::ItemChanged(QListWidgetItem* item) {
    if (FFilling)
        return;
    const int c = item->data(Qt::UserRole).toInt();
    TGridColumnSet& set = FView->Columns();
    if (c < 0 || c >= set.ColumnCount())
        return;
    const bool visible = item->checkState() == Qt::Checked;
    if (set.Column(c).Visible == visible)
        return;
    // Keeps a ColumnsChanged raised by Changed() from running Refresh, whose clear() would delete
    // the item whose signal is still being handled.
    FFilling = true;
    set.Column(c).Visible = visible;
    set.Changed();
    FFilling = false;
}
