/*
 * Supplies the parameter types by name and asks the user for one of them in a modal dialog. The
 * name list, the reverse lookup and the combo box all walk ParamFieldTypes, so a name chosen
 * anywhere resolves to the same type. A caller sets the name, the value and a suggested type, runs
 * the dialog, and reads DataType once the result code says the answer counts.
 */
#include "Project/Main/workspace/ui/FormParamType.h"

#include "Platform/Core/DialogService.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/SettingInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QStringList ParamTypeNames() {
    QStringList names;
    for (TFieldType t : ParamFieldTypes())
        names << FieldTypeName(t);
    return names;
}

// The comparison is exact, including case. A caller takes ftUnknown as "type still open", so a
// text that matches no name leads to a question later instead of an error here.
TFieldType ParamTypeOfName(const QString& inName) {
    for (TFieldType t : ParamFieldTypes())
        if (FieldTypeName(t) == inName)
            return t;
    return TFieldType::ftUnknown;
}

TFormParamType::TFormParamType(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
}

void TFormParamType::CreateForm() {
    setObjectName(QStringLiteral("FormParamType"));
    setWindowTitle(QStringLiteral("パラメータ型設定"));
    setFont(QApplication::font());
    SetCancelOnEscape(true);
    auto* layout = new QVBoxLayout(this);
    LbMessage = new QLabel(QStringLiteral("パラメータのデータ型を指定してください。"));
    layout->addWidget(LbMessage);
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(QStringLiteral("パラメータ名")), 0, 0);
    LbPramName = new QLabel;
    LbPramName->setObjectName(QStringLiteral("LbPramName"));
    LbPramName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(LbPramName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("パラメータ値")), 1, 0);
    LbValue = new QLabel;
    LbValue->setObjectName(QStringLiteral("LbValue"));
    LbValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long value must not widen the dialog past the screen.
    LbValue->setMaximumWidth(360);
    grid->addWidget(LbValue, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("データ型")), 2, 0);
    CbDataType = new QComboBox;
    CbDataType->setObjectName(QStringLiteral("CbDataType"));
    CbDataType->setMaxVisibleItems(20);
    // The ordinal stored with each item lets DataType read the type back without going through the
    // displayed name.
    for (TFieldType t : ParamFieldTypes())
        CbDataType->addItem(FieldTypeName(t), int(t));
    CbDataType->setCurrentIndex(0);
    grid->addWidget(CbDataType, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("OK"));
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnAll = new QPushButton(QStringLiteral("すべて同じ"));
    BtnAll->setObjectName(QStringLiteral("BtnAll"));
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnAll);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    // Each button passes its own code to done(), which exec() returns; accept() and reject() could
    // not tell "OK" from "すべて同じ".
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnAll, &QPushButton::clicked, this, [this] { done(mrAll); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // A fixed border: the dialog keeps the size its contents ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFormParamType::SetPramName(const QString& v) {
    FPramName = v;
    LbPramName->setText(v);
}

// Reads the combo box and not FDataType, so a choice made after SetDataType is the one that
// counts. Without a current item the data is invalid and the answer is ftUnknown.
TFieldType TFormParamType::DataType() const {
    const QVariant d = CbDataType->currentData();
    return d.isValid() ? TFieldType(d.toInt()) : TFieldType::ftUnknown;
}

// A type without an item gives index -1; on a new dialog the first entry then stays selected.
void TFormParamType::SetDataType(TFieldType v) {
    FDataType = v;
    const int i = CbDataType->findText(FieldTypeName(v));
    if (i >= 0)
        CbDataType->setCurrentIndex(i);
}

void TFormParamType::SetValue(const QVariant& v) {
    FValue = v;
    const QString text = v.isNull() ? QString() : v.toString();
    // The label shows the text cut to its maximum width of 360 with an ellipsis, while the tooltip
    // keeps it whole. A NULL value looks the same as an empty text here.
    LbValue->setText(LbValue->fontMetrics().elidedText(text, Qt::ElideRight, LbValue->maximumWidth()));
    LbValue->setToolTip(text);
}
