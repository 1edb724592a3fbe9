#pragma once
// TRadioGroup: a captioned group of radio buttons, one per item, of which at most one is chosen.
//
// Contract:
// - ItemIndex is the chosen item's index, -1 when none is (also after SetItems). SetItemIndex
//   with an index outside the items chooses none.
// - ItemIndexChanged is emitted once for every change of ItemIndex, whether the user clicked a
//   button or the program set it; setting the index it already has emits nothing.
// - The buttons stand in Columns() columns (1 by default), filled top to bottom.
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& caption = QString(), QWidget* parent = nullptr);

    void SetItems(const QStringList& items);
    QStringList Items() const;
    int Count() const { return int(FButtons.size()); }
    // The button of an item (owned by the group), or null.
    QRadioButton* Button(int index) const;

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);

    int Columns() const { return FColumns; }
    void SetColumns(int columns);

signals:
    void ItemIndexChanged(int index);

private:
    void Relayout();
    void ButtonToggled(int index, bool checked);

    QButtonGroup* FGroup;                // Child.
    QGridLayout* FLayout;                // Owned by the group box.
    std::vector<QRadioButton*> FButtons; // Children.
    int FItemIndex = -1;
    int FColumns = 1;
    bool FSetting = false;
};
