#pragma once
// TUniMetaData: schema information as a result set, by kind and restriction values.
//
// Contract:
// - Kinds: "Tables", "Columns", "Indexes", "IndexColumns", "Constraints", "Procedures",
//   "ProcedureParameters", "Databases" and "Restrictions" (every kind with its restriction
//   names: METADATA_NAME, RESTRICTION_NAME). Kind names compare without regard to case.
// - SetMetaDataKind loads the kind's restriction names as lines "Name=" (empty value), also before
//   the connection is open (the provider's driver knows its lists without a session). An empty
//   value does not filter; a value matches exactly and is bound as a parameter, never spliced.
// - Columns: DATA_TYPE is the server's number of the type where it has one (PostgreSQL type OID,
//   the MySQL protocol type, Firebird field type, ODBC SQL data type) with the server's name of
//   the type beside it in COLUMN_TYPENAME; SQLite (and DBF over it) has no numbers, so both hold
//   the declared type.
//   DATA_SUBTYPE (Firebird) and TABLE_DESCRIPTION (the table's comment, where the engine has
//   comments) come where the driver knows them; DATA_LENGTH counts characters.
// - Result columns follow the kind (TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE,
//   COLUMN_NAME, POSITION, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE,
//   DEFAULT_VALUE, DESCRIPTION, INDEX_NAME, COLUMN_POSITION, SORT_ORDER, UNIQUE, CONSTRAINT_NAME,
//   CONSTRAINT_TYPE, PROCEDURE_*, PARAMETER_NAME, DIRECTION, DATABASE_NAME ...).
// - Opening without a connection, or with a kind the driver does not answer, raises EUniError.
#include "Platform/Uni/UniQuery.h"

class TUniMetaData : public TUniQuery {
public:
    explicit TUniMetaData(TUniConnection* connection = nullptr) : TUniQuery(connection) {}

    const QString& MetaDataKind() const { return FKind; }
    // Sets the kind and its restriction lines (the connection's provider names them).
    void SetMetaDataKind(const QString& kind);
    QStringList& Restrictions() { return FRestrictions; }
    const QStringList& Restrictions() const { return FRestrictions; }
    void SetRestriction(const QString& name, const QString& value);
    QString Restriction(const QString& name) const;
    // The kinds the connection's driver answers.
    QStringList MetaDataKinds();

protected:
    void BeforeStatement() override;
    // Catalog rows are read, never posted back: the look-up of their base tables (on some
    // engines a statement of its own, on SQLite a walk of every view of the schema) is skipped.
    bool ExtendedFieldsInfo() const override { return false; }

private:
    QString FKind;
    QStringList FRestrictions;
};
