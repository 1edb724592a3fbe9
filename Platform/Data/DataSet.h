#pragma once
// TDataSet: a cursor over rows held in memory, with the behaviour every result set, schema table
// and parameter table of the system relies on.
//
// - Life: Open / Close (events Before/AfterOpen, Before/AfterClose). Data fields are made from the
//   field definitions at each open and destroyed at close (a TField* of a data field is valid from
//   Open to Close); calculated fields added with AddCalculatedField live as long as the dataset.
// - Navigation: First, Next, Prior, Last, MoveBy; Eof and Bof as usual (Next on the last record
//   sets Eof and stays there); RecNo is 1-based (0 when there is no record).
// - States: dsBrowse, dsEdit, dsInsert; Edit/Insert/Append/Post/Cancel/Delete; CheckBrowseMode
//   posts a pending edit. Insert places the new record before the current one, Append at the end;
//   under an index order the posted record moves to its place in the order, and a posted record
//   that the filter rejects leaves the view.
// - Orders: IndexFieldNames "A;B DESC" (";" or "," between fields, optional ASC/DESC per field) or
//   an index definition selected by IndexName. Orders are stable; NULL is the lowest value (first
//   ascending, last descending); text compares by code point (case-insensitive indexes fold case).
// - Filters: Filter text with Filtered (see FilterExpression.h) and OnFilterRecord; both apply
//   when Filtered is on. Changing Filter, Filtered or the order rebuilds the view at once; a
//   malformed filter raises EFilterError from SetFilter / SetFiltered / Open.
// - Cached updates: every post and delete goes to the change log (ChangeLog.h) while LogChanges
//   is on; UpdateStatus per record; ApplyUpdates, CancelUpdates, RevertRecord, MergeChangeLog.
// - Clones (TMemTable::CloneCursor) share the rows: a change made through one cursor is seen by
//   the others, each keeping its own order, filter and position.
// - Observers (TDataSource) hear data, record and state changes; DisableControls silences them
//   (nested) until the last EnableControls, which sends one data-set change.
//
// One thread at a time uses a dataset and every cursor over the same rows.
#include "Platform/Data/ChangeLog.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/FieldDefs.h"
#include "Platform/Data/FieldHost.h"
#include "Platform/Data/RowStore.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TFilterExpression;

enum class TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

// What an observer hears. Info: the field for deFieldChange (TField*), the old row count for
// deRowsAppended, else 0.
enum class TDataEvent : uint8_t {
    deFieldChange,   // a field of the record being edited changed
    deRecordChange,  // the current record's values changed (posted, cancelled)
    deDataSetChange, // rows, order or filter changed, or the dataset opened: re-read everything
    deDataSetScroll, // the current record moved
    deLayoutChange,  // fields were added or their visibility changed
    deUpdateState,   // State() changed
    deUpdateRecord,  // about to post: controls write their pending text now
    // Rows were added at the end of the view and nothing else moved (a fetch or bulk load into a
    // view without an index order); info: the number of rows in the view before them. Rows merged
    // into an ordered view send deDataSetChange instead.
    deRowsAppended,
};

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1 };
using TFilterOptions = unsigned;
enum TIndexOption : unsigned { ixDescending = 1, ixCaseInsensitive = 2 };
using TIndexOptions = unsigned;

struct TBookmark {
    TRowId Row = InvalidRowId;
    bool IsNull() const { return Row == InvalidRowId; }
    bool operator==(const TBookmark&) const = default;
};

struct TIndexDef {
    QString Name;
    QString Fields;     // "A;B"
    QString DescFields; // the fields of Fields sorted descending
    QString CaseInsFields;
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    TIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = 0,
                   const QString& descFields = QString());
    int Count() const { return int(FItems.size()); }
    const TIndexDef& operator[](int i) const { return FItems.at(size_t(i)); }
    const TIndexDef* Find(const QString& name) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<TIndexDef> FItems;
};

// The fields reach the dataset only through TFieldHost (FieldHost.h); the base is private, so the
// operations it lists are no part of the dataset's interface.
class TDataSet : private TFieldHost {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // ---- definitions and fields
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FieldByName(const QString& name) const { return FFields.FieldByName(name); }
    TField* FindField(const QString& name) const { return FFields.FindField(name); }
    // A calculated field; kept across close and open, listed after the data fields.
    TField* AddCalculatedField(const QString& name, TFieldType type, int size = 0);

