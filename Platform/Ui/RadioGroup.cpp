/*
 * Keeps a set of radio buttons and one stored index in step. Clicks arrive through ButtonToggled
 * and program changes through SetItemIndex; both store the index before emitting, so a handler
 * already reads the new value. Replacing the items or changing the column count places the buttons
 * again through Relayout.
 */
#include "Platform/Ui/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)), FLayout(new QGridLayout(this)) {
    FGroup->setExclusive(true);
}

void TRadioGroup::SetItems(const QStringList& items) {
    const int old = FItemIndex;
    for (QRadioButton* b : FButtons) {
        FGroup->removeButton(b);
        delete b;
    }
    FButtons.clear();
    FItemIndex = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(objectName() + QStringLiteral("_") + QString::number(i));
        FGroup->addButton(b, i);
        connect(b, &QRadioButton::toggled, this, [this, i](bool checked) { ButtonToggled(i, checked); });
        FButtons.push_back(b);
    }
    Relayout();
    // Emitted last, so a handler finds the new buttons in place and may choose one.
    if (old != -1)
        emit ItemIndexChanged(-1);
}

QStringList TRadioGroup::Items() const {
    QStringList out;
    for (const QRadioButton* b : FButtons)
        out << b->text();
    return out;
}

QRadioButton* TRadioGroup::Button(int index) const {
    return index >= 0 && index < Count() ? FButtons[size_t(index)] : nullptr;
}

void TRadioGroup::SetItemIndex(int index) {
    // Clamping before the comparison keeps an out-of-range index silent when nothing is chosen.
    if (index < 0 || index >= Count())
        index = -1;
    if (index == FItemIndex)
        return;
    // setChecked emits toggled at once; the flag makes ButtonToggled ignore it, leaving the single
    // emit below.
    FSetting = true;
    if (index < 0) {
        // An exclusive group keeps one button checked; unchecking the last needs it lifted.
        FGroup->setExclusive(false);
        for (QRadioButton* b : FButtons)
            b->setChecked(false);
        FGroup->setExclusive(true);
    } else {
        FButtons[size_t(index)]->setChecked(true);
    }
    FSetting = false;
    FItemIndex = index;
    emit ItemIndexChanged(index);
}

void TRadioGroup::SetColumns(int columns) {
    FColumns = std::max(1, columns);
    Relayout();
}

void TRadioGroup::Relayout() {
    for (QRadioButton* b : FButtons)
        FLayout->removeWidget(b);
    // Rounds up: 7 items in 3 columns give 3 rows, so item 5 lands in row 2, column 1.
    const int rows = (Count() + FColumns - 1) / FColumns;
    for (int i = 0; i < Count(); ++i)
        FLayout->addWidget(FButtons[size_t(i)], rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
}

void TRadioGroup::ButtonToggled(int index, bool checked) {
    // A click also unchecks the previous button; only the checked one counts.
    if (FSetting || !checked || index == FItemIndex)
        return;
    FItemIndex = index;
    emit ItemIndexChanged(index);
}
