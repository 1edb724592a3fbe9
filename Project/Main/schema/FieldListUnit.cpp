#include "Project/Main/schema/FieldListUnit.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Project/Main/data-access/DatMod.h"
#include "Project/Main/schema/IndexFrame.h"

#include <QVBoxLayout>

class TFieldListCellEditor : public QWidget {};

TFrameFieldList::TFrameFieldList(QWidget* AOwner) : QFrame(AOwner) {
    CreateForm();
}
TFrameFieldList::~TFrameFieldList() = default;
void TFrameFieldList::CreateForm() {
    auto* lay = new QVBoxLayout(this);
    FrIndex = new TFrameIndex(this);
    lay->addWidget(FrIndex);
}
void TFrameFieldList::SetDatMod(IDatMod* Value) {
    FDatMod = Value;
    FrIndex->SetDatMod(Value);
}
void TFrameFieldList::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
}
void TFrameFieldList::SetTableIndex(int Value) {
    FTableIndex = Value;
}
void TFrameFieldList::DoCloneCursor(bool) {}
void TFrameFieldList::OpenTableExecute(TCurrentMaxRecordCount) {}
QString TFrameFieldList::MakeSelectSQL() {
    return QString();
}
void TFrameFieldList::Clear() {}
void TFrameFieldList::SetFont() {}
void TFrameFieldList::ApplySkin() {}
void TFrameFieldList::ShowTab(QWidget*) {}
void TFrameFieldList::UpdateCommands() {}
void TFrameFieldList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
}
bool TFrameFieldList::eventFilter(QObject* watched, QEvent* event) {
    return QFrame::eventFilter(watched, event);
}
