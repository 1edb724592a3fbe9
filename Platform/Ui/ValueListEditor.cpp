/*
 * Edits name=value lines in a two-column table whose cells are the only store: the lines are split
 * into cells when set and joined again when read. The delegate asks the editor back for a row's
 * pick list and bold state, and the editor passes these questions to its callbacks. Qt reports a
 * changed cell in the same way whether the user or the code wrote it, so the class raises
 * FUpdating around its own writes and CellChanged forwards a change only while the counter is
 * zero.
 */
#include "Platform/Ui/ValueListEditor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Draws bold values and edits values that have a pick list in an editable drop-down.
class TValueListDelegate : public QStyledItemDelegate {
public:
    explicit TValueListDelegate(TValueListEditor* owner) : QStyledItemDelegate(owner), FOwner(owner) {}

    // Only the value column gets the drop-down. Names, and rows with an empty pick list, fall
    // through to Qt's usual editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() == 1) {
            const QStringList pick = FOwner->PickList(index.row());
            if (!pick.isEmpty()) {
                auto* combo = new QComboBox(parent);
                combo->setObjectName(QStringLiteral("ValueListPickList"));
                combo->setEditable(true);
                // Without this, Enter would add the typed text to the drop-down's entries.
                combo->setInsertPolicy(QComboBox::NoInsert);
                combo->addItems(pick);
                return combo;
            }
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data(Qt::EditRole).toString();
            // MatchFixedString ignores case, so a cell "YES" selects the entry "yes". setEditText
            // then puts the cell's own text back, so opening and closing the editor does not alter
            // it. With no match, the edit line still shows the cell's text and not the first
            // entry.
            const int at = combo->findText(text, Qt::MatchFixedString);
            if (at >= 0)
                combo->setCurrentIndex(at);
            combo->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // For an editable combo box this is the text of the edit line, so a value outside the
            // list is stored too. Writing through the model triggers itemChanged and so
            // CellChanged.
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the option, font included, so bold has to be set after it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == 1 && FOwner->ValueBold(index.row()))
            option->font.setBold(true);
    }

private:
    // Also the delegate's QObject parent, which deletes the delegate; the pointer therefore needs
    // no check.
    TValueListEditor* FOwner;
};

// Splits at the first '=' and trims nothing: "A=B=C" gives "A" and "B=C", "A" gives "A" and an
// empty value.
void SplitValueListLine(const QString& line, QString& name, QString& value) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        name = line;
        value.clear();
    } else {
        name = line.left(eq);
        value = line.mid(eq + 1);
    }
}

} // namespace

TValueListEditor::TValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent) {
    setHorizontalHeaderLabels({QStringLiteral("名前"), QStringLiteral("値")});
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // The value column takes the width left over by the name column, which starts at 200 pixels
    // and can be dragged.
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->resizeSection(0, 200);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // A view does not take ownership of its delegate; the parent passed here does.
    setItemDelegate(new TValueListDelegate(this));
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { CellChanged(item); });
}

TValueListEditor::~TValueListEditor() = default;

QStringList TValueListEditor::Strings() const {
    QStringList out;
    for (int r = 0; r < rowCount(); ++r) {
        const QString name = Keys(r), value = ValueAt(r);
        if (name.isEmpty() && value.isEmpty())
            continue;
        out << name + u'=' + value;
    }
    return out;
}

void TValueListEditor::SetStrings(const QStringList& lines) {
    ++FUpdating;
    // Dropping all rows first deletes the old items, so nothing set on them carries over to the
    // new lines.
    setRowCount(0);
    setRowCount(int(lines.size()));
    for (int r = 0; r < int(lines.size()); ++r) {
        QString name, value;
        SplitValueListLine(lines[r], name, value);
        SetCellText(r, 0, name);
        SetCellText(r, 1, value);
    }
    --FUpdating;
}

