/*
 * Lists the indexes of one table in a combo and shows the columns of the chosen one in a grid.
 * SetIndexCombo takes the table, gathers its index names through a temporary cursor and ends in
 * CmbIndexChange, which also runs when the user picks another index. CmbIndexChange puts a row
 * filter on the long-lived clone of the connection's index table, and BindGrid hands that clone to
 * FModel, from which the grid reads through FController. DoCloneCursor opens or closes the clone;
 * after a close, SetIndexCombo has to run again, because opening alone does not refill the combo.
 */
#include "Project/Main/schema/IndexFrame.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/schema/SchemaPaneCommon.h"
#include "Project/Main/workspace/ui/GridUnit.h"

#include <QComboBox>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A missing field and a NULL both read as the empty string. A row without INDEX_NAME therefore
// adds a blank entry to the combo, and choosing that entry unbinds the grid.
QString Text(TDataSet& ds, const char* name) {
    TField* f = ds.FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

} // namespace

TFrameIndex::TFrameIndex(QWidget* AOwner) : QFrame(AOwner) {
    CreateForm();
}

// Members are destroyed after this body but before the QWidget base deletes its children, so a
// grid left to its parent would outlive FModel and FController. Deleting a child directly also
// takes it off the parent's list, so it is not deleted twice.
TFrameIndex::~TFrameIndex() {
    // The view goes before the model and controller it reads.
    delete GrvIndex;
    GrvIndex = nullptr;
}

// ---- form definition

void TFrameIndex::CreateForm() {
    setObjectName(QStringLiteral("FrIndex"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    CmbIndex = new QComboBox(this);
    CmbIndex->setObjectName(QStringLiteral("CmbIndex"));
    CmbIndex->setEditable(false);
    lay->addWidget(CmbIndex);
    FModel = std::make_unique<TDataSetModel>();
    FController = std::make_unique<TGridDataController>(FModel.get());
    FController->SetGridMode(false);
    GrvIndex = new TGridBandedTableView(this);
    GrvIndex->setObjectName(QStringLiteral("GrvIndex"));
    GrvIndex->SetController(FController.get());
    // The options are copied, changed and written back, so those not named here keep the view's
    // own settings.
    TGridViewOptions o = GrvIndex->Options();
    o.Editing = false;
    o.Appending = false;
    o.BandHeaders = false;
    o.Navigator = false;
    o.GroupByBox = false;
    GrvIndex->SetOptions(o);
    // A cell painter set here would be replaced by PaintCheckColumns below, which assigns
    // OnCustomDrawCell outright.
    TcxGridControl::SetDrawEvent(*GrvIndex);
    // IS_PRIMARY and IS_UNIQUE are the check columns.
    SchemaPane::PaintCheckColumns(*GrvIndex);
    TcxGridControl::SetDataEvent(*GrvIndex);
    GrvIndex->SetGridPalette(TcxGridControl::SkinGridPalette());
    lay->addWidget(GrvIndex, 1);
    CreateColumns();
    connect(CmbIndex, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            CmbIndexChange();
    });
    SetFont();
}

void TFrameIndex::CreateColumns() {
    struct TDef {
        const char* Field;
        const char* Caption;
        int Width;
        TGridEditorKind Kind;
    };
    // The order here is the order in which the columns are added to the grid. Field must match a
    // field name of the index table, since ApplyColumnVisibility finds columns by it too.
    const TDef defs[] = {
        {"COLUMN_NAME", "物理名", 120, TGridEditorKind::ekText},
        {"JAPANESE_COLUMN_NAME", "論理名", 120, TGridEditorKind::ekText},
        {"IS_PRIMARY", "ﾌﾟﾗｲﾏﾘ", 50, TGridEditorKind::ekCheckBox},
        {"IS_UNIQUE", "ﾕﾆｰｸ", 50, TGridEditorKind::ekCheckBox},
        {"SORT_ORDER", "ｿｰﾄ", 50, TGridEditorKind::ekText},
        {"COMMENT", "備考", 160, TGridEditorKind::ekText},
    };
    TGridColumnSet& cols = GrvIndex->Columns();
    cols.BeginUpdate();
    cols.Reset();
    for (const TDef& d : defs) {
        TGridColumn c;
        c.FieldName = QString::fromLatin1(d.Field);
        c.Caption = QString::fromUtf8(d.Caption);
        c.Width = d.Width;
        c.Properties.Kind = d.Kind;
        if (d.Kind == TGridEditorKind::ekCheckBox)
            c.Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        cols.AddColumn(c);
    }
    cols.EndUpdate();
    // At construction there is no connection and FUseJapaneseDef is false, so JAPANESE_COLUMN_NAME
    // and IS_PRIMARY both start hidden.
    ApplyColumnVisibility();
}

// ---- properties

TCustomConnectionMod* TFrameIndex::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}

