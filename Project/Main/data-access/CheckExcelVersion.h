#pragma once
// Which OLE DB provider opens workbooks: the Jet provider with the Extended Properties value
// "Excel 8.0" when the provider enumeration lists "Microsoft.Jet.OLEDB.4.0" (any case), else the
// ACE provider with "Excel 12.0". The choice does not depend on a workbook's extension.
//
// Contract:
// - GetExcelOleDbProvider asks the enumeration once per process, at its first call, and keeps
//   both values; later calls give the kept ones. ExcelOleDbExtendedProperties gives the value
//   kept with the provider (empty before the first GetExcelOleDbProvider). Both may be called
//   from any thread.
// - ChooseExcelOleDbProvider is the rule alone, for a given list of provider names.
#include <QString>
#include <QStringList>

void GetExcelOleDbProvider(QString& provider);
QString ExcelOleDbExtendedProperties();
void ChooseExcelOleDbProvider(const QStringList& providerNames, QString& provider,
                              QString& extendedProperties);
