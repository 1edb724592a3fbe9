/*
 * Turns a column set and its view options into ini text and back. Saving walks the options table,
 * the bands and the columns in index order and writes one escaped line per value. Restoring takes
 * two passes: a line loop collects what the text says in local structures and a copy of the
 * options, stopping through Damaged at the first bad line, and a second pass copies the result
 * into the caller's objects. Both directions share the name tables and OptionRows, so a word
 * written by one is known to the other. The file forms only wrap the two byte-array functions.
 */
#include "Platform/Grid/GridLayout.h"

#include "Platform/Core/Exception.h"
#include "Platform/Core/SafeFile.h"

#include <QStringDecoder>
#include <QStringList>
#include <climits>
#include <optional>
#include <vector>

namespace {

// The version written, and the highest one accepted: with 1 here, Version=2 throws. Additional
// keys do not need a higher number, since unknown keys are skipped on reading.
constexpr int LayoutVersion = 1;
// These limits are applied while a text is parsed. A band index may run from 0 to MaxLayoutBands -
// 1, here 999.
constexpr int MaxLayoutColumns = 10000;
constexpr int MaxLayoutBands = 1000;
constexpr int MaxWidth = 100000;
constexpr int MaxPosition = 100000;
constexpr int MaxRank = 10000;

// The position of a name is the value of its enum member: saving indexes the table with int(kind),
// and reading casts the found index back. The order must therefore match TGridEditorKind, and a
// name must keep its spelling or stored layouts no longer read. The three tables below follow the
// same rule.
const char* const EditorKindNames[] = {"ekDefault", "ekText",     "ekMemo", "ekRichText",
                                       "ekImage",   "ekDate",     "ekTime", "ekDateTime",
                                       "ekCalc",    "ekCheckBox", "ekBlob", "ekPickList"};
const char* const SortOrderNames[] = {"soNone", "soAscending", "soDescending"};
const char* const FixedKindNames[] = {"fkNone", "fkLeft", "fkRight"};
const char* const GroupFooterNames[] = {"gfInvisible", "gfVisibleWhenExpanded", "gfAlwaysVisible"};

// The match is exact and case-sensitive. N comes from the array itself, so a table can grow
// without a change here.
template <size_t N> std::optional<int> IndexOfName(const char* const (&names)[N], const QString& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return int(i);
    return std::nullopt;
}

[[noreturn]] void Damaged(int line, const QString& why) {
    throw EConvertError(QStringLiteral("表示設定の %1 行目が読めません: %2").arg(line).arg(why));
}

// Keeps a value on one line, because RestoreGridLayout splits the text at line feeds before it
// unescapes anything. The backslash itself is doubled, or a caption holding a backslash followed
// by the letter n would come back with a line break.
QString Escape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses Escape in one pass from the left, so each backslash takes exactly one following
// character with it.
QString Unescape(const QString& value, int line) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash. A value that ends in a lone backslash has
        // none, and is damaged.
        if (++i >= value.size())
            Damaged(line, value);
        switch (value[i].unicode()) {
        case '\\':
            out += QLatin1Char('\\');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        // Escape writes only the four pairs above, so another pair is refused instead of being
        // kept as plain text.
        default:
            Damaged(line, value);
        }
    }
    return out;
}

// Parses as 64 bits and checks the range before narrowing, so 4294967297 is refused instead of
// wrapping to 1. Both bounds are inclusive.
int ReadInt(const QString& value, int min, int max, int line) {
    bool ok = false;
    const qlonglong v = value.toLongLong(&ok);
    if (!ok || v < min || v > max)
        Damaged(line, value);
    return int(v);
}

// Accepts exactly what Flag writes; an empty value or the word true throws.
bool ReadBool(const QString& value, int line) {
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    Damaged(line, value);
}

// Returns the table index, which the callers cast straight to the enum.
template <size_t N> int ReadWord(const char* const (&names)[N], const QString& value, int line) {
    const std::optional<int> i = IndexOfName(names, value);
    if (!i)
        Damaged(line, value);
    return *i;
}

