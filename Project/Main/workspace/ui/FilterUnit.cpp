#include "Project/Main/workspace/ui/FilterUnit.h"

TFormFilter::TFormFilter(QWidget* AOwner) : TCommonForm(AOwner) {}
TFormFilter::~TFormFilter() = default;
QString TFormFilter::Text() const {
    return {};
}
void TFormFilter::SetText(const QString&) {}
void TFormFilter::ActFilterExecute() {}
void TFormFilter::SetFont() {}
bool TFormFilter::eventFilter(QObject* watched, QEvent* event) {
    return TCommonForm::eventFilter(watched, event);
}