// Only stores the pointer. The IS_PRIMARY column follows the new connection at the next
// ApplyColumnVisibility, reached through DoCloneCursor(true) or SetUseJapaneseDef.
void TFrameIndex::SetDatMod(IDatMod* Value) {
    FDatMod = Value;
}

void TFrameIndex::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
    ApplyColumnVisibility();
}

void TFrameIndex::ApplyColumnVisibility() {
    TGridColumnSet& cols = GrvIndex->Columns();
    TCustomConnectionMod* conn = ConnectionMod();
    const bool unidac = conn && conn->ConnectionType() == TConnectionType::ctUnidac;
    cols.BeginUpdate();
    if (const int i = cols.IndexOfField(QStringLiteral("JAPANESE_COLUMN_NAME")); i >= 0)
        cols.Column(i).Visible = FUseJapaneseDef;
    if (const int i = cols.IndexOfField(QStringLiteral("IS_PRIMARY")); i >= 0)
        cols.Column(i).Visible = unidac;
    cols.Changed();
    cols.EndUpdate();
}

void TFrameIndex::SetFont() {
    CmbIndex->setFont(SchemaPane::AppFont());
    GrvIndex->setFont(SchemaPane::GridFont());
}

// ---- the shown table and index

void TFrameIndex::SetIndexCombo(int inDBTableIndex) {
    // Cleared first, so that without a connection or with an index outside the list the table name
    // stays empty and CmbIndexChange unbinds the grid.
    FFilterTableNo = -1;
    FFilterSchemaName.clear();
    FFilterCatalogName.clear();
    FFilterTableName.clear();
    TCustomConnectionMod* conn = ConnectionMod();
    QStringList names;
    if (conn && inDBTableIndex >= 0 && size_t(inDBTableIndex) < conn->DBTableList().size()) {
        const TTableInfo& e = conn->DBTableList()[size_t(inDBTableIndex)];
        // The position in DBTableList and TableNo are different numbers: the argument only finds
        // the entry, and index rows are matched by TableNo.
        FFilterTableNo = e.TableNo;
        FFilterSchemaName = e.SchemaName;
        FFilterCatalogName = e.CatalogName;
        FFilterTableName = e.TableName;
        TMemTable& idx = conn->IndexSchemaClt();
        if (idx.Active()) {
            // Walked through a cursor of our own, so neither the connection's table nor the shown
            // clone moves.
            TMemTable walk;
            walk.CloneCursor(idx, true);
            TField* no = walk.FindField(QStringLiteral("TABLE_NO"));
            // An index over several columns has one row per column. Rows IX_A, IX_A, PK_A give the
            // names IX_A, PK_A: the set drops repeats while the list keeps the order of first
            // appearance.
            QSet<QString> seen;
            for (walk.First(); no && !walk.Eof(); walk.Next()) {
                if (no->IsNull() || no->AsInteger() != FFilterTableNo)
                    continue;
                const QString name = Text(walk, "INDEX_NAME");
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names << name;
                }
            }
        }
    }
    // Clearing, filling and selecting can each signal an index change. The flag holds those back,
    // so the filter is built once, by the direct call below, after the combo is complete.
    FFilling = true;
    CmbIndex->clear();
    CmbIndex->addItems(names);
    CmbIndex->setCurrentIndex(names.isEmpty() ? -1 : 0);
    FFilling = false;
    CmbIndexChange();
}

