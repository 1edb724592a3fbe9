#pragma once
// TFormExcelOutOption: the export options dialog ("Excel出力設定") a main window asks before a
// result goes to a workbook: the book name (EdBookName, empty for a new book), whether the table
// name is written above the data (ChBTableName), 実行 (OK, default) and キャンセル (also Esc).
// Owned by its main window through the form registry, which frees it with the window.
#include "Project/Main/foundation/ui/CommonForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormExcelOutOption : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormExcelOutOption(QWidget* AOwner = nullptr);

    QLabel* LbBookName = nullptr;
    QLineEdit* EdBookName = nullptr;
    QCheckBox* ChBTableName = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void CreateForm();
};
