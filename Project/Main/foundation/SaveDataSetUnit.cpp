/*
 * Turns the project records into component stream bytes and back. Saving hands each value to a
 * writer under a property name; loading first resets the object, parses the bytes into an image,
 * checks its class, and then fetches each property by that same name with a check of its kind.
 * Enumerations travel as member names through tables shared by both directions. Because the reset
 * comes before parsing, a load that raises leaves the object with defaults or partly filled, not
 * as it was before.
 */
#include "Project/Main/foundation/SaveDataSetUnit.h"

#include "Platform/Core/ComponentStream.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

// The position is the enumerator's numeric value: the ToStr functions index with it and Lookup
// casts it back, so the order must match the enumeration. The texts are also what stored records
// contain; after a rename, records with the earlier text would raise on loading.
const std::array<const char*, 5> kSelectModeNames = {"smNon", "smTable", "smSQL", "smFile", "smTableReOpen"};
const std::array<const char*, 5> kConnectionModeNames = {"cmDB", "cmExcel", "cmCSV", "cmCSV_NoHead",
                                                         "cmAccess"};
// Unlike the two tables above, an unknown text here reads as btNone, so renaming an entry would
// lose the kind in stored lists without an error.
const std::array<const char*, 5> kBolbTypeNames = {"btNone", "btMemo", "btRich", "btImage", "btGuid"};

// Compares exactly, case included. "smSQL" is found at index 2 and gives E(2); with no match, out
// keeps what it held.
template <class E, size_t N>
bool Lookup(const std::array<const char*, N>& names, const QString& text, E& out) {
    for (size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i])) {
            out = E(i);
            return true;
        }
    return false;
}

// The detail goes in parentheses after the common text, for example " (SelectMode=smX)". Callers
// rely on it never returning: Get would otherwise hand back a value of the wrong kind.
[[noreturn]] void BadRecord(const QString& what) {
    throw ESaveDataSetError(QStringLiteral("ファイルの形式が異なります。") + QStringLiteral(" (") + what +
                            QStringLiteral(")"));
}

// Reads a component of the expected class, wrapping the stream's own errors.
TComponentImage ReadRecord(const QByteArray& bytes, const char* className) {
    TComponentImage image;
    try {
        image = ReadComponent(bytes);
    } catch (const EComponentStreamError& e) {
        BadRecord(e.Message());
    }
    // Stops bytes of another record type, whose unknown properties would otherwise be skipped and
    // could leave a record of defaults. The message names the class that was found.
    if (image.ClassName != QLatin1String(className))
        BadRecord(image.ClassName);
    return image;
}

// Typed access to the properties of one read component.
class TProps {
public:
    // Keeps a reference, not a copy: the image must be a named object that outlives this one, as
    // in the LoadFromBytes methods.
    explicit TProps(const TComponentImage& i) : FImage(i) {}
    // An absent property makes Get return null and out is not touched, so the caller's default
    // stands. The number is taken as read, with no range check.
    void Int(const char* name, int& out) const {
        if (const TPropertyValue* v = Get(name, TPropertyValue::TKind::Integer))
            out = v->Integer;
    }
    void Bool(const char* name, bool& out) const {
        if (const TPropertyValue* v = Get(name, TPropertyValue::TKind::Boolean))
            out = v->Boolean;
    }
    void Str(const char* name, QString& out) const {
        if (const TPropertyValue* v = Get(name, TPropertyValue::TKind::Text))
            out = v->Text;
    }
    void Bin(const char* name, QByteArray& out) const {
        if (const TPropertyValue* v = Get(name, TPropertyValue::TKind::Binary))
            out = v->Bytes;
    }
    template <class E, size_t N>
    void Enum(const char* name, const std::array<const char*, N>& names, E& out) const {
        if (const TPropertyValue* v = Get(name, TPropertyValue::TKind::Identifier))
            if (!Lookup(names, v->Text, out))
                BadRecord(QString::fromLatin1(name) + QStringLiteral("=") + v->Text);
    }

private:
    // Null means absent, which is allowed; present with another kind raises. A TableIndex stored
    // as text ends in an error that names TableIndex.
    const TPropertyValue* Get(const char* name, TPropertyValue::TKind kind) const {
        const TPropertyValue* v = FImage.Find(QString::fromLatin1(name));
        if (v && v->Kind != kind)
            BadRecord(QString::fromLatin1(name));
        return v;
    }
    const TComponentImage& FImage;
};

