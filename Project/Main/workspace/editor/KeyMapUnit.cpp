/*
 * Lists key strokes in a window built around an in-memory table: each show copies the mapping into
 * ClientDataSet1, and a TDataSetModel presents that table to the grid. Typing and clicking the
 * toggle both lead to ApplyFilter, and the filter callback reads the edit field live. The checked
 * state of ActSibori is the one source for filtering; FillTable and ApplyFilter copy it to the
 * table. CreateForm has to finish before either of them runs, since they use the widgets and the
 * model it makes.
 */
#include "Project/Main/workspace/editor/KeyMapUnit.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Data/DataSet.h"
#include "Platform/Data/Field.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Ui/CommandTable.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/ComModUnit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A QPointer becomes null by itself when the window is deleted, by whatever route, so Instance and
// Existing cannot hand out a dangling pointer.
QPointer<TFormKeyMap> GFormKeyMap;

const TSyntKeyMapping& EmptyMapping() {
    // Static, so the reference stays valid after the function returns.
    static const TSyntKeyMapping empty;
    return empty;
}

} // namespace

TFormKeyMap::TFormKeyMap(QWidget* AOwner) : TCommonForm(AOwner) {
    CreateForm();
}

TFormKeyMap::~TFormKeyMap() {
    // The grid's model lets go of the table before the table goes.
    if (FModel)
        FModel->SetDataSet(nullptr);
}

TFormKeyMap* TFormKeyMap::Instance() {
    if (!GFormKeyMap) {
        // Made without an owner, so no parent widget deletes it; the quit handler does. The form
        // is also the context of that connection, so if it is deleted earlier the connection goes
        // with it, and a later window gets its own.
        GFormKeyMap = new TFormKeyMap(nullptr);
        // Owned by the application: it goes when the application quits.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, GFormKeyMap.data(),
                             [] { delete GFormKeyMap.data(); });
    }
    return GFormKeyMap;
}

TFormKeyMap* TFormKeyMap::Existing() {
    return GFormKeyMap;
}