// What one [Band] section said. An empty optional means the key was absent; value_or then keeps
// the band's present value when the section is applied.
struct TLayoutBand {
    std::optional<QString> Caption;
    std::optional<bool> Visible;
    std::optional<TGridFixedKind> Fixed;
    std::optional<int> Position;
};

// Line is the number of the section's heading, used to report what shows only later: a missing
// Name or a band that does not exist. Name needs no optional, since an empty one counts as
// missing.
struct TLayoutColumn {
    int Line = 0;
    QString Name;
    std::optional<QString> Field, Caption;
    std::optional<int> Position, Band, Width, SortIndex, GroupIndex;
    std::optional<bool> Visible, Merge;
    std::optional<TGridSortOrder> Sort;
    std::optional<TGridEditorKind> Editor;
};

// ---- options: one row per member of TGridViewOptions

struct TOptionRow {
    // A row sets either Flag or Number; both directions test Flag first and otherwise take Number.
    // Max is the inclusive upper bound of a Number, whose lower bound is 0, and means nothing for
    // a flag.
    const char* Key;
    bool TGridViewOptions::*Flag = nullptr;
    int TGridViewOptions::*Number = nullptr;
    int Max = 0;
};

// Saving and restoring both loop over this table, so a new bool or int option needs only a row
// here. GroupFooters and NullMarker are neither, and both functions handle them by hand.
const TOptionRow OptionRows[] = {
    {"BandHeaders", &TGridViewOptions::BandHeaders},
    {"ColumnHeaders", &TGridViewOptions::ColumnHeaders},
    {"Indicator", &TGridViewOptions::Indicator},
    {"Footer", &TGridViewOptions::Footer},
    {"Navigator", &TGridViewOptions::Navigator},
    {"GroupByBox", &TGridViewOptions::GroupByBox},
    {"MultiSelect", &TGridViewOptions::MultiSelect},
    {"CellMultiSelect", &TGridViewOptions::CellMultiSelect},
    {"TabCycles", &TGridViewOptions::TabCycles},
    {"Editing", &TGridViewOptions::Editing},
    {"ImmediateEditor", &TGridViewOptions::ImmediateEditor},
    {"Appending", &TGridViewOptions::Appending},
    {"ColumnMoving", &TGridViewOptions::ColumnMoving},
    {"ColumnSizing", &TGridViewOptions::ColumnSizing},
    {"HeaderSorting", &TGridViewOptions::HeaderSorting},
    {"ColumnHeaderHints", &TGridViewOptions::ColumnHeaderHints},
    {"FixedBandSeparatorWidth", nullptr, &TGridViewOptions::FixedBandSeparatorWidth, 100},
    {"BestFitMaxRowCount", nullptr, &TGridViewOptions::BestFitMaxRowCount, INT_MAX},
};

// The value follows the equals sign without a space, because the reader takes everything after the
// first one: the caption a=b is stored as Caption=a=b and comes back whole.
QString Line(const char* key, const QString& value) {
    return QLatin1String(key) + QLatin1Char('=') + Escape(value) + QLatin1Char('\n');
}

QString Flag(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// None lasts until the first heading, and a key met in it is damaged. Unknown lets the keys of an
// unfamiliar section pass without effect.
enum class TSection { None, Layout, Options, Band, Column, Unknown };

} // namespace

// Indexes the table without a check, so a new kind needs its name in EditorKindNames before it can
// be saved.
QString GridEditorKindName(TGridEditorKind kind) {
    return QString::fromLatin1(EditorKindNames[int(kind)]);
}

std::optional<TGridEditorKind> GridEditorKindFromName(const QString& name) {
    const std::optional<int> i = IndexOfName(EditorKindNames, name);
    return i ? std::optional<TGridEditorKind>(TGridEditorKind(*i)) : std::nullopt;
}