// Leaving out an empty string loses nothing, because the loaders empty their strings before
// reading.
void WriteStr(TComponentWriter& w, const char* name, const QString& v) {
    if (!v.isEmpty())
        w.WriteString(QString::fromLatin1(name), v);
}

} // namespace

QString SelectModeToStr(TSelectMode mode) {
    // at() checks the index, so a mode value outside the table throws std::out_of_range instead of
    // reading past it.
    return QString::fromLatin1(kSelectModeNames.at(size_t(mode)));
}
QString ConnectionModeToStr(TConnectionMode mode) {
    return QString::fromLatin1(kConnectionModeNames.at(size_t(mode)));
}
QString BolbTypeToStr(TBolbType kind) {
    return QString::fromLatin1(kBolbTypeNames.at(size_t(kind)));
}
bool StrToSelectMode(const QString& text, TSelectMode& out) {
    return Lookup(kSelectModeNames, text, out);
}
bool StrToConnectionMode(const QString& text, TConnectionMode& out) {
    return Lookup(kConnectionModeNames, text, out);
}
TBolbType StrToBolbType(const QString& text) {
    TBolbType kind = TBolbType::btNone;
    return Lookup(kBolbTypeNames, text, kind) ? kind : TBolbType::btNone;
}

// Every entry, the last included, ends with CR LF: btMemo, btNone becomes "btMemo\r\nbtNone\r\n".
// An empty list becomes empty bytes.
QByteArray BolbTypeListToBytes(const TBolbTypeList& list) {
    QByteArray out;
    for (TBolbType kind : list) {
        out.append(BolbTypeToStr(kind).toLatin1());
        out.append("\r\n");
    }
    return out;
}

TBolbTypeList BytesToBolbTypeList(const QByteArray& bytes) {
    TBolbTypeList list;
    // Splitting empty bytes would give one empty piece, and an empty list would come back as a
    // single btNone.
    if (bytes.isEmpty())
        return list;
    QList<QByteArray> lines = bytes.split('\n');
    // The last line ending leaves one empty piece behind it.
    if (bytes.endsWith('\n'))
        lines.removeLast();
    list.reserve(size_t(lines.size()));
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A blank or unknown line still adds an entry, so later kinds keep their positions.
        list.push_back(StrToBolbType(QString::fromLatin1(line)));
    }
    return list;
}

// ---- TSaveProjectInfo ----

QByteArray TSaveProjectInfo::SaveToBytes() const {
    TComponentWriter w(QString::fromLatin1(ClassName), QString());
    w.WriteInteger(QStringLiteral("ProjectFileVersion"), ProjectFileVersion);
    // The name is the key LoadFromBytes searches for. A spelling changed on one side only would
    // raise nothing: the property would count as absent and its default would stay.
    WriteStr(w, "ProjectName", ProjectName);
    WriteStr(w, "ConnetionNodeXML", ConnetionNodeXML);
    // Must stay an identifier holding the member name, since Enum rejects other kinds on loading.
    w.WriteIdent(QStringLiteral("ConnectionMode"), ConnectionModeToStr(ConnectionMode));
    WriteStr(w, "ConnectionName", ConnectionName);
    w.WriteBoolean(QStringLiteral("Connected"), Connected);
    WriteStr(w, "Catalog", Catalog);
    WriteStr(w, "Schema", Schema);
    WriteStr(w, "CsvFolder", CsvFolder);
    WriteStr(w, "DataFileName", DataFileName);
    w.WriteBoolean(QStringLiteral("DoGetSchemaFromDB"), DoGetSchemaFromDB);
    w.WriteInteger(QStringLiteral("FormDataSetActivePageIndex"), FormDataSetActivePageIndex);
    w.WriteInteger(QStringLiteral("FormDataSetCount"), FormDataSetCount);
    WriteStr(w, "SqlLog", SqlLog);
    w.WriteInteger(QStringLiteral("LogCount"), LogCount);
    return w.Finish();
}

