#pragma once
// The records of a project file, each one component of the binary component stream
// (Platform/Core/ComponentStream.h): TSaveProjectInfo (the window and its connection),
// TSaveDataSet (one page: SQL, table, options, and its data, layouts, parameters and filters as
// binary properties) and TSaveSqlData (one SQL tab).
//
// Contract:
// - SaveToBytes writes the published properties in declaration order, then the binary ones; a
//   string property only when it is not empty, integers, Booleans and enumerations always.
// - LoadFromBytes starts from the constructor's values (TSaveDataSet and TSaveSqlData: Clear), so
//   absent properties keep them; every integer, string, Boolean and identifier tag is accepted
//   for its kind. A record of another class, a property of the wrong kind or an enumeration value
//   that names no member raises ESaveDataSetError; unknown properties are skipped.
// - A BLOB-kind list is one member name per line, lines ended by CR LF; a line that names no
//   member reads as btNone.
#include "Platform/Core/Exception.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QByteArray>
#include <QString>
#include <vector>

ORVANTA_EXCEPTION_CLASS(ESaveDataSetError, Exception)

QString SelectModeToStr(TSelectMode mode);
QString ConnectionModeToStr(TConnectionMode mode);
QString BolbTypeToStr(TBolbType kind);
// The member named exactly by text; false when there is none.
bool StrToSelectMode(const QString& text, TSelectMode& out);
bool StrToConnectionMode(const QString& text, TConnectionMode& out);
TBolbType StrToBolbType(const QString& text); // btNone for any other text

using TBolbTypeList = std::vector<TBolbType>;
QByteArray BolbTypeListToBytes(const TBolbTypeList& list);
TBolbTypeList BytesToBolbTypeList(const QByteArray& bytes);

class TSaveProjectInfo {
public:
    static constexpr const char* ClassName = "TSaveProjectInfo";
    int ProjectFileVersion = -1;
    QString ProjectName;
    QString ConnetionNodeXML;
    TConnectionMode ConnectionMode = TConnectionMode::cmDB;
    QString ConnectionName;
    bool Connected = false;
    QString Catalog;
    QString Schema;
    QString CsvFolder;
    QString DataFileName;
    bool DoGetSchemaFromDB = false;
    int FormDataSetActivePageIndex = -1;
    int FormDataSetCount = 0;
    QString SqlLog;
    int LogCount = 0;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);
};

class TSaveDataSet {
public:
    static constexpr const char* ClassName = "TSaveDataSet";
    TSaveDataSet() { Clear(); }
    void Clear();

    QString Name; // the component name: "SaveDataSet" and the page number
    QString FormName;
    TSelectMode SelectMode = TSelectMode::smNon;
    QString CurrentSql;
    int TableIndex = -1;
    QString SchemaName;
    QString CatalogName;
    QString TableName;
    int CurrentSqlTab = -1;
    int SqlTabCount = 0;
    bool AtHennkann = false;
    bool QuestionMark = false;
    bool FilterActive = false;
    bool FieldConditionActive = false;
    bool cxGridFixSpeed = false;
    bool cxGridFixSyukei = false;
    bool cxGridFixCard = false;
    int DsModType = 0;
    bool WriteDsModType = false; // only a page saved with its data stores DsModType

    QByteArray CurrentData;
    QByteArray FrSqlData;
    QByteArray ParamData;
    QByteArray FilterData;
    QByteArray GTVSpeedStyleData;
    QByteArray GTVSyukeiStyleData;
    QByteArray GTVCardStyleData;
    TBolbTypeList GTVSpeedBolbTypeList;
    TBolbTypeList GTVSyukeiBolbTypeList;
    TBolbTypeList GTVCardBolbTypeList;
    TBolbTypeList DBCValueBolbTypeList;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);
};

class TSaveSqlData {
public:
    static constexpr const char* ClassName = "TSaveSqlData";
    TSaveSqlData() { Clear(); }
    void Clear();

    QString Name; // the tab's name (a property of its own; the component name stays empty)
    QString SQL;
    QString FileName;
    bool Saved = true;
    bool TableMode = false;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);
};
