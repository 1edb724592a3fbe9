#pragma once
// TComMod: the one shared style module. It owns the skin controller and derives from the current
// skin the palette SkinColors that grids, editors and property lists read; it keeps the user's
// grid style sheet in "QGStyle.ini"; it holds the SQL highlighter definitions, the shared edit
// items, the sort-direction lookup and the image lists.
//
// Contract:
// - Construction builds the components and resets SkinColors to InitialSkinColors() (no settings
//   are read); DataModuleCreate, called by the
//   creator after construction, loads the style sheets, greys ImLAll into ImLAllDisabled, fills
//   and colours the highlighters, colours the card caption default style, applies the skin named
//   by Application/SkinName of the settings (SettingInfo; none: the default skin), has the
//   settings load (LoadSettei, with the style module's hooks installed) and takes the result-grid
//   font for primary-key headers. DataModuleDestroy, called before destruction, writes the user
//   style sheet back and removes the hooks. The destructor calls neither.
// - SetSKin(name): an unknown name (the empty one included) other than "Native" falls back to
//   "MySkin_Office2013LightGray"; the settings are never written here. The palette, the card
//   styles, every open form implementing ISkinForm (ApplySkin), the pin image and the highlighter
//   follow the skin.
// - The style file: StyleFilePath() is "QGStyle.ini" in the program folder when that folder is
//   writable, else in the per-user configuration folder (the one beside a per-user settings
//   file). It is read at DataModuleCreate (a file that cannot be read or is damaged is ignored:
//   no user style sheet) and written atomically by SaveStyleSheets only when a user style sheet
//   exists. ResetStyleSheets frees the user sheet and deletes the file.
// - ApplySkinSyntaxMemo colours one SQL editor from the palette and the skin's planner colours
//   (gutter, rulers, line numbers, unchanged-line mark).
// - The colour operations that take a widget work on the widgets that exist: ApplySkinDrawGrid
//   on any item view, SetJvInspectorColor / SetValueListEditorColor on an item view, through
//   IPropertyListColors / IValueListColors when the view implements them, else through its
//   palette and header colours.
#include "Platform/Data/DataSource.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Editor/SyntAnalyzer.h"
#include "Platform/Editor/SyntKeyMapping.h"
#include "Platform/Grid/GridTypes.h"
#include "Platform/Ui/Localizer.h"
#include "Platform/Ui/ProgramImages.h"
#include "Platform/Ui/SkinController.h"
#include "Platform/Ui/StyleRepository.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <QStyle>
#include <memory>

class QAbstractItemView;
class QComboBox;
class QPainter;
class TSyntaxMemo;

// The process-wide palette; changed only by TComMod::SetSKin.
struct TSkinColorSet {
    QColor ContentTextColor{0, 0, 0};
    QColor ContentColor{0xF0, 0xF0, 0xF0};
    QColor EditorTextColor{0, 0, 0};
    QColor EditorBackgroundColor{0xFF, 0xFF, 0xFF};
    QColor VGridHeaderTextColor{0, 0, 0};
    QColor VGridHeaderColor{0xF0, 0xF0, 0xF0};
    QColor VGridLineColor{0, 0, 0};
    QColor SelectionTextColor{0, 0, 0};
    QColor SelectionColor{0xF0, 0xF0, 0xF0};
    QColor InactiveTextColor{0, 0, 0};
    QColor InactiveColor{0xF0, 0xF0, 0xF0};
    // Set by the first skin.
    QColor HeaderTextColor;
    QColor HeaderColor;
    QColor VGridBandLineColor{0xC0, 0xC0, 0xC0};
    QColor NullTextColor{0xC0, 0xC0, 0xC0};
    QColor CellTextColor{0, 0, 0};
    QColor OddRowColor{0xFF, 0xF7, 0xEE};
    QColor EvenRowColor{0xFF, 0xF7, 0xEE};
    QColor ModifiedTextColor{0, 0, 0xFF};
    QColor ModifiedSelectedTextColor{0, 0, 0xFF};
    QColor SearchMarkColor{0xFF, 0xEA, 0x95};
    int ContentLuminance = 2;
    int EditorLuminance = 2;
};
extern TSkinColorSet SkinColors;

// The initial palette: the values above with the system colours of the running application's
// palette (window text, button face, window) where the table names system colours.
TSkinColorSet InitialSkinColors();

// A saved font (the settings' name, size and style bits) as a Qt font, on top of the application
// font: the saved family comes first and the application's Japanese families stay behind it, so a
// saved family without kana never draws boxes. An empty name keeps the application's families.
struct TFontValues;
QFont FontOfValues(const TFontValues& v);

// Card caption defaults (StyleCardRowCaption_Def).
inline const QColor CardCaptionDefaultTextColor{0, 0, 0};
inline const QColor CardCaptionDefaultColor{0xE0, 0xE8, 0xF5};

// Luminance classes 0-4 from an HLS luminance (0-240).
int ContentLuminanceClass(int luminance); // 0 up to 79, 1 up to 99, 2 up to 200, 3 up to 230, 4 above
int EditorLuminanceClass(int luminance);  // 0 up to 49, 1 up to 99, 2 up to 200, 3 up to 230, 4 above

