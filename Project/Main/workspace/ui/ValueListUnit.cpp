#include "Project/Main/workspace/ui/ValueListUnit.h"

#include "Project/Main/workspace/ui/GridUnit.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridCardView.h"
#include "Platform/Grid/GridDataController.h"

struct TFrameValueList::TDialogEntry {
    QPointer<TFormDBControlDialog> Dialog;
};

std::vector<TFieldItem> ValueListItems(TDataSet&, bool, const QString&, TSortDirection) {
    return {};
}

TFrameValueList::TFrameValueList(QWidget* AOwner) : QFrame(AOwner) {}
TFrameValueList::~TFrameValueList() = default;
void TFrameValueList::AfterOpen(bool) {}
void TFrameValueList::AfterOpen(TDataSource*, bool) {}
void TFrameValueList::BeforeClose() {}
void TFrameValueList::AfterClose() {}
void TFrameValueList::ClearAll() {}
void TFrameValueList::ShowPopupField(TBlobDataType, TField*) {}
void TFrameValueList::AddTextToSQL(const QString&) {}
void TFrameValueList::SetFont() {}
void TFrameValueList::ApplySkin() {}
void TFrameValueList::ApplyNoSkin() {}
void TFrameValueList::Rebuild() {}
void TFrameValueList::SetScrollBar(bool) {}
void TFrameValueList::SetDatMod(TDatMod* Value) {
    FDatMod = Value;
}
void TFrameValueList::SetCuurentDBTableIndex(int Value) {
    FCuurentDBTableIndex = Value;
}
void TFrameValueList::SetSelectMode(TSelectMode Value) {
    FSelectMode = Value;
}
void TFrameValueList::SetShowNull(bool Value) {
    FShowNull = Value;
}
void TFrameValueList::SetSortDirection(TSortDirection Value) {
    FSortDirection = Value;
}
TCustomDsMod* TFrameValueList::TargetDsMod() const {
    return nullptr;
}
TDataSource* TFrameValueList::TargetDataSource() const {
    return FTargetDataSource;
}
TDataSet* TFrameValueList::TargetDataSet() const {
    return nullptr;
}
std::vector<TField*> TFrameValueList::ListedFields() const {
    return {};
}
TField* TFrameValueList::FocusedField() const {
    return nullptr;
}
void TFrameValueList::SetFocusedField(TField*) {}
bool TFrameValueList::FilterOn() const {
    return false;
}
std::vector<TFormDBControlDialog*> TFrameValueList::DialogDBCompoList() const {
    return {};
}
void TFrameValueList::LoadFocusedFieldFromFile(const QString&) {}
void TFrameValueList::SaveFocusedFieldToFile(const QString&) {}
QString TFrameValueList::SendText() const {
    return {};
}
void TFrameValueList::UpdateCommands() {}
bool TFrameValueList::event(QEvent* e) {
    return FMessages.Dispatch(e) || QFrame::event(e);
}
bool TFrameValueList::eventFilter(QObject* watched, QEvent* event) {
    return QFrame::eventFilter(watched, event);
}
void TFrameValueList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
}
