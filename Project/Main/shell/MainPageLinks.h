#pragma once
// TMainPageLinks: what a main window offers its result pages, its floating page windows and its
// field list, each through the interface the lower unit declares. A child of the window; every
// call goes straight to the window. It also watches the page tabs' mouse buttons.
#include "Project/Main/schema/FieldListUnit.h"
#include "Project/Main/shell/FormFloatUnit.h"
#include "Project/Main/workspace/page/FormDataSet.h"

#include <QObject>

class TFormMain;

class TMainPageLinks : public QObject,
                       public IFormDataSetMain,
                       public IFormFloatOwner,
                       public IFieldListMainForm {
    Q_OBJECT
public:
    explicit TMainPageLinks(TFormMain& AMain);

    // ---- IFormDataSetMain
    bool IsActiveFormDataSet(const TFormDataSet& inPage) const override;
    void SetMainStatusText(int inPanel, const QString& inText) override;
    void ShowFetchSettings(TFormDataSet& inPage, int inDBTableIndex) override;
    bool GetExcelOutOption(QString& outBookName, bool& outWithTableName) override;
    void SetCurrentExcelBookName(const QString& inBookName) override;

    // ---- IFormFloatOwner
    QWidget* Window() override;
    void DockToPage(TFormDataSet* inFormDataSet) override;
    TStatusBar* MainStatusBar() override;
    bool OwnsPage(const TFormDataSet* inFormDataSet) const override;

    // ---- IFieldListMainForm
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
