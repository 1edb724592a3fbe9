#pragma once
// TFormParamType: the modal question "パラメータ型設定" that asks the type of a query parameter
// the program cannot type by itself. It shows the parameter's name and value and offers the
// parameter types by name.
//
// Contract:
// - The type list holds exactly the parameter types (ParamFieldTypes) by their type names, in
//   that order, each item carrying its type's ordinal; the first is selected on creation.
// - DataType() is the selected item's type; SetDataType selects the item of that type's name and
//   leaves the selection as it was when no item has it.
// - The buttons close with mrOk ("OK"), mrAll ("すべて同じ") and mrCancel ("キャンセル"); Escape
//   is Cancel.
#include "Platform/Data/FieldTypes.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QStringList>
#include <QVariant>

class QComboBox;
class QLabel;
class QPushButton;

// The names the parameter frame and the type question offer, in order.
QStringList ParamTypeNames();
// The type of a name of that list; ftUnknown for any other text.
TFieldType ParamTypeOfName(const QString& inName);

class TFormParamType : public TCommonForm {
    Q_OBJECT
public:
    explicit TFormParamType(QWidget* AOwner = nullptr);

    QString PramName() const { return FPramName; }
    void SetPramName(const QString& v);
    TFieldType DataType() const;
    void SetDataType(TFieldType v);
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant& v);

    // Components (form definition).
    QLabel* LbMessage = nullptr;
    QLabel* LbPramName = nullptr;
    QLabel* LbValue = nullptr;
    QComboBox* CbDataType = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnAll = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void CreateForm();

    QString FPramName;
    TFieldType FDataType = TFieldType::ftUnknown;
    QVariant FValue;
};