// A drop-down edit item of the shared edit repository.
struct TEditRepositoryComboBox {
    QStringList Items;
    int DropDownRows = 8;
    void ApplyTo(QComboBox* box) const;
};

// The forms that are never skinned (the editor's find and replace dialogs, the schema wait
// dialog), by class or object name.
inline constexpr const char* NeverSkinnedForms[] = {"TFindTextDlg", "TReplaceTextDlg", "TThreadWaitDlg"};

class TComMod : public QObject {
    Q_OBJECT
public:
    explicit TComMod(QObject* parent = nullptr);
    ~TComMod() override;

    void DataModuleCreate();
    void DataModuleDestroy();

    void SetSKin(const QString& inSkinName);
    void ApplySkinSyntaxMemo(TSyntaxMemo* Editor);
    void SetSetting(int FontSize, const QString& FontName);
    void SetTableStyleSystem();
    void ApplySkinDrawGrid(QAbstractItemView* Grid);
    void SetJvInspectorColor(QAbstractItemView* Inspector);
    void SetValueListEditorColor(QAbstractItemView* ValueListEditor);
    QColor GetFormColor() const;

    // Style sheets.
    TStyleSheet* GetStyleSheet(const QString& inName, TStyleRepository* repository = nullptr);
    TStyleSheet* GetDefaultStyleSheet();
    TStyleSheet* UserStyleSheet() const { return FUserStyleSheet; }
    void SetUserStyleSheet(TStyleSheet* sheet);
    void SaveStyleSheets();
    void ResetStyleSheets();
    // The grid style-sheet editor on the user style sheet, or, when there is none, on a copy of
    // the default sheet that becomes the user sheet when the editor closes with OK and is
    // discarded otherwise. True on OK. The grids are told through StyleSheetsChanged.
    bool EditUserStyleSheet(QWidget* parent, const TGridPalette& palette, const QFont& gridFont);
    void SetTableStyle(TStyleSheet* inStyleSheet, const QFont& inFont);
    void ApplySkinColor(QWidget* inForm);
    static QString StyleFilePath();

    void DrawTwoColumnItem(const QString& Text1, const QString& Text2, int FirstWidth, QPainter& Canvas,
                           const QRect& Rect, QStyle::State State, bool ShowSeparator) const;

    // Which skin a form takes (dxSkinController1SkinForm): "" for the never-skinned forms, the
    // default skin for INonSkinForm, else the chosen one.
    static QString SkinForForm(QWidget* form, const QString& chosenSkin);

signals:
    // The user style sheet was replaced, edited or reset, or the shared primary-key header style
    // changed (SetTableStyleSystem): every grid that paints with them re-reads them.
    void StyleSheetsChanged();

public:
    // Components (form definition). Owned.
    TStyleRepository cxStyleReposi;
    TStyle* StyleSkinMenuText = nullptr;
    TStyle* StyleColHeadPrimaryKey = nullptr;
    TStyle* StyleRowHead = nullptr;
    TStyle* StyleCardRowCaption = nullptr;
    TStyle* StyleCardContenOdd = nullptr;
    TStyle* StyleCardContenEven = nullptr;
    TStyle* StyleCardContent = nullptr;
    TStyle* StyleCardRowCaption_Def = nullptr;
    TStyleSheet* QGBandTableStyle = nullptr;
    TStyleSheet* CardValueStyle = nullptr;
    TStyleSheet* QGBandTableStyleSystem = nullptr;
    TStyleSheet* QGTableStyle = nullptr;

    TEditRepositoryComboBox cxComboBoxWhereOperation;
    TEditRepositoryComboBox cxComboBoxWhereHistory;

    TSyntAnalyzer* SyntAnalSQL = nullptr; // Owned (child).
    // A copy of SyntAnalSQL coloured for a light background; exists between DataModuleCreate and
    // DataModuleDestroy.
    TSyntAnalyzer* SyntAnalSQLWhite() const { return FSyntAnalSQLWhite.get(); }

    // The key mapping of the SQL editors (the key map window lists it).
    TSyntKeyMapping SyntKeyMapping1 = TSyntKeyMapping::Standard();

    TLocalizer* cxLocalizer = nullptr; // Owned (child).

    TSkinController* dxSkinController1 = nullptr; // Owned (child).
    QColor DockingManagerColor() const { return FDockingManagerColor; }

    TProgramImageLists* ImageLists = nullptr; // Owned (child).
    TImageList* ImLAll = nullptr;
    TImageList* ImgPin = nullptr;
    TImageList* ImLAllDisabled() const { return FImLAllDisabled.get(); }

    TMemTable SyouKouMd;
    TDataSource SyouKouSrc;

private:
    void LoadStyleSheets();
    void RedrawPin();

    TStyleSheet* FUserStyleSheet = nullptr; // In cxStyleReposi.
    std::unique_ptr<TSyntAnalyzer> FSyntAnalSQLWhite;
    std::unique_ptr<TImageList> FImLAllDisabled;
    QColor FDockingManagerColor;
};

// The instance the start-up code made (set by it); cleared when that instance is destroyed.
extern TComMod* ComMod;