void TSaveProjectInfo::LoadFromBytes(const QByteArray& bytes) {
    *this = TSaveProjectInfo();
    const TComponentImage image = ReadRecord(bytes, ClassName);
    const TProps p(image);
    p.Int("ProjectFileVersion", ProjectFileVersion);
    p.Str("ProjectName", ProjectName);
    p.Str("ConnetionNodeXML", ConnetionNodeXML);
    p.Enum("ConnectionMode", kConnectionModeNames, ConnectionMode);
    p.Str("ConnectionName", ConnectionName);
    p.Bool("Connected", Connected);
    p.Str("Catalog", Catalog);
    p.Str("Schema", Schema);
    p.Str("CsvFolder", CsvFolder);
    p.Str("DataFileName", DataFileName);
    p.Bool("DoGetSchemaFromDB", DoGetSchemaFromDB);
    p.Int("FormDataSetActivePageIndex", FormDataSetActivePageIndex);
    p.Int("FormDataSetCount", FormDataSetCount);
    p.Str("SqlLog", SqlLog);
    p.Int("LogCount", LogCount);
}

// ---- TSaveDataSet ----

void TSaveDataSet::Clear() {
    // Does not touch Name or the three cxGridFix flags; LoadFromBytes sets those itself.
    SelectMode = TSelectMode::smNon;
    TableIndex = -1;
    CurrentSqlTab = -1;
    SqlTabCount = 0;
    AtHennkann = false;
    QuestionMark = false;
    FilterActive = false;
    FieldConditionActive = false;
    DsModType = 0;
    WriteDsModType = false;
    FormName.clear();
    CurrentSql.clear();
    SchemaName.clear();
    CatalogName.clear();
    TableName.clear();
    CurrentData.clear();
    FrSqlData.clear();
    ParamData.clear();
    FilterData.clear();
    GTVSpeedStyleData.clear();
    GTVSyukeiStyleData.clear();
    GTVCardStyleData.clear();
    GTVSpeedBolbTypeList.clear();
    GTVSyukeiBolbTypeList.clear();
    GTVCardBolbTypeList.clear();
    DBCValueBolbTypeList.clear();
}

QByteArray TSaveDataSet::SaveToBytes() const {
    TComponentWriter w(QString::fromLatin1(ClassName), Name);
    WriteStr(w, "FormName", FormName);
    w.WriteIdent(QStringLiteral("SelectMode"), SelectModeToStr(SelectMode));
    WriteStr(w, "CurrentSql", CurrentSql);
    w.WriteInteger(QStringLiteral("TableIndex"), TableIndex);
    WriteStr(w, "SchemaName", SchemaName);
    WriteStr(w, "CatalogName", CatalogName);
    WriteStr(w, "TableName", TableName);
    w.WriteInteger(QStringLiteral("CurrentSqlTab"), CurrentSqlTab);
    w.WriteInteger(QStringLiteral("SqlTabCount"), SqlTabCount);
    w.WriteBoolean(QStringLiteral("AtHennkann"), AtHennkann);
    w.WriteBoolean(QStringLiteral("QuestionMark"), QuestionMark);
    w.WriteBoolean(QStringLiteral("FilterActive"), FilterActive);
    w.WriteBoolean(QStringLiteral("FieldConditionActive"), FieldConditionActive);
    w.WriteBoolean(QStringLiteral("cxGridFixSpeed"), cxGridFixSpeed);
    w.WriteBoolean(QStringLiteral("cxGridFixSyukei"), cxGridFixSyukei);
    w.WriteBoolean(QStringLiteral("cxGridFixCard"), cxGridFixCard);
    // Whether the property exists is itself information: loading sets WriteDsModType from it, so a
    // stored 0 differs from none stored.
    if (WriteDsModType)
        w.WriteInteger(QStringLiteral("DsModType"), DsModType);
    w.WriteBinary(QStringLiteral("CurrentData"), CurrentData);
    w.WriteBinary(QStringLiteral("FrSqlData"), FrSqlData);
    w.WriteBinary(QStringLiteral("ParamData"), ParamData);
    w.WriteBinary(QStringLiteral("FilterData"), FilterData);
    w.WriteBinary(QStringLiteral("GTVSpeedStyleData"), GTVSpeedStyleData);
    w.WriteBinary(QStringLiteral("GTVSyukeiStyleData"), GTVSyukeiStyleData);
    w.WriteBinary(QStringLiteral("GTVCardStyleData"), GTVCardStyleData);
    w.WriteBinary(QStringLiteral("GTVSpeedBolbTypeList"), BolbTypeListToBytes(GTVSpeedBolbTypeList));
    w.WriteBinary(QStringLiteral("GTVSyukeiBolbTypeList"), BolbTypeListToBytes(GTVSyukeiBolbTypeList));
    w.WriteBinary(QStringLiteral("GTVCardBolbTypeList"), BolbTypeListToBytes(GTVCardBolbTypeList));
    w.WriteBinary(QStringLiteral("DBCValueBolbTypeList"), BolbTypeListToBytes(DBCValueBolbTypeList));
    return w.Finish();
}

