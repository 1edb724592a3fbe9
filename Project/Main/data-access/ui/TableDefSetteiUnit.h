#pragma once
// TFormTableDefSettei ("テーブル定義設定"): shows a table-definition workbook and lets the user
// click the cells that the layouts addressed by position start at. The caller presets the format
// (RGTeigiMode, item index = mode - tdFileList), the folder, file and list-sheet boxes and the
// seven address edits, shows the dialog and on OK reads them back.
//
// Contract:
// - The format decides the layout: the folder box only for tdFolder, the list-sheet row only for
//   tdFileList; the file label and the table group's caption follow the format.
// - The eight pick buttons form one group: at most one is checked. Clicking one toggles it; the
//   message then shows its prompt when it is checked and is empty otherwise.
// - A press on the sheet while a button is checked (and no workbook is loading) takes the cell
//   under the pointer: the pointer's position is brought to the sheet's unzoomed scale
//   (x 100 / zoom) and the cell there found, inside a merged area its top-left cell. The checked
//   row's edit receives "column:row" (from 1) and its value label the cell's text; the list-sheet
//   button takes the active sheet's name instead, also whenever the active sheet changes. With no
//   button checked a press changes nothing.
// - "開く" loads the file the file box names (found as ResolveTableDefWorkbook finds it) into the
//   sheet view; an error goes to the application's error handler and the view keeps what it
//   showed.
// - The file and folder boxes choose through OnChooseFile / OnChooseFolder, the file dialogs
//   when those are not set; a chooser that gives an empty text changes nothing.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TAction;
class TActionList;
class TRadioGroup;
class TWorkbookView;

class TFormTableDefSettei : public QDialog {
public:
    explicit TFormTableDefSettei(QWidget* AOwner = nullptr);
    ~TFormTableDefSettei() override;

    TTableDefMode TableDefMode() const { return FTableDefMode; }
    bool FileLoading() const { return FFileLoading; }

    // Choosers: the file to open (filter in the file dialog's form), the folder; empty: none.
    std::function<QString(QWidget* parent, const QString& caption, const QString& start,
                          const QString& filter)>
        OnChooseFile;
    std::function<QString(QWidget* parent, const QString& caption, const QString& start)> OnChooseFolder;

    // The file dialog's filter the file box passes on.
    static QString FileFilter();

    // Handlers (what the controls do).
    void RGTeigiModeClick();
    void ActOpenExecute();
    void PickExecute(TAction* sender);
    void SsBookMouseDown(const QPoint& pos, Qt::MouseButton button);
    void SsBookSheetChanged();
    void FeFileNameButtonClick();
    void DeFolderNameButtonClick();

    // Components (form definition).
    TRadioGroup* RGTeigiMode = nullptr;
    QLabel* LbFolderName = nullptr;
    QLineEdit* DeFolderName = nullptr;
    QAction* DeFolderNameButton = nullptr; // the box's chooser button
    QLabel* LbFileName = nullptr;
    QLineEdit* FeFileName = nullptr;
    QAction* FeFileNameButton = nullptr;
    QToolButton* BtnOpen = nullptr;
    QWidget* PnlTableListSheet = nullptr;
    QLineEdit* EdTableListSheet = nullptr;
    QGroupBox* GbTable = nullptr;
    QLineEdit* EdTableSchema = nullptr;
    QLineEdit* EdTableName = nullptr;
    QLineEdit* EdTableJapaneseName = nullptr;
    QLineEdit* EdTableBikou = nullptr;
    QLabel* LbTableSchema = nullptr;
    QLabel* LbTableName = nullptr;
    QLabel* LbTableJapaneseName = nullptr;
    QLabel* LbTableBikou = nullptr;
    QGroupBox* GbField = nullptr;
    QLineEdit* EdFieldName = nullptr;
    QLineEdit* EdFieldJapaneseName = nullptr;
    QLineEdit* EdFieldBikou = nullptr;
    QLabel* LbFieldName = nullptr;
    QLabel* LbFieldJapaneseName = nullptr;
    QLabel* LbFieldBikou = nullptr;
    QLabel* LbMessage = nullptr;
    TWorkbookView* SsBook = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    TActionList* ActionList = nullptr;
    TAction* ActOpen = nullptr;
    TAction* ActSelectSheetTable = nullptr;
    TAction* ActTableSchema = nullptr;
    TAction* ActTableName = nullptr;
    TAction* ActTableJapanseName = nullptr;
    TAction* ActTableBikou = nullptr;
    TAction* ActFieldName = nullptr;
    TAction* ActFieldJapaneseName = nullptr;
    TAction* ActFieldBikou = nullptr;
    // The tool buttons that show the pick actions, in the order above.
    QToolButton* BtnSelectSheetTable = nullptr;
    QToolButton* BtnTableSchema = nullptr;
    QToolButton* BtnTableName = nullptr;
    QToolButton* BtnTableJapanseName = nullptr;
    QToolButton* BtnTableBikou = nullptr;
    QToolButton* BtnFieldName = nullptr;
    QToolButton* BtnFieldJapaneseName = nullptr;
    QToolButton* BtnFieldBikou = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct TPick {
        TAction* Action;
        QToolButton* Button;
        QLineEdit* Edit; // null for the list sheet
        QLabel* Value;   // likewise
        const char* Prompt;
    };
    void CreateForm();
    QWidget* CreateSettingsPanel();
    void ApplyModeLayout();
    const TPick* CheckedPick() const;

    TTableDefMode FTableDefMode = TTableDefMode::tdFileList;
    bool FFileLoading = true;
    std::vector<TPick> FPicks;
};
