/*
 * Builds the dialog that asks for a workbook name and whether to write the table name; it stores
 * nothing itself, so the caller reads the public edit and check box after the dialog was accepted.
 */
#include "Project/Main/shell/ExcelOutOption.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormExcelOutOption::TFormExcelOutOption(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
}

void TFormExcelOutOption::CreateForm() {
    setObjectName(QStringLiteral("FormExcelOutOption"));
    setWindowTitle(QStringLiteral("Excel出力設定"));
    // Esc ends the dialog like the cancel button.
    SetCancelOnEscape(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    LbBookName = new QLabel(QStringLiteral("Book名"), this);
    EdBookName = new QLineEdit(this);
    EdBookName->setObjectName(QStringLiteral("EdBookName"));
    EdBookName->setMinimumWidth(260);
    const QString hint = QStringLiteral("起動中のBooKを使用する場合、Book名を指定してください。\n"
                                        "Excelタイトルバーの表示と同じにします。");
    LbBookName->setToolTip(hint);
    EdBookName->setToolTip(hint);
    LbBookName->setBuddy(EdBookName);
    grid->addWidget(LbBookName, 0, 0);
    grid->addWidget(EdBookName, 0, 1);

    ChBTableName = new QCheckBox(QStringLiteral("テーブル名も出力する"), this);
    ChBTableName->setObjectName(QStringLiteral("ChBTableName"));
    grid->addWidget(ChBTableName, 1, 1);

    auto* buttons = new QHBoxLayout;
    // The stretch in front pushes both buttons to the right edge.
    buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("実行"), this);
    // Return in the book name box triggers this button.
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    // Spans both columns, so the buttons line up with the whole dialog and not just the input
    // column. The grid takes ownership of the row, which was created without a parent.
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}
