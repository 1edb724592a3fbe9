#include "Project/Main/workspace/editor/FormSqlHistrory.h"

#include "Platform/Data/DataSet.h"
#include "Platform/Grid/DataSetModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Shows memo values as their text (the data layer shows a memo cell as its type name) and keeps
// the rows that hold the find text in any column.
class TSqlHistoryFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole)
            role = Qt::EditRole;
        // A statement of several lines reads from its first line down.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QString needle = filterRegularExpression().pattern();
        if (needle.isEmpty())
            return true;
        for (int c = 0; c < sourceModel()->columnCount(parent); ++c)
            if (sourceModel()
                    ->index(row, c, parent)
                    .data(Qt::EditRole)
                    .toString()
                    .contains(needle, Qt::CaseInsensitive))
                return true;
        return false;
    }
};
} // namespace

TFormSqlHistrory::TFormSqlHistrory(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormSqlHistrory"));
    setWindowTitle(QStringLiteral("SQL履歴"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);

    ActionList1 = new TActionList(this);
    ActSend = ActionList1->Add(QStringLiteral("ActSend"));
    ActSend->SetCaption(QStringLiteral("送る"));
    ActSend->OnExecute = [this](TAction*) { Send(false); };
    ActSendNewTab = ActionList1->Add(QStringLiteral("ActSendNewTab"));
    ActSendNewTab->SetCaption(QStringLiteral("新規タブへ送る"));
    ActSendNewTab->OnExecute = [this](TAction*) { Send(true); };
    ToolBar1 = new QToolBar;
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(ActSend->Action());
    ToolBar1->addAction(ActSendNewTab->Action());
    layout->addWidget(ToolBar1);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("検索:")));
    EdFind = new QLineEdit;
    EdFind->setClearButtonEnabled(true);
    findRow->addWidget(EdFind, 1);
    layout->addLayout(findRow);

    FModel = new TDataSetModel(this);
    FFilter = new TSqlHistoryFilter(this);
    FFilter->setSourceModel(FModel);
    FFilter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    FFilter->setFilterKeyColumn(-1);
    connect(EdFind, &QLineEdit::textChanged, FFilter,
            [this](const QString& text) { FFilter->setFilterRegularExpression(QRegularExpression(text)); });

    Grid = new QTableView;
    Grid->setModel(FFilter);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setWordWrap(true);
    Grid->verticalHeader()->setDefaultSectionSize(100);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    connect(Grid, &QTableView::doubleClicked, this, [this] { Send(false); });
}

TFormSqlHistrory::~TFormSqlHistrory() = default;

void TFormSqlHistrory::SetSqlHistroty(TDataSet* value) {
    FSqlHistroty = value;
    FModel->SetDataSet(value);
    // Only the time and the statement are shown.
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const TField* f = FModel->FieldAt(c);
        const QString name = f ? f->FieldName().toUpper() : QString();
        Grid->setColumnHidden(c, name != u"EXECTIME" && name != u"SQL");
    }
    const int timeColumn = FModel->FieldIndex(QStringLiteral("ExecTime"));
    if (timeColumn >= 0)
        Grid->setColumnWidth(timeColumn, 150);
}

QString TFormSqlHistrory::CurrentSql() const {
    const QModelIndex current = Grid->currentIndex();
    const int column = FModel->FieldIndex(QStringLiteral("SQL"));
    if (!current.isValid() || column < 0)
        return {};
    const QModelIndex source = FFilter->mapToSource(current);
    return FModel->data(FModel->index(source.row(), column), Qt::EditRole).toString();
}

void TFormSqlHistrory::Send(bool inNewTab) {
    if (!FSqlHistroty || !FSqlHistroty->Active() || FSqlHistroty->IsEmpty() || !FSendSql)
        return;
    if (!Grid->currentIndex().isValid())
        return;
    FSendSql(CurrentSql(), inNewTab);
}