    // ---- life
    void Open();
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return FState; }
    // Which set of rows the dataset shows, as a token to compare: its clones share it, and rows
    // made or loaded afresh have another (an expired token never matches again). Empty while
    // closed.
    std::weak_ptr<const void> RowsToken() const { return FStore; }
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t v) { FTag = v; }

    // ---- navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // returns how far it moved
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return FView.empty() && FState != TDataSetState::dsInsert; }
    int RecNo() const;
    void SetRecNo(int recNo);
    int RecordCount() const { return int(FView.size()); }

    // ---- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    // Appends (or inserts before the current record) and posts one record; values in field
    // order, missing ones NULL.
    void AppendRecord(const QVariantList& values);
    void InsertRecord(const QVariantList& values);
    // A field of the edit buffer was set since Edit / Insert.
    bool Modified() const { return FModified; }

    // ---- bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark); // raises for a record not in the view
    bool BookmarkValid(const TBookmark& bookmark) const;

    // ---- observers
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // ---- filters
    const QString& Filter() const { return FFilterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions options);
    // Re-applies order and filter (for instance after OnFilterRecord changed), keeping the
    // current record when it stays in view.
    void Refresh();

    // ---- orders
    const QString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    TIndexDefs& IndexDefs() { return FIndexDefs; }
    const QString& IndexName() const { return FIndexName; }
    void SetIndexName(const QString& name);

    // ---- search
    // keyFields "A;B"; keyValues one value or a QVariantList with one value per field (an
    // invalid QVariant matches NULL). Moves to the first match in view order.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
    // The resultFields' values (one value or a list) of the first match, without moving.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // ---- cached updates
    TUpdateStatus UpdateStatus() const;
    // Status of a stored row; InvalidRowId while inserting stands for the new record (usInserted).
    TUpdateStatus UpdateStatusOf(TRowId row) const;
    int ChangeCount() const;
    bool LogChanges() const;
    void SetLogChanges(bool on);
    void ApplyUpdates(const TResolver& resolver);
    void CancelUpdates();
    void RevertRecord();
    void MergeChangeLog();

    // ---- rows by position (grid models read cells without moving the cursor)
    TRowId CurrentRowId() const;
    TRowId RowIdAt(int index) const { return FView.at(size_t(index)); } // 0-based view index
    int IndexOfRow(TRowId row) const;                                   // -1 when not in view
    // The row fields read now: the row under the cursor, or the one being filtered or calculated.
    TRowId ActiveRowId() const;

    // ---- events
    std::function<void(TDataSet&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet&)> BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    std::function<void(TDataSet&)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    std::function<void(TDataSet&)> BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    std::function<void(TDataSet&)> OnNewRecord, OnCalcFields;
    std::function<void(TDataSet& dataSet, bool& accept)> OnFilterRecord;

protected:
    // Primitives of the kinds of dataset. InternalOpen must leave a store attached (AttachStore);
    // the base makes an empty one from the field definitions when none is attached.
    virtual void InternalOpen();
    virtual void InternalClose();
    void AttachStore(std::shared_ptr<TRowStore> store);
    void DetachStore();
    // The rows themselves, for the kinds of dataset (loaders, saving and loading packets). Writing
    // to them bypasses the states, the change log's rules and the observers: outside the layer,
    // rows change only through the fields and the editing operations.
    const std::shared_ptr<TRowStore>& Store() const { return FStore; }
    // Rows [first, end) were added to the store behind the cursors' backs (bulk loads): every
    // cursor over the store takes them into its view.
    void NotifyRowsAppended(TRowId first, TRowId end);
    void NotifyStoreReset();
    void DataEvent(TDataEvent event, intptr_t info = 0);

