#pragma once
// The OLE DB providers this layer serves and where each one's connections go.
//
// Contract:
// - AdoProviderNames (and GetProviderNames, the enumeration the program asks to see which
//   providers are installed) lists "MSDASQL", "Microsoft.Jet.OLEDB.4.0" and
//   "Microsoft.ACE.OLEDB.12.0".
// - AdoRouteOf: "MSDASQL" (also with a version suffix, "MSDASQL.1") and an empty provider (ADO's
//   default provider) go to the ODBC driver of the data access layer; "Microsoft.Jet.OLEDB.4.0"
//   and "Microsoft.ACE.OLEDB.12.0" (and other versions of those two) to the file engine, which
//   loads workbooks, text folders and Access files into an in-memory SQLite database. Names
//   compare without regard to case. Any other provider is refused with a message naming it.
#include <QString>
#include <QStringList>

QStringList AdoProviderNames();
void GetProviderNames(QStringList& names);

enum class TAdoRoute { arOdbc, arFileEngine, arUnsupported };
TAdoRoute AdoRouteOf(const QString& provider);
QString AdoUnsupportedProviderMessage(const QString& provider);