// The first match wins when names repeat. An empty name matches the first row without a name,
// which may be the blank row opened for typing.
int TValueListEditor::FindRow(const QString& name) const {
    for (int r = 0; r < rowCount(); ++r)
        if (Keys(r).compare(name, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

QString TValueListEditor::Values(const QString& name) const {
    const int r = FindRow(name);
    return r < 0 ? QString() : ValueAt(r);
}

void TValueListEditor::SetValues(const QString& name, const QString& value) {
    const int r = FindRow(name);
    if (r < 0)
        AppendRow(name, value);
    else
        SetValueAt(r, value);
}

// A cell without an item reads as empty, so rows without items need no special care.
QString TValueListEditor::Keys(int row) const {
    const QTableWidgetItem* i = item(row, 0);
    return i ? i->text() : QString();
}

QString TValueListEditor::ValueAt(int row) const {
    const QTableWidgetItem* i = item(row, 1);
    return i ? i->text() : QString();
}

// A row outside the table is ignored.
void TValueListEditor::SetValueAt(int row, const QString& value) {
    if (row < 0 || row >= rowCount())
        return;
    ++FUpdating;
    SetCellText(row, 1, value);
    --FUpdating;
}

int TValueListEditor::AppendRow(const QString& name, const QString& value) {
    ++FUpdating;
    const int r = rowCount();
    insertRow(r);
    SetCellText(r, 0, name);
    SetCellText(r, 1, value);
    --FUpdating;
    return r;
}

// Creates the item on first use, and the table then owns it; later calls change just the text.
// Callers hold FUpdating raised, because a text change emits itemChanged.
void TValueListEditor::SetCellText(int row, int column, const QString& text) {
    QTableWidgetItem* i = item(row, column);
    if (!i) {
        i = new QTableWidgetItem(text);
        setItem(row, column, i);
    } else {
        i->setText(text);
    }
}

QStringList TValueListEditor::PickList(int row) const {
    // The callback is tested first because calling an empty std::function throws. An empty result
    // makes the delegate open a plain text editor.
    if (!OnGetPickList || row < 0 || row >= rowCount())
        return {};
    return OnGetPickList(row, Keys(row));
}

bool TValueListEditor::ValueBold(int row) const {
    return OnDrawBold && row >= 0 && row < rowCount() && OnDrawBold(row);
}

void TValueListEditor::CellChanged(QTableWidgetItem* item) {
    if (FUpdating > 0 || !item)
        return;
    const int row = item->row(), column = item->column();
    // Copied before the handler runs: a handler that replaces the rows deletes the item.
    const QString text = item->text();
    // Keeps the handler's own writes from coming back here, whichever way it changes the cells.
    ++FUpdating;
    if (OnSetEditText)
        OnSetEditText(row, column, text);
    --FUpdating;
    // Repaints all visible rows, since the bold state of other rows may depend on the value just
    // changed.
    viewport()->update();
}

void TValueListEditor::keyPressEvent(QKeyEvent* e) {
    // In an empty table this is true as well: currentRow() is -1 and so is rowCount() - 1.
    const bool lastRow = currentRow() == rowCount() - 1;
    if (state() != QAbstractItemView::EditingState &&
        (e->key() == Qt::Key_Insert || (e->key() == Qt::Key_Down && (rowCount() == 0 || lastRow)))) {
        // A new line is typed into an empty row; it stays out of Strings() until it has text.
        if (rowCount() == 0 || !(Keys(rowCount() - 1).isEmpty() && ValueAt(rowCount() - 1).isEmpty()))
            AppendRow();
        setCurrentCell(rowCount() - 1, 0);
        e->accept();
        return;
    }
    QTableWidget::keyPressEvent(e);
}

void TValueListEditor::SetValueListColors(const TValueListColors& colors) {
    // The header text takes the cells' text colour; only its background comes from the fixed-cell
    // colour.
    TItemViewColors c;
    c.Background = colors.Background;
    c.Text = colors.Text;
    c.Header = colors.Fixed;
    c.HeaderText = colors.Text;
    ApplyItemViewColors(this, c);
    setShowGrid(true);
}
