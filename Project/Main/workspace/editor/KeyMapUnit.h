#pragma once
// TFormKeyMap: the window "SQLエディタ　キーマップ" that lists the SQL editor's commands with their
// key strokes, from the style module's shared key mapping, and narrows the list by a text.
//
// Contract:
// - One window serves the application (Instance makes it on first use, owned by the
//   application; destroying it clears the reference, so the next use makes a new one).
// - Every show fills ClientDataSet1 anew, one row per command of the mapping in its order: NAME =
//   the display name, KEY = the key strokes' texts in order (every "ｷ" made "&"), joined by ","
//   (empty without strokes); then the first row is current.
// - Narrowing: while ActSibori is checked a row shows when EditField's text occurs in NAME or in
//   KEY (exact case); otherwise every row shows. Typing checks the toggle exactly when the text is
//   not empty; clicking the toggle flips it; both filter again.
#include "Platform/Data/MemTable.h"
#include "Platform/Editor/SyntKeyMapping.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ui/CommonForm.h"

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TDataSetModel;

class TFormKeyMap : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormKeyMap(QWidget* AOwner = nullptr);
    ~TFormKeyMap() override;

    // The application's window, made when there is none.
    static TFormKeyMap* Instance();
    // The window when one exists, else null.
    static TFormKeyMap* Existing();
    // Makes (when needed), shows, restores and raises the window.
    static TFormKeyMap* ShowKeyMap();

    // The mapping listed (default: the style module's shared one).
    const TSyntKeyMapping& KeyMapping() const;
    void SetKeyMapping(const TSyntKeyMapping* mapping) { FKeyMapping = mapping; }
    // The KEY text of a command.
    static QString KeyText(const TSyntKeyCommand& command);

    // Fills the table from the mapping (what every show does).
    void FillTable();
    void ApplyFilter();

    TMemTable ClientDataSet1;
    QLineEdit* EditField = nullptr;
    QToolButton* BtnSibori = nullptr;
    QTableView* cxGrid1 = nullptr;
    QLabel* LbNote = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActSibori = nullptr;
    TDataSetModel* Model() const { return FModel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateForm();

    TDataSetModel* FModel = nullptr;
    const TSyntKeyMapping* FKeyMapping = nullptr;
};
