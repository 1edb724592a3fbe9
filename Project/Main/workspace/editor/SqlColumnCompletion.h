#pragma once
// The column completion of the SQL editor: the columns of the table a name before "." stands for
// (an alias of the text, or a table of the connection), read from the connection's column schema
// table through an index, so that a table of thousands of columns in a schema of tens of
// thousands lists within a frame.
//
// Contract:
// - TColumnCompletionIndex maps table names (without regard to case) to their rows of the column
//   table. Columns reads them without moving any cursor of the table; it rebuilds itself when the
//   table is another one, its cursor sees another number of rows, or a row it knew is gone or
//   names another table now, so a schema that was fetched again is never read through stale rows.
// - FillColumnCompletion empties both lists, then, for the resolved table, adds each column once
//   in row order (insert text: the column name; display: the popup markup with the type's icon,
//   and with the logical name and remark when japanese is on), stopping after more than 10000;
//   with columns found "*" / "<ALL>" go first. A quoted name matches its table exactly; a schema
//   or catalog given by the text must match too. Without a module nothing is added; without
//   columns the module's general completion lists are copied.
#include "Platform/Data/DataSet.h"
#include "Platform/Data/FieldTypes.h"
#include "Project/Main/workspace/SqlEditorText.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

class TCustomConnectionMod;
class TMemTable;

class TColumnCompletionIndex {
public:
    // The rows of the column table whose table matches ref, in row order; rebuilt when stale.
    std::vector<TRowId> Columns(TMemTable& inFields, const TSqlTableRef& inRef);
    int BuildCount() const { return FBuildCount; }

private:
    void Build(TMemTable& inFields);
    bool Fresh(TMemTable& inFields) const;

    const TMemTable* FTable = nullptr; // Not owned: only compared with the table asked about.
    int FViewCount = -1;
    int FBuildCount = 0;
    QHash<QString, std::vector<TRowId>> FRows; // case-folded table name -> rows
};

// The icon of a column's field type in the completion popup.
int ColumnCompletionIcon(TFieldType inType);

// The display line of one column entry.
QString ColumnCompletionDisplay(int inIcon, const QString& inColumn, bool inJapanese,
                                const QString& inJapaneseName, const QString& inComment);

// The column entries of ref's table from the column table (both lists emptied first; "*" and
// "<ALL>" first when columns were found); typeOf maps a type code and name to a field type.
using TColumnTypeMapper = std::function<TFieldType(int inTypeCode, const QString& inTypeName)>;
void FillColumnEntries(TMemTable& inFields, TColumnCompletionIndex& ioIndex, const TSqlTableRef& inRef,
                       bool inJapanese, const TColumnTypeMapper& inTypeOf, QStringList& outInsert,
                       QStringList& outDisplay);

void FillColumnCompletion(TCustomConnectionMod* inMod, TColumnCompletionIndex& ioIndex, const QString& inText,
                          int inCaretPos, QStringList& outInsert, QStringList& outDisplay);
