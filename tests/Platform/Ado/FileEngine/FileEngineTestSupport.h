#pragma once
// Running statements on a file engine database and looking at what came back.
#include "Platform/Ado/FileEngine/FileEngine.h"
#include "Platform/Uni/UniQuery.h"
#include "Platform/Uni/UniRowSink.h"

#include "tests/support/QtPrint.h"
#include <QString>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

struct TResult : TUniRowSink {
    std::vector<TUniColumnInfo> Columns;
    std::vector<std::vector<TUniValue>> Rows;
    void Start(const std::vector<TUniColumnInfo>& columns) override { Columns = columns; }
    void Append(const std::vector<TUniValue>& row) override { Rows.push_back(row); }
    QStringList Names() const;
    // Every value as "kind:text" ("null", "int:3", "float:1.5", "text:abc", "bool:1", "date:2024-01-02
    // 00:00:00").
    QStringList Row(size_t i) const;
};

TResult Select(TFileEngineDatabase& db, const QString& sql);
// The declared types of a table's columns, in order.
QStringList DeclaredTypes(TFileEngineDatabase& db, const QString& table);
QStringList TableNames(TFileEngineDatabase& db);
// The message of the error that opening source raises; empty when it opens.
QString OpenError(const TFileEngineSource& source);
QString Described(const TUniValue& v);

TFileEngineSource WorkbookSource(const QString& path, const QString& properties);
TFileEngineSource TextSource(const QString& folder, const QString& properties);