QByteArray SaveGridLayout(const TGridColumnSet& columns, const TGridViewOptions& options) {
    QString text = QStringLiteral("; Orvanta grid layout\n[Layout]\n");
    text += Line("Version", QString::number(LayoutVersion));
    text += QStringLiteral("\n[Options]\n");
    for (const TOptionRow& row : OptionRows)
        text += Line(row.Key, row.Flag ? Flag(options.*row.Flag) : QString::number(options.*row.Number));
    text += Line("GroupFooters", QLatin1String(GroupFooterNames[int(options.GroupFooters)]));
    text += Line("NullMarker", options.NullMarker);
    // The order of the [Band] sections is the band index: a column stores only that number, and
    // restoring takes the nth section as band n.
    for (int b = 0; b < columns.BandCount(); ++b) {
        const TGridBand& band = columns.Band(b);
        text += QStringLiteral("\n[Band]\n");
        text += Line("Caption", band.Caption);
        text += Line("Visible", Flag(band.Visible));
        text += Line("Fixed", QLatin1String(FixedKindNames[int(band.Fixed)]));
        text += Line("Position", QString::number(band.Position));
    }
    for (int i = 0; i < columns.ColumnCount(); ++i) {
        const TGridColumn& c = columns.Column(i);
        text += QStringLiteral("\n[Column]\n");
        text += Line("Name", c.Name);
        text += Line("Field", c.FieldName);
        text += Line("Caption", c.Caption);
        text += Line("Position", QString::number(c.ColPosition));
        text += Line("Band", QString::number(c.BandIndex));
        text += Line("Width", QString::number(c.Width));
        text += Line("Visible", Flag(c.Visible));
        text += Line("SortOrder", QLatin1String(SortOrderNames[int(c.SortOrder)]));
        text += Line("SortIndex", QString::number(c.SortIndex));
        text += Line("GroupIndex", QString::number(c.GroupIndex));
        text += Line("Merge", Flag(c.MergeCells));
        text += Line("Editor", GridEditorKindName(c.Properties.Kind));
    }
    return text.toUtf8();
}

