#pragma once
// Saved layouts of a grid view: its columns, bands and options as readable ini text, in a byte
// stream (project files) or an ini file of its own.
//
// Contract:
// - The text is UTF-8, lines "Key=Value" under sections: "[Layout]" first (Version=1), then
//   "[Options]", one "[Band]" per band in band order and one "[Column]" per column in item order.
//   Lines starting with ';' or '#' and blank lines are comments. Values are written escaped
//   ("\\" for a backslash, "\n", "\r" and "\t" for line breaks and tabs), so any caption or name
//   survives; keys this program does not know and sections it does not know are skipped (a newer
//   program may write more).
// - A column stores Name, Field, Caption, Position (its ColPosition), Band, Width, Visible,
//   SortOrder, SortIndex, GroupIndex, Merge and Editor; a band Caption, Visible, Fixed and
//   Position; the options every member of TGridViewOptions.
// - Restoring finds the columns by Name. A column the layout names and the set lacks is created
//   (with the stored field and settings) when createMissing, else skipped; a column of the set that
//   the layout does not name keeps its settings. A column found keeps the field it is bound to
//   (the set's binding comes from the data, the layout only records it). The layout's bands
//   become the set's bands (the set's surplus bands are removed as RemoveBand removes them).
//   Options the text does not name keep their values.
// - Damaged text (not UTF-8, not starting with a [Layout] section of a version this program
//   reads, a line without '=', a key before any section, a column without a name, any number or
//   word that does not read or lies outside its range, a band index naming no band of the layout)
//   raises EConvertError and changes nothing: the whole text is read and checked before the set
//   and the options are touched. Every number is checked: outside files are untrusted.
// - The ini-file forms write atomically (SaveFileAtomically) and read at most MaxGridLayoutBytes.
#include "Platform/Grid/GridColumnSet.h"

#include <QByteArray>
#include <QString>

inline constexpr qint64 MaxGridLayoutBytes = qint64(4) << 20;

QByteArray SaveGridLayout(const TGridColumnSet& columns, const TGridViewOptions& options);
void RestoreGridLayout(const QByteArray& text, TGridColumnSet& columns, TGridViewOptions& options,
                       bool createMissing);

void SaveGridLayoutToIni(const QString& path, const TGridColumnSet& columns, const TGridViewOptions& options);
void RestoreGridLayoutFromIni(const QString& path, TGridColumnSet& columns, TGridViewOptions& options,
                              bool createMissing);

// "ekText", "ekMemo", ...: the member names, as layouts store them; none for an unknown name.
QString GridEditorKindName(TGridEditorKind kind);
std::optional<TGridEditorKind> GridEditorKindFromName(const QString& name);
