#pragma once
// TFrameIndex: the index half of the field list. A combo of the shown table's indexes and a
// read-only grid of the chosen index's columns, read from a clone of the connection module's index
// table; it never asks the database anything.
//
// Contract:
// - SetIndexCombo(i) takes the table of DBTableList[i] (an index outside the list clears the
//   table) and fills the combo with the distinct INDEX_NAME values of that table's rows, in the
//   index table's order (rows matched by TABLE_NO, so a same-named table of another schema adds
//   nothing); the first index is chosen and its columns shown.
// - Choosing an index filters the clone to the table number and the index name (the name compared
//   exactly, whatever quotes or blanks it holds); an empty choice unbinds the grid. A sort the
//   user set on the grid is removed with every new choice.
// - DoCloneCursor(true) clones the connection's index table (ordered by COLUMN_NO) when it is
//   open and the clone is not; DoCloneCursor(false) closes the clone, unbinds the grid, clears its
//   sort and empties the combo, so the schema tables can be replaced under it.
// - The IS_PRIMARY column is shown only for UniDAC connections, JAPANESE_COLUMN_NAME only with
//   UseJapaneseDef.
// - Main thread only.
#include "Platform/Data/MemTable.h"

#include <QFrame>
#include <QString>
#include <memory>

class IDatMod;
class QComboBox;
class TDataSetModel;
class TGridBandedTableView;
class TGridDataController;
class TCustomConnectionMod;

class TFrameIndex : public QFrame {
    Q_OBJECT
public:
    explicit TFrameIndex(QWidget* AOwner = nullptr);
    ~TFrameIndex() override;

    IDatMod* DatMod() const { return FDatMod; }
    // Not owned; the holder outlives the frame (the window owns both).
    void SetDatMod(IDatMod* Value);
    bool UseJapaneseDef() const { return FUseJapaneseDef; }
    void SetUseJapaneseDef(bool Value);

    void SetIndexCombo(int inDBTableIndex);
    void DoCloneCursor(bool inActive);
    // The combo in the application font, the grid in the grid font.
    void SetFont();

    // The shown table and index.
    int FilterTableNo() const { return FFilterTableNo; }
    const QString& FilterTableName() const { return FFilterTableName; }
    const QString& FilterIndexName() const { return FFilterIndexName; }

    // ---- components (form definition)
    QComboBox* CmbIndex = nullptr;            // Owned (child).
    TGridBandedTableView* GrvIndex = nullptr; // Owned (child).
    // The displayed cursor on the connection's index table.
    TMemTable& IndexSchemaCltClone() { return FIndexSchemaCltClone; }

private:
    void CreateForm();
    void CreateColumns();
    void CmbIndexChange();
    void BindGrid(bool on);
    void ApplyColumnVisibility();
    TCustomConnectionMod* ConnectionMod() const;

    IDatMod* FDatMod = nullptr; // Not owned.
    bool FUseJapaneseDef = false;
    int FFilterTableNo = -1;
    QString FFilterSchemaName, FFilterCatalogName, FFilterTableName, FFilterIndexName;
    bool FFilling = false; // the combo is being refilled: its change handler waits
    TMemTable FIndexSchemaCltClone;
    std::unique_ptr<TDataSetModel> FModel;
    std::unique_ptr<TGridDataController> FController;
};
