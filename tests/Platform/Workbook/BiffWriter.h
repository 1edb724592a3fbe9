#pragma once
// BIFF workbook streams written record by record by the tests, for what the workbook writers
// never write: BIFF5, CONTINUE splits at chosen places, and damaged or hostile records.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

namespace BiffWrite {

inline QByteArray U8(int v) {
    return QByteArray(1, char(v & 0xFF));
}
inline QByteArray U16(int v) {
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}
inline QByteArray U32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}
inline QByteArray F64(double v) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}
inline QByteArray Rec(uint16_t type, const QByteArray& data) {
    return U16(type) + U16(int(data.size())) + data;
}
// Characters of a BIFF8 text, two bytes each when wide, else one (Latin-1).
inline QByteArray Chars(const QString& s, bool wide) {
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() & 0xFF);
        if (wide)
            b += char(c.unicode() >> 8);
    }
    return b;
}
inline bool NeedsWide(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}
// A BIFF8 text with a count of countBytes bytes and its flags byte.
inline QByteArray Str8(const QString& s, int countBytes = 2) {
    const bool wide = NeedsWide(s);
    return (countBytes == 1 ? U8(int(s.size())) : U16(int(s.size()))) + U8(wide ? 1 : 0) + Chars(s, wide);
}
// Cell records: row, column, XF.
inline QByteArray CellHead(int row, int col, int xf) {
    return U16(row) + U16(col) + U16(xf);
}
inline QByteArray Number(int row, int col, int xf, double v) {
    return Rec(0x0203, CellHead(row, col, xf) + F64(v));
}
inline QByteArray Label8(int row, int col, int xf, const QString& s) {
    return Rec(0x0204, CellHead(row, col, xf) + Str8(s));
}
inline QByteArray LabelSst(int row, int col, int xf, uint32_t index) {
    return Rec(0x00FD, CellHead(row, col, xf) + U32(index));
}
inline QByteArray Xf(int formatId) {
    return Rec(0x00E0, U16(0) + U16(formatId) + QByteArray(16, '\0'));
}
inline QByteArray Format8(int id, const QString& code) {
    return Rec(0x041E, U16(id) + Str8(code));
}
// An SST whose strings are given as their bytes (from SstString) in records cut where the
// caller says: segments[0] goes into the SST record, the rest into CONTINUE records.
inline QByteArray SstString(const QString& s) {
    return Str8(s);
}

struct TBiffSheet {
    QString Name;
    uint8_t Hidden = 0;
    uint8_t Kind = 0;     // 0 worksheet, 2 chart
    QByteArray NameBytes; // BIFF5: the name as bytes of the workbook's code page (else Latin-1)
    QByteArray Records;   // between its BOF and EOF
};

inline QByteArray Bof(bool biff8, int type) {
    return biff8 ? Rec(0x0809, U16(0x0600) + U16(type) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6))
                 : Rec(0x0809, U16(0x0500) + U16(type) + U16(0x0DBB) + U16(0x07CC));
}
inline QByteArray Eof() {
    return Rec(0x000A, {});
}

// The workbook stream: globals (BOF, the records given, a BOUNDSHEET per sheet, EOF), then the
// sheets, in reverse order of their BOUNDSHEETs when reversed.
inline QByteArray WorkbookStream(const QByteArray& globals, const std::vector<TBiffSheet>& sheets,
                                 bool biff8 = true, bool reversed = false) {
    auto nameField = [biff8](const TBiffSheet& s) {
        if (biff8)
            return Str8(s.Name, 1);
        const QByteArray bytes = s.NameBytes.isEmpty() ? s.Name.toLatin1() : s.NameBytes;
        return U8(int(bytes.size())) + bytes;
    };
    qsizetype globalsSize = Bof(biff8, 5).size() + globals.size() + Eof().size();
    for (const TBiffSheet& s : sheets)
        globalsSize += 4 + 6 + nameField(s).size();
    std::vector<QByteArray> bodies;
    for (const TBiffSheet& s : sheets)
        bodies.push_back(Bof(biff8, s.Kind == 2 ? 0x20 : 0x10) + s.Records + Eof());
    std::vector<uint32_t> offsets(sheets.size());
    qsizetype at = globalsSize;
    for (size_t k = 0; k < sheets.size(); ++k) {
        const size_t i = reversed ? sheets.size() - 1 - k : k;
        offsets[i] = uint32_t(at);
        at += bodies[i].size();
    }
    QByteArray out = Bof(biff8, 5) + globals;
    for (size_t i = 0; i < sheets.size(); ++i)
        out +=
            Rec(0x0085, U32(offsets[i]) + U8(sheets[i].Hidden) + U8(sheets[i].Kind) + nameField(sheets[i]));
    out += Eof();
    for (size_t k = 0; k < sheets.size(); ++k)
        out += bodies[reversed ? sheets.size() - 1 - k : k];
    return out;
}

} // namespace BiffWrite