void TSaveDataSet::LoadFromBytes(const QByteArray& bytes) {
    Clear();
    // Clear leaves these flags alone; without this line, flags missing from the record would keep
    // the values of the one loaded before.
    cxGridFixSpeed = cxGridFixSyukei = cxGridFixCard = false;
    const TComponentImage image = ReadRecord(bytes, ClassName);
    Name = image.Name;
    const TProps p(image);
    p.Str("FormName", FormName);
    p.Enum("SelectMode", kSelectModeNames, SelectMode);
    p.Str("CurrentSql", CurrentSql);
    p.Int("TableIndex", TableIndex);
    p.Str("SchemaName", SchemaName);
    p.Str("CatalogName", CatalogName);
    p.Str("TableName", TableName);
    p.Int("CurrentSqlTab", CurrentSqlTab);
    p.Int("SqlTabCount", SqlTabCount);
    p.Bool("AtHennkann", AtHennkann);
    p.Bool("QuestionMark", QuestionMark);
    p.Bool("FilterActive", FilterActive);
    p.Bool("FieldConditionActive", FieldConditionActive);
    p.Bool("cxGridFixSpeed", cxGridFixSpeed);
    p.Bool("cxGridFixSyukei", cxGridFixSyukei);
    p.Bool("cxGridFixCard", cxGridFixCard);
    WriteDsModType = image.Find(QStringLiteral("DsModType")) != nullptr;
    p.Int("DsModType", DsModType);
    p.Bin("CurrentData", CurrentData);
    p.Bin("FrSqlData", FrSqlData);
    p.Bin("ParamData", ParamData);
    p.Bin("FilterData", FilterData);
    p.Bin("GTVSpeedStyleData", GTVSpeedStyleData);
    p.Bin("GTVSyukeiStyleData", GTVSyukeiStyleData);
    p.Bin("GTVCardStyleData", GTVCardStyleData);
    QByteArray lines;
    const std::pair<const char*, TBolbTypeList*> lists[] = {
        {"GTVSpeedBolbTypeList", &GTVSpeedBolbTypeList},
        {"GTVSyukeiBolbTypeList", &GTVSyukeiBolbTypeList},
        {"GTVCardBolbTypeList", &GTVCardBolbTypeList},
        {"DBCValueBolbTypeList", &DBCValueBolbTypeList},
    };
    for (const auto& [name, list] : lists) {
        // Bin leaves its target alone when a property is absent. Without this clear, a record that
        // lacks GTVCardBolbTypeList would get the lines of GTVSyukeiBolbTypeList in its place.
        lines.clear();
        p.Bin(name, lines);
        *list = BytesToBolbTypeList(lines);
    }
}

// ---- TSaveSqlData ----

void TSaveSqlData::Clear() {
    Name.clear();
    SQL.clear();
    FileName.clear();
    // A record without this property therefore loads as saved, while the other Booleans here fall
    // back to false.
    Saved = true;
    TableMode = false;
}

QByteArray TSaveSqlData::SaveToBytes() const {
    TComponentWriter w(QString::fromLatin1(ClassName), QString());
    WriteStr(w, "Name", Name);
    WriteStr(w, "SQL", SQL);
    WriteStr(w, "FileName", FileName);
    w.WriteBoolean(QStringLiteral("Saved"), Saved);
    w.WriteBoolean(QStringLiteral("TableMode"), TableMode);
    return w.Finish();
}

void TSaveSqlData::LoadFromBytes(const QByteArray& bytes) {
    // Clears Name too, so a tab stored with an empty name does not keep the name of the one loaded
    // before.
    Clear();
    const TComponentImage image = ReadRecord(bytes, ClassName);
    const TProps p(image);
    p.Str("Name", Name);
    p.Str("SQL", SQL);
    p.Str("FileName", FileName);
    p.Bool("Saved", Saved);
    p.Bool("TableMode", TableMode);
}