TFormKeyMap* TFormKeyMap::ShowKeyMap() {
    TFormKeyMap* form = Instance();
    // show() alone does not bring back a minimised window, so that state is lifted first. Raising
    // and activating serve the case where the window is already open behind others.
    if (form->isMinimized())
        form->showNormal();
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

const TSyntKeyMapping& TFormKeyMap::KeyMapping() const {
    // A mapping set by SetKeyMapping wins, then the shared one, then an empty one, so callers get
    // a usable reference in each case. FKeyMapping is borrowed and must stay alive while it is
    // set.
    if (FKeyMapping)
        return *FKeyMapping;
    return ComMod ? ComMod->SyntKeyMapping1 : EmptyMapping();
}

QString TFormKeyMap::KeyText(const TSyntKeyCommand& command) {
    QStringList keys;
    // Two strokes Ctrl+K and F5 give "Ctrl+K,F5". PortableText keeps the key names independent of
    // the user's language, so the filter text matches the same way everywhere.
    for (const QKeySequence& k : command.KeyStrokes) {
        QString text = k.toString(QKeySequence::PortableText);
        text.replace(QChar(0xFF77), u'&');
        keys << text;
    }
    return keys.join(u',');
}

// ---- form definition ----

void TFormKeyMap::CreateForm() {
    setObjectName(QStringLiteral("FormKeyMap"));
    setWindowTitle(QStringLiteral("SQLエディタ　キーマップ"));
    resize(560, 620);
    TFontValues app;
    AssignAppFont(app);
    setFont(FontOfValues(app));

    TFieldDefs& d = ClientDataSet1.FieldDefs();
    d.Clear();
    d.Add(QStringLiteral("NAME"), TFieldType::ftWideString, 120);
    d.Add(QStringLiteral("KEY"), TFieldType::ftWideString, 100);
    // Runs later, once the table is filtered. EditField is created further down, so filtering must
    // not be switched on before this method has finished. Example: "Ctrl" finds a row whose KEY is
    // "Ctrl+K", while "ctrl" does not.
    ClientDataSet1.OnFilterRecord = [this](TDataSet& ds, bool& accept) {
        const QString text = EditField->text();
        // An empty text occurs in every text, yet narrowing by nothing shows nothing.
        accept = !text.isEmpty() &&
                 (ds.FieldByName(QStringLiteral("NAME"))->AsString().contains(text, Qt::CaseSensitive) ||
                  ds.FieldByName(QStringLiteral("KEY"))->AsString().contains(text, Qt::CaseSensitive));
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* filterBar = new QHBoxLayout;
    EditField = new QLineEdit;
    EditField->setObjectName(QStringLiteral("EditField"));
    filterBar->addWidget(EditField, 1);
    ActionList1 = new TActionList(this);
    if (ComMod && ComMod->ImLAll)
        ActionList1->SetImages(ComMod->ImLAll);
    RegisterCommands(*ActionList1, {{.Id = "ActSibori",
                                     .Bind = &ActSibori,
                                     .Caption = QStringLiteral("絞込"),
                                     .Execute =
                                         [this] {
                                             // The picture button flips the toggle itself.
                                             ApplyFilter();
                                         },
                                     .Hint = QStringLiteral("絞込"),
                                     .AutoCheck = true}});
    BtnSibori = new QToolButton;
    BtnSibori->setObjectName(QStringLiteral("BtnSibori"));
    BtnSibori->setDefaultAction(ActSibori->Action());
    // Without an icon the button would be blank in icon mode, so it falls back to the caption.
    BtnSibori->setToolButtonStyle(ActSibori->Action()->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                       : Qt::ToolButtonIconOnly);
    filterBar->addWidget(BtnSibori);
    layout->addLayout(filterBar);

    FModel = new TDataSetModel(this);
    cxGrid1 = new QTableView;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(FModel);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->verticalHeader()->setDefaultSectionSize(cxGrid1->fontMetrics().height() + 6);
    layout->addWidget(cxGrid1, 1);

    LbNote = new QLabel(QStringLiteral("※必ずしも実際の実装と一致していません。あしからず．．．。"));
    LbNote->setObjectName(QStringLiteral("LbNote"));
    layout->addWidget(LbNote);

    connect(EditField, &QLineEdit::textChanged, this, [this](const QString& text) {
        try {
            // Set before ApplyFilter, which reads the toggle. Exceptions are handled inside the
            // slot because they must not pass through Qt's signal delivery.
            ActSibori->SetChecked(!text.isEmpty());
            ApplyFilter();
        } catch (...) {
            HandleCurrentException();
        }
    });
    // Centred on the screen it opens on.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Half the size is subtracted from the centre: a 560 by 620 window on a screen centred at
        // (960, 520) starts at (680, 210).
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormKeyMap::showEvent(QShowEvent* event) {
    try {
        // Filled before the base class handles the event, so the rows are there when the window
        // appears. A failure is reported and the show still goes on.
        FillTable();
    } catch (...) {
        HandleCurrentException();
    }
    TCommonForm::showEvent(event);
}

void TFormKeyMap::FillTable() {
    setUpdatesEnabled(false);
    // A destructor turns updates back on, so the window does not stay frozen if a step below
    // throws.
    struct TRestore {
        QWidget* W;
        ~TRestore() { W->setUpdatesEnabled(true); }
    } restore{this};
    // The grid must not read the table while it is closed and rebuilt, so the model is detached
    // first and attached again when the rows are complete.
    FModel->SetDataSet(nullptr);
    ClientDataSet1.Close();
    // Rows are appended unfiltered; the toggle's state is applied once, after the last row.
    ClientDataSet1.SetFiltered(false);
    ClientDataSet1.CreateDataSet();
    ClientDataSet1.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("項目"));
    for (const TSyntKeyCommand& c : KeyMapping().Items())
        ClientDataSet1.AppendRecord({c.DisplayName, KeyText(c)});
    ClientDataSet1.SetFiltered(ActSibori->Checked());
    ClientDataSet1.First();
    FModel->SetDataSet(&ClientDataSet1);
    const int name = FModel->FieldIndex(QStringLiteral("NAME"));
    if (name >= 0)
        cxGrid1->setColumnWidth(name, 300);
}

void TFormKeyMap::ApplyFilter() {
    // Text may arrive before the first show, when the table is not open yet. Nothing is lost,
    // since FillTable applies the toggle itself.
    if (!ClientDataSet1.Active())
        return;
    setUpdatesEnabled(false);
    struct TRestore {
        QWidget* W;
        ~TRestore() { W->setUpdatesEnabled(true); }
    } restore{this};
    // When the text goes from "Ct" to "Ctr" the toggle stays on and the flag already matches, so
    // Refresh has the rows tested again. When the states differ, setting the flag does the work.
    if (ClientDataSet1.Filtered() == ActSibori->Checked())
        ClientDataSet1.Refresh();
    else
        ClientDataSet1.SetFiltered(ActSibori->Checked());
    ClientDataSet1.First();
}