void TFrameIndex::CmbIndexChange() {
    FFilterIndexName = CmbIndex->currentIndex() >= 0 ? CmbIndex->currentText() : QString();
    GrvIndex->Columns().ClearSorting();
    if (FFilterTableName.isEmpty() || FFilterIndexName.isEmpty()) {
        BindGrid(false);
        return;
    }
    // The clone is opened on demand, so SetIndexCombo also works without an earlier
    // DoCloneCursor(true). It stays closed when the connection's index table is closed, which the
    // next check catches.
    if (!FIndexSchemaCltClone.Active())
        DoCloneCursor(true);
    if (!FIndexSchemaCltClone.Active()) {
        BindGrid(false);
        return;
    }
    // The filter is a predicate rather than the "TABLE_NO = n AND INDEX_NAME = '...'" text, so an
    // index name is compared exactly as it stands whatever quotes it holds.
    const int tableNo = FFilterTableNo;
    // The predicate holds copies, not the members. When SetIndexCombo later changes
    // FFilterTableNo, the installed filter still describes the old choice as a whole until it is
    // replaced here.
    const QString indexName = FFilterIndexName;
    FIndexSchemaCltClone.OnFilterRecord = [tableNo, indexName](TDataSet& ds, bool& accept) {
        TField* no = ds.FindField(QStringLiteral("TABLE_NO"));
        accept = no && !no->IsNull() && no->AsInteger() == tableNo && Text(ds, "INDEX_NAME") == indexName;
    };
    // From the second choice on Filtered is already true, so Refresh is called as well after the
    // predicate is swapped.
    FIndexSchemaCltClone.SetFiltered(true);
    FIndexSchemaCltClone.Refresh();
    TCustomConnectionMod* conn = ConnectionMod();
    BindGrid(conn && !conn->DBTableList().empty());
}

void TFrameIndex::BindGrid(bool on) {
    FModel->SetDataSet(on && FIndexSchemaCltClone.Active() ? &FIndexSchemaCltClone : nullptr);
}

void TFrameIndex::DoCloneCursor(bool inActive) {
    if (inActive) {
        TCustomConnectionMod* conn = ConnectionMod();
        if (!FIndexSchemaCltClone.Active() && conn && conn->IndexSchemaClt().Active()) {
            FIndexSchemaCltClone.CloneCursor(conn->IndexSchemaClt(), true);
            // The grid lists the columns by their COLUMN_NO, whatever order the connection's table
            // has.
            FIndexSchemaCltClone.SetIndexFieldNames(QStringLiteral("COLUMN_NO"));
            // The clone shares its rows with the connection's index table, so a write through it
            // would change the schema data itself.
            for (int i = 0; i < FIndexSchemaCltClone.FieldCount(); ++i)
                FIndexSchemaCltClone.Fields()[i]->SetReadOnly(true);
        }
        // Done even when the clone was already open, because the connection type may have changed
        // since.
        ApplyColumnVisibility();
        return;
    }
    // The model lets go of the clone before it is closed, so the grid is not left bound to a
    // closed cursor.
    BindGrid(false);
    FIndexSchemaCltClone.Close();
    FIndexSchemaCltClone.OnFilterRecord = nullptr;
    FIndexSchemaCltClone.SetFiltered(false);
    GrvIndex->Columns().ClearSorting();
    FFilling = true;
    CmbIndex->clear();
    FFilling = false;
    // Cleared by hand because the combo's handler was held back. The table number and names stay
    // until the next SetIndexCombo.
    FFilterIndexName.clear();
}
