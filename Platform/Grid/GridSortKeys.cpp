#include "Platform/Grid/GridSortKeys.h"

#include "Platform/Data/FieldTypes.h"
#include "Platform/Grid/GridDataController.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

enum : uint8_t { rkNull, rkNumber, rkNaN, rkText, rkBytes };

// The collator every loaded-mode sort uses: the user's locale, case ignored.
QCollator MakeCollator() {
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

bool ToNumber(const QVariant& v, bool decimalText, long double& out) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out = (long double)v.toLongLong();
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out = (long double)v.toULongLong();
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        out = (long double)v.toDouble();
        return true;
    case QMetaType::QDate:
        out = (long double)v.toDate().toJulianDay();
        return true;
    case QMetaType::QTime:
        out = (long double)v.toTime().msecsSinceStartOfDay();
        return true;
    case QMetaType::QDateTime:
        out = (long double)v.toDateTime().toMSecsSinceEpoch();
        return true;
    case QMetaType::QString:
        if (decimalText) {
            // Decimal text keeps its digits; long double holds more of them than double.
            const QByteArray latin = v.toString().toLatin1();
            char* end = nullptr;
            out = std::strtold(latin.constData(), &end);
            return end && end != latin.constData();
        }
        return false;
    default:
        return false;
    }
}

