/*
 * Shows a filter text in a memo and hands the edited text to the page's dataset. The toolbar
 * button and Ctrl+Enter both run ActFilter, whose handler calls ActFilterExecute, so the two
 * routes behave alike. The dataset is looked up through the page at each apply and not stored, so
 * a module exchanged in between is picked up. CreateComponents has to run before SetFont, which
 * writes to the memo.
 */
#include "Project/Main/workspace/ui/FilterUnit.h"

#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"
#include "Project/Main/workspace/ui/FilterListUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

TFormFilter::TFormFilter(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateComponents();
    SetFont();
}

TFormFilter::~TFormFilter() = default;

void TFormFilter::CreateComponents() {
    setObjectName(QStringLiteral("FormFilter"));
    // A tool window over the program's windows, resizable.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("フィルター表示"));
    setSizeGripEnabled(true);
    resize(480, 260);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ActionList1 = new TActionList(this);
    if (ComMod)
        ActionList1->SetImages(ComMod->ImLAll);
    ActFilter = ActionList1->Add(QStringLiteral("ActFilter"));
    ActFilter->SetCaption(QStringLiteral("フィルター適用"));
    ActFilter->SetHint(QStringLiteral("フィルター適用|入力した条件で表示を絞り込む (Ctrl+Enter)"));
    ActFilter->SetImageIndex(162);
    ActFilter->OnExecute = [this](TAction*) { ActFilterExecute(); };

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->addAction(ActFilter->Action());
    layout->addWidget(ToolBar1);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    // Margins left, top, right, bottom: 10, 5, 10, 10.
    bodyLayout->setContentsMargins(10, 5, 10, 10);
    Memo1 = new QPlainTextEdit(body);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Key presses go to the memo and not to the window, so Ctrl+Enter can only be caught by
    // filtering the memo's events.
    Memo1->installEventFilter(this);
    bodyLayout->addWidget(Memo1);
    layout->addWidget(body, 1);
}

// Lines come back separated by LF only: "A" CR LF "AND B" given to SetText is returned here as "A"
// LF "AND B".
QString TFormFilter::Text() const {
    return Memo1->toPlainText();
}

void TFormFilter::SetText(const QString& Value) {
    // The list ends every line with CR LF; the memo keeps lines by LF.
    QString t = Value;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->setPlainText(t);
}

void TFormFilter::ActFilterExecute() {
    TCustomDsMod* mod = FFormDataSet ? FFormDataSet->DsMod() : nullptr;
    TDataSet* ds = mod ? mod->DataSet() : nullptr;
    if (!ds)
        return;
    try {
        // The text is set even on a closed dataset; only the switching on depends on the dataset
        // being open.
        ds->SetFilter(Text());
        if (ds->Active())
            ds->SetFiltered(true);
    } catch (...) {
        // A text the result cannot read leaves the result whole; the memo keeps the text.
        try {
            ds->SetFiltered(false);
        } catch (...) {
            // The filter's own error, raised below, is the one to report.
        }
        // The inner handler has finished by now, so the bare throw passes on the error of the
        // filter and not one from switching it off.
        throw;
    }
}

void TFormFilter::SetFont() {
    QFont font = QApplication::font();
    QStringList families;
    // The family from the settings comes first and the Japanese families follow as fallbacks for
    // glyphs it lacks. A size of 0 or less keeps the application font's size.
    if (!ApplicationSettei.Font.Name.isEmpty())
        families << ApplicationSettei.Font.Name;
    families << JapaneseFontFamilies();
    font.setFamilies(families);
    if (ApplicationSettei.Font.Size > 0)
        font.setPointSize(ApplicationSettei.Font.Size);
    // The window itself follows the application font; the memo takes the settings' font.
    Memo1->setFont(font);
}

bool TFormFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (k->modifiers() & Qt::ControlModifier)) {
            // Exceptions must not travel through Qt's event dispatch, so an error of the filter is
            // reported here.
            try {
                ActFilter->Execute();
            } catch (...) {
                HandleCurrentException();
            }
            // Consuming the key keeps the memo from also acting on it.
            return true;
        }
    }
    return TCommonForm::eventFilter(watched, event);
}
