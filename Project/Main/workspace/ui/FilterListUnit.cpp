#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "Project/Main/workspace/ui/FilterUnit.h"

TFrameFilterList::TFrameFilterList(QWidget* AOwner) : QFrame(AOwner) {}

TFrameFilterList::~TFrameFilterList() = default;

void TFrameFilterList::SetFieldList_AfterOpen(TDataSet*) {}
void TFrameFilterList::LoadFromStream(QIODevice&) {}
bool TFrameFilterList::SaveToStream(QIODevice&) const {
    return false;
}
void TFrameFilterList::CloseFieldTables() {}
QString TFrameFilterList::FilterText() {
    return {};
}
QString TFrameFilterList::SortFields() {
    return {};
}
void TFrameFilterList::ApplyFilter() {}
bool TFrameFilterList::FilterActive() const {
    return false;
}
void TFrameFilterList::SetFilterActive(bool) {}
void TFrameFilterList::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
}
void TFrameFilterList::SetCuurentDBTableIndex(int Value) {
    FCuurentDBTableIndex = Value;
}
void TFrameFilterList::SetFont() {}
void TFrameFilterList::ApplySkin() {}
void TFrameFilterList::UpdateCommands() {}
bool TFrameFilterList::eventFilter(QObject* watched, QEvent* event) {
    return QFrame::eventFilter(watched, event);
}