private:
    friend class TDataSource;
    friend class TMemTable;
    // Tests read the rows behind a dataset through a peer they define (never in the product).
    friend struct TDataSetTestPeer;

    // TFieldHost: what the fields read and write. Final, so no kind of dataset changes the rules.
    TReadPoint FieldReadPoint() const final;
    const TColumnStore* FieldStoredCell(int col, TRowId& row) const final;
    TRowId FieldOriginalRow() const final;
    TRowId FieldFocusRow(TRowId row) final;
    QVariant* FieldEditCell(int col) final;
    void FieldEdited() final;
    void FieldChanged(TField& field) final;
    void FieldLayoutChanged() final;
    QVariant FieldCalcValue(const TField& field) const final;
    bool FieldSetCalcValue(const TField& field, const QVariant& raw) final;
    // FieldReadPoint itself, inline for the host's own uses.
    TReadPoint ReadPoint() const;

    // The store changed the type of a column in place (TRowStore::ConvertToVariant): the
    // definition and the field follow it.
    void RetypeColumn(int col);

    struct SortKey {
        int Column;
        bool Descending;
        bool CaseInsensitive;
    };

    void CheckActive() const;
    void CheckBrowse() const;
    void CreateFields();
    void DestroyDataFields();
    void SetState(TDataSetState state);
    // Insert and Append: a new record, placed at the cursor or at the end when posted.
    void StartInsert(bool appending);
    // AppendRecord and InsertRecord: the values by field position, posted, or nothing on failure.
    void AddRecord(bool appending, const QVariantList& values);
    void LoadEditBuffer(TRowId row);
    void WriteEditBuffer(TRowId row);
    void RebuildView(TRowId keepRow);
    void RebuildKeys();
    void CompileFilter();
    bool PassesFilter(TRowId row);
    bool RowLess(TRowId a, TRowId b) const;
    int CompareRows(TRowId a, TRowId b, size_t fromKey = 0) const; // fromKey: the first sort key compared
    size_t PlaceOf(TRowId row) const;
    void SortRange(std::vector<TRowId>::iterator first,
                   std::vector<TRowId>::iterator last) const; // insert position of a row in an ordered view
    void SetCurrentIndex(int index);
    void AfterMove();
    void InvalidatePositions() { FPositionsValid = false; }
    void EnsureCalc() const;
    std::vector<SortKey> ParseKeys(const QString& fields, const QString& desc, const QString& caseIns,
                                   bool allDesc, bool allCaseIns) const;
    void ForEachOtherCursor(const std::function<void(TDataSet&)>& fn);
    // Told by another cursor over the same store.
    void StoreRowChanged(TRowId row);
    void StoreRowInserted(TRowId row);
    void StoreRowRemoved(TRowId row);
    void StoreReset();
    void SendEvent(TDataEvent event, intptr_t info);

    std::vector<QVariant> FEditOriginal; // the edited row's values when Edit began
    TFieldDefs FFieldDefs;
    TFields FFields;
    std::vector<std::unique_ptr<TField>> FDataFields;
    std::vector<std::unique_ptr<TField>> FCalcFields;
    std::shared_ptr<TRowStore> FStore; // Shared with clones.

    TDataSetState FState = TDataSetState::dsInactive;
    std::vector<TRowId> FView;               // the rows in view, in view order
    mutable std::vector<int32_t> FPositions; // row id -> view index, built on demand
    mutable bool FPositionsValid = false;
    int FIndex = -1; // current view index, -1 without records
    bool FEof = true;
    bool FBof = true;
    intptr_t FTag = 0;

    // Edit buffer (raw values) of the record being edited or inserted.
    std::vector<QVariant> FBuffer;
    TRowId FEditRow = InvalidRowId; // the stored row being edited (dsEdit)
    bool FModified = false;
    bool FAppending = false;
    TRowId FFilterRow = InvalidRowId; // the row OnFilterRecord or a row hook is looking at
    // Points FFilterRow at a row for the life of the scope, restoring the previous one, and drops
    // the calculated-field cache on both ends (FieldFocusRow), so handlers see that row's values.
    class TRowFocus {
    public:
        TRowFocus(TDataSet& ds, TRowId row) : FDs(ds), FSaved(ds.FieldFocusRow(row)) {}
        ~TRowFocus() { FDs.FieldFocusRow(FSaved); }
        TRowFocus(const TRowFocus&) = delete;
        TRowFocus& operator=(const TRowFocus&) = delete;

    private:
        TDataSet& FDs;
        TRowId FSaved;
    };

    // Calculated fields of the current record (OnCalcFields).
    mutable std::vector<QVariant> FCalcValues;
    mutable TRowId FCalcRow = InvalidRowId;
    mutable bool FCalcValid = false;
    mutable bool FInCalc = false;

    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::unique_ptr<TFilterExpression> FFilterExpr;

    QString FIndexFieldNames;
    QString FIndexName;
    TIndexDefs FIndexDefs;
    std::vector<SortKey> FKeys;

    int FDisableCount = 0;
    bool FPendingChange = false;
    std::vector<TDataSource*> FSources; // Not owned; each data source removes itself.
};
