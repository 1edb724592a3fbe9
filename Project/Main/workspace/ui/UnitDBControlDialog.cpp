#include "Project/Main/workspace/ui/UnitDBControlDialog.h"

#include <QCloseEvent>

TFormDBControlDialog::TFormDBControlDialog(QWidget* AOwner, TField* Value, TDataSource* inDataSource,
                                           TBlobDataType inBlobDataType)
    : TCommonForm(AOwner), FField(Value), FBlobDataType(inBlobDataType) {
    (void)inDataSource;
}
TFormDBControlDialog::~TFormDBControlDialog() = default;
TField* TFormDBControlDialog::Field() const {
    return FField;
}
TBlobDataType TFormDBControlDialog::ResolveKind(TBlobDataType inBlobDataType, const TField*) {
    return inBlobDataType;
}
void TFormDBControlDialog::SetJpFieldName(const QString& Value) {
    FJpFieldName = Value;
}
void TFormDBControlDialog::FileOpenExecute() {}
void TFormDBControlDialog::FileSaveExecute() {}
void TFormDBControlDialog::LoadFromFile(const QString&) {}
void TFormDBControlDialog::SaveToFile(const QString&) {}
void TFormDBControlDialog::SavePicture(const QString&) {}
QLineEdit* TFormDBControlDialog::TextEditor() const {
    return nullptr;
}
QPlainTextEdit* TFormDBControlDialog::MemoEditor() const {
    return nullptr;
}
QTextEdit* TFormDBControlDialog::RichEditor() const {
    return nullptr;
}
QLabel* TFormDBControlDialog::ImageEditor() const {
    return nullptr;
}
void TFormDBControlDialog::closeEvent(QCloseEvent* event) {
    TCommonForm::closeEvent(event);
}
void TFormDBControlDialog::resizeEvent(QResizeEvent* event) {
    TCommonForm::resizeEvent(event);
}
