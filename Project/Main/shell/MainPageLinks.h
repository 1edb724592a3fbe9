#pragma once
// TMainPageLinks: what a main window offers its field list, through the interface the field list
// declares, and the watcher of the page tabs' mouse buttons. Owned by the window; every call goes
// straight to it.
#include "Project/Main/schema/FieldListUnit.h"

#include <QObject>

class TFormMain;
class TFormDataSet;

// The page's result grid and record view show NULL as "<NULL>" or leave it blank.
void SetPageShowNull(TFormDataSet& inPage, bool inShow);

class TMainPageLinks : public QObject, public IFieldListMainForm {
public:
    explicit TMainPageLinks(TFormMain& AMain);

    IFieldListPage* GetFormDataSets(const QString& inSchemaName, const QString& inCatalogName,
                                    const QString& inTableName) override;
    IFieldListPage* AddTablePage(const QString& inSchemaName, const QString& inCatalogName,
                                 const QString& inTableName) override;
    void SelectPage(IFieldListPage* inPage) override;
    void FloatFieldList() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormMain& FMain;
};