int CompareNumbers(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

QVariant TGridSortKeys::CellValue(const TDataSetModel& model, int row, int column) {
    TDataSet* ds = model.DataSet();
    TField* field = model.FieldAt(column);
    if (!ds || !field)
        return QVariant();
    const TRowId id = model.RowIdAt(row);
    // Stored rows are read straight from the field; the edited or inserted record through the
    // model, which shows its buffer.
    if (id != InvalidRowId && !(ds->State() == TDataSetState::dsEdit && id == ds->CurrentRowId()))
        return field->ValueAt(id);
    return model.data(model.index(row, column), Qt::EditRole);
}

TGridSortKeys::TGridSortKeys(const TDataSetModel& model, const std::vector<TGridSortKey>& keys) {
    const int n = model.rowCount();
    QCollator collator = MakeCollator();
    for (const TGridSortKey& k : keys) {
        TField* field = model.FieldAt(k.Column);
        if (!field)
            continue;
        const bool decimalText = IsDecimalFieldType(field->DataType());
        TLevel level;
        level.Column = k.Column;
        level.Descending = k.Descending;
        level.Rank.assign(size_t(n), rkNull);
        level.Slot.assign(size_t(n), -1);
        for (int r = 0; r < n; ++r) {
            const QVariant v = CellValue(model, r, k.Column);
            if (!v.isValid())
                continue;
            long double number = 0;
            if (ToNumber(v, decimalText, number)) {
                if (std::isnan(number)) {
                    level.Rank[size_t(r)] = rkNaN;
                    continue;
                }
                if (level.Number.empty())
                    level.Number.assign(size_t(n), 0);
                level.Number[size_t(r)] = number;
                level.Rank[size_t(r)] = rkNumber;
            } else if (v.typeId() == QMetaType::QByteArray) {
                level.Rank[size_t(r)] = rkBytes;
                level.Slot[size_t(r)] = int32_t(level.Bytes.size());
                level.Bytes.push_back(v.toByteArray());
            } else {
                level.Rank[size_t(r)] = rkText;
                level.Slot[size_t(r)] = int32_t(level.Texts.size());
                // Folded first: the C locale's collator compares code points, case and all.
                level.Texts.push_back(collator.sortKey(v.toString().toCaseFolded()));
            }
        }
        FLevels.push_back(std::move(level));
    }
}

TGridSortKeys::~TGridSortKeys() = default;

int TGridSortKeys::CompareAt(int levelIndex, int32_t a, int32_t b) const {
    const TLevel& level = FLevels[size_t(levelIndex)];
    const uint8_t ra = level.Rank[size_t(a)], rb = level.Rank[size_t(b)];
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case rkNumber:
        return CompareNumbers(level.Number[size_t(a)], level.Number[size_t(b)]);
    case rkText:
        return level.Texts[size_t(level.Slot[size_t(a)])].compare(level.Texts[size_t(level.Slot[size_t(b)])]);
    case rkBytes: {
        const QByteArray& x = level.Bytes[size_t(level.Slot[size_t(a)])];
        const QByteArray& y = level.Bytes[size_t(level.Slot[size_t(b)])];
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
        return 0;
    }
}

int TGridSortKeys::CompareRows(int32_t a, int32_t b) const {
    for (int l = 0; l < int(FLevels.size()); ++l) {
        int c = CompareAt(l, a, b);
        if (c != 0)
            return FLevels[size_t(l)].Descending ? -c : c;
    }
    return 0;
}

void TGridSortKeys::Sort(std::vector<int32_t>& rows) const {
    if (FLevels.empty() || rows.size() < 2)
        return;
    std::stable_sort(rows.begin(), rows.end(),
                     [this](int32_t a, int32_t b) { return CompareRows(a, b) < 0; });
}

// ---------------------------------------------------------------- summaries

namespace {

// The order of the sort for two non-NULL values of one column (min and max).
int CompareValues(const QVariant& a, const QVariant& b, bool decimalText, const QCollator& collator) {
    long double x = 0, y = 0;
    const bool na = ToNumber(a, decimalText, x), nb = ToNumber(b, decimalText, y);
    auto rank = [](bool number, long double v, const QVariant& q) {
        if (number)
            return std::isnan(v) ? rkNaN : rkNumber;
        return q.typeId() == QMetaType::QByteArray ? rkBytes : rkText;
    };
    const uint8_t ra = rank(na, x, a), rb = rank(nb, y, b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case rkNumber:
        return CompareNumbers(x, y);
    case rkText:
        return collator.compare(a.toString().toCaseFolded(), b.toString().toCaseFolded());
    case rkBytes:
        return a.toByteArray() < b.toByteArray() ? -1 : (b.toByteArray() < a.toByteArray() ? 1 : 0);
    default:
        return 0;
    }
}

} // namespace

QVariant GridSummaryOf(const TDataSetModel& model, std::vector<int32_t>::const_iterator first,
                       std::vector<int32_t>::const_iterator last, int column, TGridSummaryKind kind) {
    TField* field = model.FieldAt(column);
    if (!field || kind == TGridSummaryKind::skNone)
        return QVariant();
    const bool decimalText = IsDecimalFieldType(field->DataType());
    const bool dateTime = IsDateTimeFieldType(field->DataType());
    QCollator collator = MakeCollator();
    qint64 count = 0;
    qint64 numbers = 0;
    long double sum = 0;
    bool integral = true;
    QVariant best;
    for (auto it = first; it != last; ++it) {
        const QVariant v = TGridSortKeys::CellValue(model, *it, column);
        if (!v.isValid())
            continue;
        ++count;
        switch (kind) {
        case TGridSummaryKind::skSum:
        case TGridSummaryKind::skAverage: {
            long double x = 0;
            if (dateTime || v.typeId() == QMetaType::Bool || !ToNumber(v, decimalText, x))
                break;
            ++numbers;
            sum += x;
            const int t = v.typeId();
            if (!(t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
                  t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::SChar ||
                  t == QMetaType::UChar))
                integral = false;
            break;
        }
        case TGridSummaryKind::skMin:
        case TGridSummaryKind::skMax: {
            if (!best.isValid()) {
                best = v;
                break;
            }
            const int c = CompareValues(v, best, decimalText, collator);
            if ((kind == TGridSummaryKind::skMin && c < 0) || (kind == TGridSummaryKind::skMax && c > 0))
                best = v;
            break;
        }
        default:
            break;
        }
    }
    switch (kind) {
    case TGridSummaryKind::skCount:
        return count;
    case TGridSummaryKind::skSum:
        if (numbers == 0)
            return QVariant();
        if (integral && std::fabs(sum) < 9.2e18L)
            return qlonglong(sum);
        return double(sum);
    case TGridSummaryKind::skAverage:
        return numbers == 0 ? QVariant() : QVariant(double(sum / (long double)numbers));
    case TGridSummaryKind::skMin:
    case TGridSummaryKind::skMax:
        return best;
    default:
        return QVariant();
    }
}
