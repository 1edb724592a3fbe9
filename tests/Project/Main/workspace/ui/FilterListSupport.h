#pragma once
// A result page for the filter list's tests: it hands out a result-set module and a connection
// module, records the visibility it is told and the texts sent to the SQL editor, and applies the
// visibility to the result's fields as the result page does.
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/workspace/ui/DBGridFrame.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"

#include <QStringList>
#include <map>

class TFilterTestPage : public IFilterListPage, public IDBGridFramePage {
public:
    TCustomDsMod* Mod = nullptr;
    TCustomConnectionMod* Conn = nullptr;
    TFrameDBGrid* Grid = nullptr;
    QStringList Inserted;
    std::map<QString, bool> Visible; // the last visibility each field was given

    TCustomDsMod* DsMod() override { return Mod; }
    TCustomConnectionMod* ConnectionMod() const override { return Conn; }
    QString Caption() const override { return QStringLiteral("SQL1"); }
    void SetFieldVisible(const QString& name, bool visible) override {
        Visible[name] = visible;
        TDataSet* ds = Mod ? Mod->DataSet() : nullptr;
        if (TField* f = ds ? ds->FindField(name) : nullptr)
            f->SetVisible(visible);
    }
    TFrameDBGrid* FilterListGridFrame() override { return Grid; }
    TFrameValueList* FilterListValueList() override { return nullptr; }
    void AddTextToSQL(const QString& text) override { Inserted << text; }
    TSelectMode SelectMode() const override { return TSelectMode::smSQL; }
    QString CurrentSqlTabCaption() const override { return QStringLiteral("SQL1"); }
    QString FileName() const override { return QString(); }
};

// What the user does in the list, through the list's own grid: values and operators typed into
// their cells, the check boxes clicked.
class TFilterListUser {
public:
    explicit TFilterListUser(TFrameFilterList& frame) : F(frame) {}

    int Row(const QString& columnName) const {
        TDataSetModel* m = F.GrvFilter->Controller()->Model();
        const int c = m->FieldIndex(QStringLiteral("COLUMN_NAME"));
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->data(m->index(r, c)).toString() == columnName)
                return r;
        return -1;
    }
    // The view row of a column name (the view may sort and narrow).
    int ViewRow(const QString& columnName) const {
        const int model = Row(columnName);
        TGridDataController* c = F.GrvFilter->Controller();
        for (int r = 0; r < c->RowCount(); ++r)
            if (c->RowInfo(r).ModelRow == model)
                return r;
        return -1;
    }
    bool Type(const QString& columnName, const QString& field, const QVariant& value) {
        TDataSetModel* m = F.GrvFilter->Controller()->Model();
        const int r = Row(columnName);
        return r >= 0 && m->setData(m->index(r, m->FieldIndex(field)), value);
    }
    void Click(const QString& columnName, const QString& field) {
        F.GrvFilter->OnCellClick(ViewRow(columnName), F.GrvFilter->Columns().IndexOfField(field));
    }
    QVariant Cell(const QString& columnName, const QString& field, int role = Qt::EditRole) const {
        TDataSetModel* m = F.GrvFilter->Controller()->Model();
        return m->data(m->index(Row(columnName), m->FieldIndex(field)), role);
    }
    bool Bool(const QString& columnName, const QString& field) const {
        return Cell(columnName, field).toBool();
    }
    // Names of the rows the view shows, top to bottom.
    QStringList Shown() const {
        QStringList out;
        TGridDataController* c = F.GrvFilter->Controller();
        TDataSetModel* m = c->Model();
        const int col = m->FieldIndex(QStringLiteral("COLUMN_NAME"));
        for (int r = 0; r < c->RowCount(); ++r)
            out << m->data(m->index(c->RowInfo(r).ModelRow, col)).toString();
        return out;
    }

private:
    TFrameFilterList& F;
};
