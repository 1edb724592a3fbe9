#pragma once
// TFormSettei: the modal dialog "設定" in which the user edits the application-wide options:
// password masking, the automatic SQL log, the SQL editor font, the result grid's column-width
// mode, fonts and formats, the grid style sheet, the application font and the link between tabs
// and the table list.
//
// Contract:
// - A tree on the left (root "設定", one child per page, captioned like the page) chooses the page
//   on the right; the pages' tabs are hidden. Construction loads every control from the settings
//   objects, the process-wide formats and the settings document (see the .cpp's Load).
// - OK (Apply) first checks the date and time formats: an empty one, one with an open quote, a
//   date format without year, month and day or with time parts, a time format without hours or
//   with date parts is refused with a message and nothing is written. An empty separator field
//   keeps the current separator; a longer one stores its first character. Then, when a settings
//   document exists, the controls' values go into it and the file is written; a write that fails
//   says so (the settings object's message), puts the document back as it was, applies nothing
//   and leaves the dialog open. Otherwise the grid style sheets are written, the settings are
//   loaded again into the settings objects and formats, the primary-key header style is taken
//   anew and the frame re-applies the fonts to every window; then the dialog closes with OK.
// - Fonts are written with their name and size only; the samples show what the font dialog
//   gave (bold, colour ...) until the dialog closes.
// - "デザイン修正" opens the grid style-sheet editor on the user style sheet (a copy of the default
//   one when there is none); "リセット" resets the style sheets. Both act on the style module at
//   once, also when the dialog is cancelled afterwards.
// - Cancel closes without writing anything.
#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/ui/CommonForm.h"

#include <QFont>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class TDataSetModel;
class TFormMdiMain;
class TGridBandedTableView;
class TGridDataController;
class TSyntAnalyzer;
class TSyntaxMemo;

// Why a date or time format cannot be used; empty when it can.
QString CheckShortDateFormat(const QString& format);
QString CheckLongTimeFormat(const QString& format);

class TFormSettei : public TCommonForm {
    Q_OBJECT
public:
    // frame: whose SetFont re-applies the fonts after OK (none: nothing is re-applied).
    explicit TFormSettei(TFormMdiMain* frame = nullptr, QWidget* AOwner = nullptr);
    ~TFormSettei() override;

    // Creates the dialog (hourglass cursor meanwhile), shows it modally and frees it.
    static int ShowSettei(TFormMdiMain* frame);

    // What OK does; false when the dialog stays open (refused input, failed write).
    bool Apply();
    // Shows the page whose caption is the text (as selecting its tree node does).
    void SelectPage(const QString& caption);
    QString CurrentPageCaption() const;

    // The font dialog (replaceable, e.g. by tests): initial font, with effects; none when cancelled.
    std::function<std::optional<QFont>(const QFont& initial, bool effects, QWidget* parent)> PickFont;

    // Components (form definition).
    QTreeWidget* TreeView1 = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QCheckBox* ChkBoxHidePassword = nullptr;
    QCheckBox* ChkBoxAutoSqlLogSave = nullptr;
    QPushButton* BtnSqlFont = nullptr;
    TSyntaxMemo* SynSample = nullptr;
    QRadioButton* RdBtnAuto = nullptr;
    QRadioButton* RdBtnFix = nullptr;
    QRadioButton* RdBtnDefine = nullptr;
    QSpinBox* JvVEditFixCol = nullptr;
    QLineEdit* EditColWidth = nullptr;
    QCheckBox* ChkBoxSelectSync = nullptr;
    TGridBandedTableView* GrvSyukeiSample = nullptr;
    QPushButton* BtnDesign = nullptr;
    QPushButton* BtnReset = nullptr;
    TGridBandedTableView* GrvSample = nullptr;
    QFontComboBox* FntCmbcGrid = nullptr;
    QSpinBox* EdGridFontSize = nullptr;
    QPushButton* BtnGridFont = nullptr;
    QLineEdit* EditDate = nullptr;
    QLineEdit* EditTime = nullptr;
    QLineEdit* EditDateSeparate = nullptr;
    QLineEdit* EditTimeSeparate = nullptr;
    QCheckBox* ChkBoxShowThousandSeparato = nullptr;
    QCheckBox* ChkMemoAsText = nullptr;
    QLineEdit* EdSample = nullptr;
    QFontComboBox* FntCmbcSystem = nullptr;
    QSpinBox* EdSystemFontSize = nullptr;
    QPushButton* BtnSystemFont = nullptr;
    QCheckBox* ChkBoxTabTableSync = nullptr;
    QPushButton* ClrBtnOK = nullptr;
    QPushButton* ClrBtnCancel = nullptr;

    // The fonts the samples show (name and size are what OK stores).
    QFont SqlSampleFont() const { return FSqlFont; }
    QFont GridSampleFont() const;
    QFont SystemSampleFont() const;

private:
    void CreateForm();
    QWidget* AddPage(const QString& caption);
    void Load();
    void FillSamples();
    void GridFontChanged();
    void SystemFontChanged();
    void ApplySampleStyles();
    void SetSqlFont(const QFont& font);
    void WriteSettings(const TXMLSettingType& root);

    TFormMdiMain* FFrame;
    QFont FSqlFont;
    QFont FGridFont;   // what the grid-font button chose (effects shown), name and size follow the boxes
    QFont FSystemFont; // the same for the application font
    // The sample editor's own copy of the SQL highlighter: its font follows the dialog, the
    // shared one changes only with OK.
    std::unique_ptr<TSyntAnalyzer> FSampleAnalyzer;
    TMemTable FSampleData;
    std::unique_ptr<TDataSetModel> FModel;
    std::unique_ptr<TGridDataController> FController;
    std::unique_ptr<TDataSetModel> FSyukeiModel;
    std::unique_ptr<TGridDataController> FSyukeiController;
};
