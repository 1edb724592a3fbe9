#include "Project/Main/schema/IndexFrame.h"

#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "Project/Main/data-access/DatMod.h"

#include <QComboBox>
#include <QVBoxLayout>

TFrameIndex::TFrameIndex(QWidget* AOwner) : QFrame(AOwner) {
    CreateForm();
}

TFrameIndex::~TFrameIndex() = default;

void TFrameIndex::CreateForm() {
    auto* lay = new QVBoxLayout(this);
    CmbIndex = new QComboBox(this);
    GrvIndex = new TGridBandedTableView(this);
    lay->addWidget(CmbIndex);
    lay->addWidget(GrvIndex);
}
void TFrameIndex::CreateColumns() {}
void TFrameIndex::CmbIndexChange() {}
void TFrameIndex::BindGrid(bool) {}
void TFrameIndex::ApplyColumnVisibility() {}
TCustomConnectionMod* TFrameIndex::ConnectionMod() const {
    return FDatMod ? FDatMod->GetConnectionMod() : nullptr;
}
void TFrameIndex::SetDatMod(IDatMod* Value) {
    FDatMod = Value;
}
void TFrameIndex::SetUseJapaneseDef(bool Value) {
    FUseJapaneseDef = Value;
}
void TFrameIndex::SetIndexCombo(int) {}
void TFrameIndex::DoCloneCursor(bool) {}
void TFrameIndex::SetFont() {}
