#pragma once
// TFormSqlHistrory: the modal window "SQL履歴" that lists the statements run on a page (the
// result-set module's SQL history table) and sends one of them back to the editor.
//
// Contract:
// - The grid shows the columns ExecTime and SQL of the data set, read-only, rows 100 pixels high
//   (the user may resize them); the find box above it is always shown and keeps only the rows
//   that hold its text (without regard to case) in either column.
// - "送る" and "新規タブへ送る" do nothing when the data set is missing, closed or empty, when
//   no row is current, or when SendSql is not set; otherwise they call SendSql with the current
//   row's SQL and false or true. The window stays open.
#include "Platform/Ui/ActionList.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;
class TDataSet;
class TDataSetModel;

class TFormSqlHistrory : public QDialog {
    Q_OBJECT
public:
    explicit TFormSqlHistrory(QWidget* AOwner = nullptr);
    ~TFormSqlHistrory() override;

    using TSendSql = std::function<void(const QString& inSql, bool inNewTab)>;

    // Not owned.
    TDataSet* SqlHistroty() const { return FSqlHistroty; }
    void SetSqlHistroty(TDataSet* value);
    TSendSql SendSql() const { return FSendSql; }
    void SetSendSql(const TSendSql& value) { FSendSql = value; }

    // The SQL of the current row, empty when there is none.
    QString CurrentSql() const;

    TActionList* ActionList1 = nullptr;
    TAction* ActSend = nullptr;
    TAction* ActSendNewTab = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QLineEdit* EdFind = nullptr;
    QTableView* Grid = nullptr;

private:
    void Send(bool inNewTab);

    TDataSet* FSqlHistroty = nullptr;
    TSendSql FSendSql;
    TDataSetModel* FModel = nullptr;
    QSortFilterProxyModel* FFilter = nullptr;
};
