#pragma once
// TFormFilter: the filter window. A tool window that stays on top and shows the filter text the
// filter list built; the user edits it by hand and applies it ("フィルター適用" or Ctrl+Enter in the
// memo), which sets the page's dataset filter to the memo's text and, while the dataset is open,
// switches its filtering on.
//
// Contract:
// - The window reaches its page only through IFilterListPage; without a page or a result-set
//   module applying does nothing.
// - The text goes to the dataset's filter reader only: it is never spliced into SQL. A text the
//   result cannot evaluate raises the dataset's error from ActFilterExecute (the command shows it)
//   and the memo keeps the text for correction; the dataset's filter is then off.
// - fmSQL is kept for callers that show SQL in the window; the filter list always uses fmFilter.
// - Main thread only.
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ui/CommonForm.h"

class IDatMod;
class IFilterListPage;
class QPlainTextEdit;
class QToolBar;

enum class TFromMode { fmSQL, fmFilter };

class TFormFilter : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormFilter(QWidget* AOwner = nullptr);
    ~TFormFilter() override;

    IFilterListPage* FormDataSet() const { return FFormDataSet; }
    void SetFormDataSet(IFilterListPage* Value) { FFormDataSet = Value; }
    TFromMode FromMode() const { return FFromMode; }
    void SetFromMode(TFromMode Value) { FFromMode = Value; }
    IDatMod* DatMod() const { return FDatMod; }
    void SetDatMod(IDatMod* Value) { FDatMod = Value; }

    // The memo's text.
    QString Text() const;
    void SetText(const QString& Value);

    // "フィルター適用" (see the contract); raises the dataset's error for a text it cannot evaluate.
    void ActFilterExecute();

    void SetFont();

    // ---- components (form definition)
    QPlainTextEdit* Memo1 = nullptr; // Owned (child).
    QToolBar* ToolBar1 = nullptr;    // Owned (child).
    TActionList* ActionList1 = nullptr;
    TAction* ActFilter = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();

    IFilterListPage* FFormDataSet = nullptr; // Not owned; the page outlives its filter list's window.
    TFromMode FFromMode = TFromMode::fmFilter;
    IDatMod* FDatMod = nullptr; // Not owned.
};