void RestoreGridLayout(const QByteArray& bytes, TGridColumnSet& columns, TGridViewOptions& options,
                       bool createMissing) {
    // Stateless makes a sequence cut off at the end of the bytes an error, where a decoder with
    // state would wait for the rest.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // The conversion happens when the result becomes a QString, so the error can be asked for only
    // after that.
    if (decoder.hasError())
        Damaged(0, QStringLiteral("UTF-8 ではありません"));

    // ---- read and check everything first
    TGridViewOptions newOptions = options;
    std::vector<TLayoutBand> bands;
    std::vector<TLayoutColumn> layoutColumns;
    TSection section = TSection::None;
    bool sawLayout = false;
    std::optional<int> version;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        // Accepts lines ending in CR LF. A carriage return inside a value is stored as an escape,
        // so the one cut here belongs to the line end.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The trimmed copy serves only to spot blanks, comments and headings. A value is cut from
        // the untrimmed line, so a caption keeps its outer spaces.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
                Damaged(lineNo, trimmed);
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            if (!sawLayout && name != QLatin1String("Layout"))
                Damaged(lineNo, QStringLiteral("[Layout] がありません"));
            // Whether a section is complete shows only at the next heading or at the end of the
            // text, so this check and the next one are repeated after the loop.
            if (section == TSection::Layout && !version)
                Damaged(lineNo, QStringLiteral("Version がありません"));
            if (section == TSection::Column && layoutColumns.back().Name.isEmpty())
                Damaged(layoutColumns.back().Line, QStringLiteral("列の Name がありません"));
            if (name == QLatin1String("Layout")) {
                if (sawLayout)
                    Damaged(lineNo, trimmed);
                sawLayout = true;
                section = TSection::Layout;
            } else if (name == QLatin1String("Options")) {
                // A second [Options] section goes on filling the same copy, so the later value
                // wins.
                section = TSection::Options;
            } else if (name == QLatin1String("Band")) {
                if (int(bands.size()) >= MaxLayoutBands)
                    Damaged(lineNo, QStringLiteral("バンドが多すぎます"));
                bands.emplace_back();
                section = TSection::Band;
            } else if (name == QLatin1String("Column")) {
                if (int(layoutColumns.size()) >= MaxLayoutColumns)
                    Damaged(lineNo, QStringLiteral("列が多すぎます"));
                layoutColumns.emplace_back();
                layoutColumns.back().Line = lineNo;
                section = TSection::Column;
            } else {
                section = TSection::Unknown;
            }
            continue;
        }
        // An empty key (eq is 0) is refused like a missing sign (eq is -1). The message quotes at
        // most 80 characters.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || section == TSection::None)
            Damaged(lineNo, line.left(80));
        const QString key = line.left(eq).trimmed();
        const QString value = Unescape(line.mid(eq + 1), lineNo);
        switch (section) {
        case TSection::Layout:
            if (key == QLatin1String("Version")) {
                version = ReadInt(value, 1, INT_MAX, lineNo);
                if (*version > LayoutVersion)
                    Damaged(lineNo, QStringLiteral("新しい版の表示設定です (%1)").arg(*version));
            }
            break;
        case TSection::Options: {
            if (key == QLatin1String("GroupFooters")) {
                newOptions.GroupFooters = TGridGroupFooters(ReadWord(GroupFooterNames, value, lineNo));
                break;
            }
            if (key == QLatin1String("NullMarker")) {
                newOptions.NullMarker = value;
                break;
            }
            for (const TOptionRow& row : OptionRows) {
                if (key != QLatin1String(row.Key))
                    continue;
                if (row.Flag)
                    newOptions.*row.Flag = ReadBool(value, lineNo);
                else
                    newOptions.*row.Number = ReadInt(value, 0, row.Max, lineNo);
            }
            break;
        }
        case TSection::Band: {
            TLayoutBand& band = bands.back();
            if (key == QLatin1String("Caption"))
                band.Caption = value;
            else if (key == QLatin1String("Visible"))
                band.Visible = ReadBool(value, lineNo);
            else if (key == QLatin1String("Fixed"))
                band.Fixed = TGridFixedKind(ReadWord(FixedKindNames, value, lineNo));
            else if (key == QLatin1String("Position"))
                band.Position = ReadInt(value, -MaxPosition, MaxPosition, lineNo);
            break;
        }
        case TSection::Column: {
            // A key given twice keeps its last value. Position, SortIndex and GroupIndex accept
            // -1, while Band and Width start at 0.
            TLayoutColumn& c = layoutColumns.back();
            if (key == QLatin1String("Name"))
                c.Name = value;
            else if (key == QLatin1String("Field"))
                c.Field = value;
            else if (key == QLatin1String("Caption"))
                c.Caption = value;
            else if (key == QLatin1String("Position"))
                c.Position = ReadInt(value, -1, MaxPosition, lineNo);
            else if (key == QLatin1String("Band"))
                c.Band = ReadInt(value, 0, MaxLayoutBands - 1, lineNo);
            else if (key == QLatin1String("Width"))
                c.Width = ReadInt(value, 0, MaxWidth, lineNo);
            else if (key == QLatin1String("Visible"))
                c.Visible = ReadBool(value, lineNo);
            else if (key == QLatin1String("SortOrder"))
                c.Sort = TGridSortOrder(ReadWord(SortOrderNames, value, lineNo));
            else if (key == QLatin1String("SortIndex"))
                c.SortIndex = ReadInt(value, -1, MaxRank, lineNo);
            else if (key == QLatin1String("GroupIndex"))
                c.GroupIndex = ReadInt(value, -1, MaxRank, lineNo);
            else if (key == QLatin1String("Merge"))
                c.Merge = ReadBool(value, lineNo);
            else if (key == QLatin1String("Editor"))
                c.Editor = TGridEditorKind(ReadWord(EditorKindNames, value, lineNo));
            break;
        }
        default:
            break;
        }
    }
    if (!sawLayout)
        Damaged(0, QStringLiteral("[Layout] がありません"));
    if (section == TSection::Layout && !version)
        Damaged(int(lines.size()), QStringLiteral("Version がありません"));
    if (section == TSection::Column && layoutColumns.back().Name.isEmpty())
        Damaged(layoutColumns.back().Line, QStringLiteral("列の Name がありません"));
    // Bands in the text will replace those of the set, so they give the limit; without any, the
    // set's own count does. With two [Band] sections Band=1 passes and Band=2 throws. The check
    // waits until here because a [Band] may follow the columns.
    const int bandCount = bands.empty() ? columns.BandCount() : int(bands.size());
    for (const TLayoutColumn& c : layoutColumns)
        if (c.Band && *c.Band >= bandCount)
            Damaged(c.Line, QStringLiteral("バンド %1 はありません").arg(*c.Band));

    // ---- then apply: nothing below can fail
    columns.BeginUpdate();
    // Bands are settled before the columns, so each BandIndex assigned below already has its band.
    // A text without a [Band] leaves the set's bands alone.
    if (!bands.empty()) {
        for (size_t b = 0; b < bands.size(); ++b) {
            const TLayoutBand& from = bands[b];
            if (int(b) >= columns.BandCount())
                columns.AddBand(TGridBand{});
            TGridBand& band = columns.Band(int(b));
            band.Caption = from.Caption.value_or(band.Caption);
            band.Visible = from.Visible.value_or(band.Visible);
            band.Fixed = from.Fixed.value_or(band.Fixed);
            band.Position = from.Position.value_or(band.Position);
        }
        // Surplus bands go from the end, so the indexes filled above stay as they are.
        while (columns.BandCount() > int(bands.size()))
            columns.RemoveBand(columns.BandCount() - 1);
    }
    for (const TLayoutColumn& from : layoutColumns) {
        const int index = columns.IndexOfName(from.Name);
        TGridColumn created;
        if (index < 0) {
            if (!createMissing)
                continue;
            // Field is used only for a new column. A section with nothing but a Name gives a
            // column bound to the field of that name and captioned with it.
            created.Name = from.Name;
            created.FieldName = from.Field.value_or(from.Name);
            created.Caption = from.Name;
        }
        // Refers either to the set's own column or to the local one, so a single run of
        // assignments serves both. The local one is handed over after it is filled.
        TGridColumn& c = index < 0 ? created : columns.Column(index);
        c.Caption = from.Caption.value_or(c.Caption);
        c.ColPosition = from.Position.value_or(c.ColPosition);
        c.BandIndex = from.Band.value_or(c.BandIndex);
        c.Width = from.Width.value_or(c.Width);
        c.Visible = from.Visible.value_or(c.Visible);
        c.SortOrder = from.Sort.value_or(c.SortOrder);
        c.SortIndex = from.SortIndex.value_or(c.SortIndex);
        c.GroupIndex = from.GroupIndex.value_or(c.GroupIndex);
        c.MergeCells = from.Merge.value_or(c.MergeCells);
        c.Properties.Kind = from.Editor.value_or(c.Properties.Kind);
        if (index < 0)
            columns.AddColumn(std::move(created));
    }
    columns.Changed();
    columns.EndUpdate();
    // The copy began as the caller's options, so whatever the text left out is assigned back
    // unchanged.
    options = newOptions;
}

void SaveGridLayoutToIni(const QString& path, const TGridColumnSet& columns,
                         const TGridViewOptions& options) {
    SaveFileAtomically(path, SaveGridLayout(columns, options));
}

void RestoreGridLayoutFromIni(const QString& path, TGridColumnSet& columns, TGridViewOptions& options,
                              bool createMissing) {
    RestoreGridLayout(ReadRegularFile(path, MaxGridLayoutBytes), columns, options, createMissing);
}
