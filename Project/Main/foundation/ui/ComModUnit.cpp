/*
 * Implements the data module whose skin controller, SQL analyzers, grid styles, icon lists and
 * small lookup table are shared by the program's windows. The constructor builds these objects,
 * and DataModuleCreate must follow, since it loads the user's style sheet, connects the settings
 * hooks and applies the stored skin. A skin change runs through SetSKin, which turns the skin's
 * colours into the global SkinColors and then updates styles, open windows, pin icon and SQL
 * analyzer. The colour methods for editors, grids and inspectors read that same palette, so they
 * have to be called again after a skin change. DataModuleDestroy saves the style sheet and takes
 * the connections apart again before the object goes.
 */
#include "Project/Main/foundation/ui/ComModUnit.h"

#include "Platform/Grid/GridStyleSheetEditor.h"

#include "Platform/Core/ExceptionHandler.h"
#include "Platform/Core/Paths.h"
#include "Platform/Core/SafeFile.h"
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Ui/ColorKit.h"
#include "Platform/Ui/Fonts.h"
#include "Platform/Ui/FormRegistry.h"
#include "Platform/Ui/GrayImageList.h"
#include "Platform/Ui/SkinTargets.h"
#include "Project/Main/foundation/ConnectionInfo.h"
#include "Project/Main/foundation/SettingInfo.h"
#include "Project/Main/foundation/ui/OrvantaSkin.h"
#include "Project/Main/foundation/ui/SqlHighlighterColors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

// One palette for the whole program. The constructor fills it from the system colours and each
// successful SetSKin derives it anew.
TSkinColorSet SkinColors;
// The destructor clears this pointer when it refers to the object being destroyed, so later code
// can test it for null.
TComMod* ComMod = nullptr;

namespace {

const QString UserStyleSheetName = QStringLiteral("UserStyleSheet");
// Also the key by which LoadStyleSheets finds the sheet in the style file; with another text,
// sheets saved earlier would not be found.
const QString UserStyleSheetCaption = QStringLiteral("ユーザー定義");
const QString StyleFileName = QStringLiteral("QGStyle.ini");
// A style file is a few kilobytes; anything far larger is not one.
constexpr qint64 MaxStyleFileSize = 4 * 1024 * 1024;
// The SQL editors' text size until the settings give FrSql/Font.
constexpr int SqlDefaultFontSize = 10;
// Windows locale id of Japanese.
constexpr int JapaneseLocale = 1041;

// The row colour of the default skin, and the starting value for content that is very dark (class
// 0 or 1) or very light (class 4).
const QColor RowDefault{0xFE, 0xF5, 0xE0};
const QColor SearchMarkDefault{0xFF, 0xEA, 0x95};
const QColor NullTextDefault{0xC0, 0xC0, 0xC0};
// Pale blue for modified values on dark content, classes 0 and 1. The other classes use the full
// blue of ModifiedOnLight.
const QColor ModifiedOnDark{0xA0, 0xA0, 0xFF};
const QColor ModifiedOnLight{0x00, 0x00, 0xFF};
const QColor ModifiedSelectedOnDark{0xCC, 0xCC, 0xFF};
// Only the mask colour given to the image list; RedrawPin does not paint with it.
const QColor PinGround{0xFF, 0x00, 0xFF};

bool isDefaultSkin(const TSkin& skin) {
    return skin.Name == QLatin1String(DefaultSkinName);
}

// Changes the two colours and nothing else, so a font set on the style survives a skin change.
void colorStyle(TStyle* style, const QColor& color, const QColor& text) {
    style->Color = color;
    style->TextColor = text;
}

// Palette steps 2-8 of a skin change: everything derived from the skin's colours alone.
void derivePalette(const TSkin& skin, TSkinColorSet& p) {
    const TSkinColors& c = skin.Colors;
    const bool def = isDefaultSkin(skin);
    // The plain copies come first because the luminance classes, the search mark and the blends
    // below read them back from p.
    p.ContentTextColor = c.ContentText;
    p.ContentColor = c.Content;
    p.EditorTextColor = c.EditorText;
    p.EditorBackgroundColor = c.Editor;
    p.VGridHeaderTextColor = c.VGridCategoryText;
    p.VGridHeaderColor = c.VGridCategory;
    p.VGridLineColor = c.VGridLine;
    p.SelectionTextColor = c.SelectionText;
    p.SelectionColor = c.Selection;
    p.InactiveTextColor = c.InactiveText;
    p.InactiveColor = c.Inactive;
    // The default skin takes its header colours from another pair of fields than the other skins
    // do.
    p.HeaderTextColor = def ? c.HeaderBackgroundText : c.HeaderText;
    p.HeaderColor = def ? c.HeaderBackground : c.Header;
    p.VGridBandLineColor = c.VGridBandLine;

    // The two classes have different limits: a luminance of 60 is class 0 for content but class 1
    // for an editor.
    p.ContentLuminance = ContentLuminanceClass(ColorLuminance(p.ContentColor));
    p.EditorLuminance = EditorLuminanceClass(ColorLuminance(p.EditorBackgroundColor));

    switch (p.ContentLuminance) {
    case 0:
    case 1:
        p.OddRowColor = p.EvenRowColor = RowDefault;
        p.CellTextColor = Qt::white;
        p.ModifiedTextColor = ModifiedOnDark;
        break;
    case 2:
        // Class 2 lightens the skin's row colours by 13 and class 3 darkens them by 13. The cell
        // text changes from white to black at the same border, between luminance 200 and 201.
        p.OddRowColor = LightenColor(c.ContentOdd, 13);
        p.EvenRowColor = LightenColor(c.ContentEven, 13);
        p.CellTextColor = Qt::white;
        p.ModifiedTextColor = ModifiedOnLight;
        break;
    case 3:
        p.OddRowColor = DarkenColor(c.ContentOdd, 13);
        p.EvenRowColor = DarkenColor(c.ContentEven, 13);
        p.CellTextColor = Qt::black;
        p.ModifiedTextColor = ModifiedOnLight;
        break;
    // Reached by class 4, a content luminance above 230.
    default:
        p.OddRowColor = p.EvenRowColor = RowDefault;
        p.CellTextColor = Qt::black;
        p.ModifiedTextColor = ModifiedOnLight;
        break;
    }
    // Decided by the selected text and not by the content class: selected text brighter than 129
    // gets the pale blue, darker text the full blue.
    p.ModifiedSelectedTextColor =
        ColorLuminance(p.SelectionTextColor) > 129 ? ModifiedSelectedOnDark : ModifiedOnLight;

    // Has to follow the switch, because it replaces the row colours set there; the cell and
    // modified text colours from the switch stay in force.
    if (def) {
        p.OddRowColor = p.EvenRowColor = RowDefault;
        p.SearchMarkColor = SearchMarkDefault;
    } else {
        // Only the dark classes still hold the fixed RowDefault that needs mixing with the skin's
        // own row colour, with 30 for class 0 and 20 for class 1. Classes 2 to 4 keep what the
        // switch gave them.
        if (p.ContentLuminance == 0)
            p.OddRowColor = BlendColor(p.OddRowColor, c.ContentOdd, 30);
        else if (p.ContentLuminance == 1)
            p.OddRowColor = BlendColor(p.OddRowColor, c.ContentOdd, 20);
        // Must come after the blend, so that both row colours end up equal.
        p.EvenRowColor = p.OddRowColor;
        // A light editor starts from the selection colour made darker, a dark one from the
        // inactive colour made lighter.
        const QColor base = ColorLuminance(p.EditorBackgroundColor) > 129 ? DarkenColor(p.SelectionColor, 10)
                                                                          : LightenColor(p.InactiveColor, 10);
        // Only light editors shift these two parts. A background luminance of 240 is class 4 and
        // gives 100 and -60, one of 220 is class 3 and gives 60 and -30, and 200 or less gives 0
        // for both.
        const int lum = p.EditorLuminance == 3 ? 60 : p.EditorLuminance == 4 ? 100 : 0;
        const int sat = p.EditorLuminance == 3 ? -30 : p.EditorLuminance == 4 ? -60 : 0;
        // Two adjustments in turn: the inner one depends on the editor class, the outer one then
        // adds 30 to the last component for every class.
        p.SearchMarkColor = AdjustHLS(AdjustHLS(base, 120, lum, sat), 0, 0, 30);
    }
    // Comes last because the blend needs the final row colour.
    p.NullTextColor = def ? NullTextDefault : BlendColor(p.OddRowColor, p.ContentTextColor, 75);
}

} // namespace

TSkinColorSet InitialSkinColors() {
    TSkinColorSet s;
    // Widget palettes exist only with a QApplication. Under a plain QCoreApplication, or with no
    // application object, the default-constructed set is returned.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return s;
    const QPalette pal = QApplication::palette();
    const QColor windowText = pal.color(QPalette::WindowText);
    const QColor buttonFace = pal.color(QPalette::Button);
    s.ContentTextColor = s.EditorTextColor = s.VGridHeaderTextColor = windowText;
    s.SelectionTextColor = s.InactiveTextColor = s.CellTextColor = windowText;
    s.ContentColor = s.VGridHeaderColor = s.SelectionColor = s.InactiveColor = buttonFace;
    s.EditorBackgroundColor = pal.color(QPalette::Base);
    return s;
}

// The limits are inclusive and tested in rising order, so 79 gives 0, 80 gives 1, 200 gives 2, 201
// gives 3 and 231 gives 4. Every int falls into a class.
int ContentLuminanceClass(int l) {
    return l <= 79 ? 0 : l <= 99 ? 1 : l <= 200 ? 2 : l <= 230 ? 3 : 4;
}

// Differs from ContentLuminanceClass only for 50 to 79, which is class 1 here and class 0 there.
int EditorLuminanceClass(int l) {
    return l <= 49 ? 0 : l <= 99 ? 1 : l <= 200 ? 2 : l <= 230 ? 3 : 4;
}

// Clearing first lets the call be repeated without doubling the entries; the box's earlier
// selection is lost with them.
void TEditRepositoryComboBox::ApplyTo(QComboBox* box) const {
    box->clear();
    box->addItems(Items);
    box->setMaxVisibleItems(DropDownRows);
}

// ---- form definition ----

TComMod::TComMod(QObject* parent) : QObject(parent), SyouKouSrc(&SyouKouMd) {
    setObjectName(QStringLiteral("ComMod"));
    // Until the first skin the palette holds the system colours of the running application.
    SkinColors = InitialSkinColors();
    // The styles are created once. SetSKin and SetTableStyleSystem later change them in place, so
    // a skin change replaces no style object.
    StyleSkinMenuText = cxStyleReposi.AddStyle(QStringLiteral("StyleSkinMenuText"));
    StyleColHeadPrimaryKey = cxStyleReposi.AddStyle(QStringLiteral("StyleColHeadPrimaryKey"));
    StyleRowHead = cxStyleReposi.AddStyle(QStringLiteral("StyleRowHead"));
    StyleCardRowCaption = cxStyleReposi.AddStyle(QStringLiteral("StyleCardRowCaption"));
    StyleCardContenOdd = cxStyleReposi.AddStyle(QStringLiteral("StyleCardContenOdd"));
    StyleCardContenEven = cxStyleReposi.AddStyle(QStringLiteral("StyleCardContenEven"));
    StyleCardContent = cxStyleReposi.AddStyle(QStringLiteral("StyleCardContent"));
    StyleCardRowCaption_Def = cxStyleReposi.AddStyle(QStringLiteral("StyleCardRowCaption_Def"));
    // Name and Caption get the same text, which lets GetStyleSheet, a search by caption, find
    // these sheets under their names.
    auto sheet = [this](TStyleSheetKind kind, const char* name) {
        TStyleSheet* s = cxStyleReposi.CreateStyleSheet(kind);
        s->Name = s->Caption = QString::fromLatin1(name);
        return s;
    };
    QGBandTableStyle = sheet(TStyleSheetKind::skBandedTable, "QGBandTableStyle");
    CardValueStyle = sheet(TStyleSheetKind::skCard, "CardValueStyle");
    QGBandTableStyleSystem = sheet(TStyleSheetKind::skBandedTable, "QGBandTableStyleSystem");
    QGTableStyle = sheet(TStyleSheetKind::skTable, "QGTableStyle");

    cxComboBoxWhereOperation.Items = {QStringLiteral("="),   QStringLiteral("<>"), QStringLiteral(">"),
                                      QStringLiteral("<"),   QStringLiteral(">="), QStringLiteral("<="),
                                      QStringLiteral("LIKE")};
    // More rows than the seven operators, so the list opens without scrolling.
    cxComboBoxWhereOperation.DropDownRows = 10;

    SyntAnalSQL = new TSyntAnalyzer(this);
    SyntAnalSQL->setObjectName(QStringLiteral("SyntAnalSQL"));
    // SQL holds Japanese names: a fixed-pitch family with kana and kanji keeps the columns lined up.
    const QStringList fixed = JapaneseFixedFontFamilies();
    // Takes the first family offered; with none installed, the analyzer keeps the font it was
    // created with.
    if (!fixed.isEmpty()) {
        QFont font(fixed.first(), SqlDefaultFontSize);
        font.setStyleHint(QFont::Monospace);
        SyntAnalSQL->SetDefaultFont(font);
    }
    cxLocalizer = new TLocalizer(this);

    OrvantaSkinInitialization();
    dxSkinController1 = new TSkinController(this);
    dxSkinController1->SetKind(TLookAndFeelKind::lfFlat);
    dxSkinController1->OnSkinForm = &TComMod::SkinForForm;

    ImageLists = new TProgramImageLists(this);
    ImLAll = ImageLists->ImLAll;
    ImgPin = ImageLists->ImgPin;

    // The order matters: the dataset is created from the field definitions, and records can be
    // appended only after that.
    SyouKouMd.FieldDefs().Add(QStringLiteral("VALUE"), TFieldType::ftSmallint);
    SyouKouMd.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftWideString, 10);
    SyouKouMd.SetLogChangesOnOpen(false); // a fixed lookup list, never edited
    SyouKouMd.CreateDataSet();
    // VALUE 1 stands for ascending and 2 for descending; NAME holds the Japanese word to show.
    SyouKouMd.AppendRecord({1, QStringLiteral("昇順")});
    SyouKouMd.AppendRecord({2, QStringLiteral("降順")});
    SyouKouMd.First();
}

// The comparison keeps the destruction of another instance from clearing the pointer to the active
// one.
TComMod::~TComMod() {
    if (ComMod == this)
        ComMod = nullptr;
}

// The second stage of the start. The hooks are set before LoadSettei runs, so they are available
// while the settings load, and SetTableStyleSystem follows the loading because it reads the grid
// font from SimpleGridSettei.
void TComMod::DataModuleCreate() {
    LoadStyleSheets();
    // FImLAllDisabled owns the grey copy while the image list gets only a bare pointer, which is
    // why DataModuleDestroy detaches it before freeing it.
    FImLAllDisabled = MakeGrayImageList(*ImLAll);
    ImLAll->SetDisabledImages(FImLAllDisabled.get());
    AddKeywordTableWords(*SyntAnalSQL);
    FSyntAnalSQLWhite = std::make_unique<TSyntAnalyzer>();
    FSyntAnalSQLWhite->setObjectName(QStringLiteral("SyntAnalSQLWhite"));
    // Copied after the keyword words were added, so the second analyzer knows them as well.
    FSyntAnalSQLWhite->Assign(*SyntAnalSQL);
    // The class is the constant 4, so this analyzer is coloured as for the lightest editor.
    // SetSKin recolours only SyntAnalSQL and leaves this one alone.
    ColorSqlAnalyzer(*FSyntAnalSQLWhite, 4, SkinColors.EditorBackgroundColor, SkinColors.EditorTextColor,
                     true);
    cxLocalizer->SetLocale(JapaneseLocale);
    cxLocalizer->SetActive(true);
    // Set once here and not touched by SetSKin, so this style keeps its fixed colours under every
    // skin.
    colorStyle(StyleCardRowCaption_Def, CardCaptionDefaultColor, CardCaptionDefaultTextColor);

    // The two hooks capture this object and must be cleared before it goes; DataModuleDestroy does
    // that.
    SettingInfoHooks.SqlDefaultFont = [this] {
        TFontValues v;
        const QFont font = SyntAnalSQL->DefaultFont();
        v.Name = font.family();
        // Qt returns -1 here for a font sized in pixels; FontOfValues ignores such a size.
        v.Size = font.pointSize();
        return v;
    };
    SettingInfoHooks.SetSetting = [this](int size, const QString& name) { SetSetting(size, name); };
    // Runs without SettingInfo too, so the palette is derived from a skin in either case.
    SetSKin(SettingInfo ? SettingInfo->IXMLSetting().System().Application().SkinName() : QString());
    if (SettingInfo)
        SettingInfo->LoadSettei();
    SetTableStyleSystem();
}

// Saves while the user's sheet still exists, then cuts the callbacks, and only then frees what
// they and the image list refer to.
void TComMod::DataModuleDestroy() {
    // A failed save goes to the common handler and does not stop the clean-up below.
    try {
        SaveStyleSheets();
    } catch (...) {
        HandleCurrentException();
    }
    SettingInfoHooks.SqlDefaultFont = nullptr;
    SettingInfoHooks.SetSetting = nullptr;
    if (ImLAll)
        ImLAll->SetDisabledImages(nullptr);
    FImLAllDisabled.reset();
    FSyntAnalSQLWhite.reset();
    cxLocalizer->SetActive(false);
    // Removed directly and not through SetUserStyleSheet, so no StyleSheetsChanged signal goes out
    // while the module is being taken down.
    if (FUserStyleSheet) {
        cxStyleReposi.RemoveStyleSheet(FUserStyleSheet);
        FUserStyleSheet = nullptr;
    }
}

// ---- skins ----

QString TComMod::SkinForForm(QWidget* form, const QString& chosenSkin) {
    // The meta object names the nearest class with Q_OBJECT, so a subclass without that macro
    // appears here under its base class name.
    const QString className = QString::fromLatin1(form->metaObject()->className());
    // This list is asked first and wins over INonSkinForm: a listed form gets a null name, an
    // INonSkinForm the default skin, and any other form the chosen one. A form matches by class
    // name or by object name.
    for (const char* name : NeverSkinnedForms)
        if (className == QLatin1String(name) || form->objectName() == QLatin1String(name))
            return QString();
    if (dynamic_cast<INonSkinForm*>(form))
        return QString::fromLatin1(DefaultSkinName);
    return chosenSkin;
}

// The order is fixed: first the controller switches, then the palette is derived from its new
// current skin, then the styles and finally the windows follow, since they read the palette. An
// unknown name leads to the default skin and is not an error.
void TComMod::SetSKin(const QString& inSkinName) {
    QString name = inSkinName;
    const bool native = name == QLatin1String(NativeSkinName);
    // The native name passes without being registered, because it is carried out through
    // SetNativeStyle.
    if (!native && !TSkinRegistry::Instance().Exists(name))
        name = QString::fromLatin1(DefaultSkinName);
    // EndUpdate has to match this on both ways out. When the switch raises, SkinColors and the
    // card styles still hold the previous skin's values.
    dxSkinController1->BeginUpdate();
    try {
        dxSkinController1->SetSkinName(name);
        dxSkinController1->SetNativeStyle(native);
        // Read after SetSkinName, because GetFormColor asks the controller for its current skin.
        FDockingManagerColor = GetFormColor();
    } catch (...) {
        dxSkinController1->EndUpdate();
        throw;
    }
    dxSkinController1->EndUpdate();

    const TSkin& skin = dxSkinController1->CurrentSkin();
    derivePalette(skin, SkinColors);

    const TSkinColors& c = skin.Colors;
    // A skin may leave the row header colour unset, which shows as an invalid QColor; the header
    // colour derived just before takes its place.
    colorStyle(StyleCardRowCaption, c.VGridRowHeader.isValid() ? c.VGridRowHeader : SkinColors.HeaderColor,
               SkinColors.HeaderTextColor);
    colorStyle(StyleCardContent, c.Content, SkinColors.ContentTextColor);
    colorStyle(StyleCardContenEven, c.ContentEven, SkinColors.ContentTextColor);
    colorStyle(StyleCardContenOdd, c.ContentOdd, SkinColors.ContentTextColor);

    // Reaches only open forms that implement ISkinForm. It must wait until palette and card styles
    // are complete, or a form could pick up colours of the previous skin.
    for (QWidget* form : TFormRegistry::Instance().OpenForms())
        if (auto* skinForm = dynamic_cast<ISkinForm*>(form))
            skinForm->ApplySkin();

    // The glyph is tinted with a colour of the skin, so it has to be drawn again on each change.
    RedrawPin();
    ColorSqlAnalyzer(*SyntAnalSQL, SkinColors.EditorLuminance, SkinColors.EditorBackgroundColor,
                     SkinColors.EditorTextColor, false);
}

// The editor is not remembered here, so the caller has to repeat this after a skin change. Text
// and ground come from SkinColors, gutter and ruler straight from the current skin.
void TComMod::ApplySkinSyntaxMemo(TSyntaxMemo* Editor) {
    if (!Editor)
        return;
    const TSkinColors& skin = dxSkinController1->CurrentSkin().Colors;
    const int cls = SkinColors.EditorLuminance;
    Editor->SetBackgroundColor(SkinColors.EditorBackgroundColor);
    Editor->SetTextColor(SkinColors.EditorTextColor);
    Editor->SetSearchMarkTextColor(SkinColors.EditorTextColor);
    // Editors up to luminance 99 use a fixed dark teal for search marks, since their mark text is
    // the editor's own text colour; lighter editors use the derived colour.
    Editor->SetSearchMarkColor(cls <= 1 ? QColor(0x25, 0x72, 0x70) : SkinColors.SearchMarkColor);
    Editor->SetGutterColor(skin.SchedulerControl);
    Editor->SetGutterSeparatorColor(skin.SchedulerNavigator);
    for (int band = 0; band < Editor->GutterBandCount(); ++band)
        Editor->SetGutterBandColor(band, skin.ClassicTimeRuler);
    const QColor ruler = skin.ClassicTimeRuler;
    // The gradient runs towards lighter for classes 0 and 1 and towards darker for the rest, by 30
    // for classes 2 and 3 and by 20 for class 4.
    Editor->SetGutterLastBandGradientEnd(cls == 0   ? LightenColor(ruler, 30)
                                         : cls == 1 ? LightenColor(ruler, 15)
                                         : cls <= 3 ? DarkenColor(ruler, 30)
                                                    : DarkenColor(ruler, 20));
    Editor->SetRulerColor(ruler);
    Editor->SetRulerTextColor(skin.TimeRulerText);
    Editor->SetLineNumberColor(skin.TimeRulerText);
    // Same direction as the gradient but with its own steps: 40 and 30 lighter for classes 0 and
    // 1, 30 darker for class 2 and 40 darker for classes 3 and 4.
    Editor->SetLineNumberUnderColor(cls == 0   ? LightenColor(skin.TimeRulerText, 40)
                                    : cls == 1 ? LightenColor(skin.TimeRulerText, 30)
                                    : cls == 2 ? DarkenColor(skin.TimeRulerText, 30)
                                               : DarkenColor(skin.TimeRulerText, 40));
    Editor->SetUnchangedLineColor(skin.TimeRuler);
}

void TComMod::RedrawPin() {
    if (!ImgPin)
        return;
    // Drawn on a transparent ground rather than on #FF00FF and masked: the glyph's smoothed edges
    // would keep a magenta fringe that the mask cannot remove.
    QImage image(ImgPin->Size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed to the list.
        QPainter painter(&image);
        // A QRect made from two points includes both corners, so the glyph area is 11 pixels wide
        // and 13 high, and the picture is scaled into it.
        const QRect glyph(QPoint(3, 2), QPoint(13, 14));
        const QColor text = dxSkinController1->CurrentSkin().Colors.LayoutViewText;
        painter.drawImage(glyph, RenderProgramPicture(QStringLiteral("actions/16/pin.svg"), 16, text));
    }
    // The first call adds the image and later calls replace it, so the pin keeps index 0.
    if (ImgPin->Count() > 0)
        ImgPin->ReplaceMasked(0, image, PinGround);
    else
        ImgPin->AddMasked(image, PinGround);
}

QColor TComMod::GetFormColor() const {
    return dxSkinController1->CurrentSkin().Colors.Form;
}

// Serves both analyzers. The second one exists only between DataModuleCreate and
// DataModuleDestroy, hence the null check. The family is set in any case, while a size of zero or
// less keeps the present one.
void TComMod::SetSetting(int FontSize, const QString& FontName) {
    for (TSyntAnalyzer* analyzer : {SyntAnalSQL, FSyntAnalSQLWhite.get()}) {
        if (!analyzer)
            continue;
        QFont font = analyzer->DefaultFont();
        font.setFamily(FontName);
        if (FontSize > 0)
            font.setPointSize(FontSize);
        analyzer->SetDefaultFont(font);
    }
}

void TComMod::SetTableStyleSystem() {
    QFont font = FontOfValues(SimpleGridSettei.Font);
    // Must follow FontOfValues, which sets or clears bold from the stored style.
    font.setBold(true);
    StyleColHeadPrimaryKey->Font = font;
    emit StyleSheetsChanged();
}

// Header and cells share the content text colour; members of c that are not assigned keep the
// defaults of TItemViewColors.
void TComMod::ApplySkinDrawGrid(QAbstractItemView* Grid) {
    TItemViewColors c;
    c.Background = SkinColors.ContentColor;
    c.Text = SkinColors.ContentTextColor;
    c.Header = SkinColors.VGridHeaderColor;
    c.HeaderText = SkinColors.ContentTextColor;
    ApplyItemViewColors(Grid, c);
}

void TComMod::SetJvInspectorColor(QAbstractItemView* Inspector) {
    TPropertyListColors c;
    c.CategoryText = SkinColors.VGridHeaderTextColor;
    c.Category = SkinColors.VGridHeaderColor;
    c.NameText = c.ValueText = SkinColors.ContentTextColor;
    c.Background = SkinColors.ContentColor;
    c.Divider = SkinColors.VGridLineColor;
    c.SelectedText = SkinColors.SelectionTextColor;
    c.Selected = SkinColors.SelectionColor;
    c.InactiveText = SkinColors.InactiveTextColor;
    c.Inactive = SkinColors.InactiveColor;
    // A view that knows the property list colours takes the full set; any other view gets the
    // general item colours below, with NameText for all its plain text.
    if (auto* target = dynamic_cast<IPropertyListColors*>(Inspector)) {
        target->SetPropertyListColors(c);
        return;
    }
    // The values are matched by position, so their order must follow the members of
    // TItemViewColors: ground, text, selection, inactive selection, header and divider.
    ApplyItemViewColors(Inspector,
                        TItemViewColors{c.Background, c.NameText, c.Selected, c.SelectedText, c.Inactive,
                                        c.InactiveText, c.Category, c.CategoryText, c.Divider});
}

void TComMod::SetValueListEditorColor(QAbstractItemView* ValueListEditor) {
    TValueListColors c;
    c.ClassicFlat = true;
    c.Fixed = SkinColors.HeaderColor;
    c.Text = SkinColors.EditorTextColor;
    c.Background = SkinColors.EditorBackgroundColor;
    if (auto* target = dynamic_cast<IValueListColors*>(ValueListEditor)) {
        target->SetValueListColors(c);
        return;
    }
    // The general colour set receives no counterpart of ClassicFlat, and the header uses the
    // editor's text colour.
    TItemViewColors v;
    v.Background = c.Background;
    v.Text = c.Text;
    v.Header = c.Fixed;
    v.HeaderText = c.Text;
    ApplyItemViewColors(ValueListEditor, v);
}

// ---- style sheets ----

QString TComMod::StyleFilePath() {
    // Decided anew on each call: the program folder when it is writable, otherwise the user's data
    // folder. Loading, saving and resetting all come through here and so agree on the place.
    const QString program = ProgramDir();
    if (QFileInfo(program).isDir() && QFileInfo(program).isWritable())
        return IncludeTrailingPathDelimiter(program) + StyleFileName;
    return IncludeTrailingPathDelimiter(UserDataDir()) + StyleFileName;
}

void TComMod::LoadStyleSheets() {
    const QString path = StyleFilePath();
    if (!QFileInfo::exists(path))
        return;
    // Parsing into a separate repository keeps half-read styles from a damaged file out of
    // cxStyleReposi.
    TStyleRepository temporary;
    try {
        StyleSheetsFromIni(ReadRegularFile(path, MaxStyleFileSize), temporary);
    } catch (const Exception&) {
        // A style file we cannot read leaves the grids without a user style sheet.
        return;
    }
    // Only the sheet with this caption is taken; others in the file are ignored.
    TStyleSheet* found = temporary.StyleSheetByCaption(UserStyleSheetCaption);
    if (!found)
        return;
    TStyleSheet* sheet = cxStyleReposi.CreateStyleSheet(TStyleSheetKind::skBandedTable);
    // The found sheet belongs to the temporary repository and ends with it, so its content is
    // copied.
    sheet->CopyFrom(*found);
    SetUserStyleSheet(sheet);
}

// Compares inName with the captions, not the names. A null repository means the shared one.
TStyleSheet* TComMod::GetStyleSheet(const QString& inName, TStyleRepository* repository) {
    return (repository ? repository : &cxStyleReposi)->StyleSheetByCaption(inName);
}

// Creates a new sheet in the shared repository on every call, so the caller should hand it to
// SetUserStyleSheet or remove it.
TStyleSheet* TComMod::GetDefaultStyleSheet() {
    return cxStyleReposi.CreateStyleSheet(TStyleSheetKind::skBandedTable);
}

// The sheet must belong to cxStyleReposi, because it is removed from there when another replaces
// it; pointers to the old sheet must not be used afterwards. Null leaves the program without a
// user sheet.
void TComMod::SetUserStyleSheet(TStyleSheet* sheet) {
    // Passing the present sheet again must not remove it, hence the second test.
    if (FUserStyleSheet && FUserStyleSheet != sheet)
        cxStyleReposi.RemoveStyleSheet(FUserStyleSheet);
    FUserStyleSheet = sheet;
    if (sheet) {
        sheet->Name = UserStyleSheetName;
        sheet->Caption = UserStyleSheetCaption;
    }
    emit StyleSheetsChanged();
}

bool TComMod::EditUserStyleSheet(QWidget* parent, const TGridPalette& palette, const QFont& gridFont) {
    // An existing sheet is handed to the editor directly. Listeners are told only after the dialog
    // was accepted.
    if (FUserStyleSheet) {
        if (!TGridStyleSheetEditor::Run(*FUserStyleSheet, palette, gridFont, parent))
            return false;
        emit StyleSheetsChanged();
        return true;
    }
    // The first edit works on a local draft, so cancelling leaves no empty sheet in the
    // repository.
    TStyleSheet draft;
    draft.Name = UserStyleSheetName;
    draft.Caption = UserStyleSheetCaption;
    draft.Kind = TStyleSheetKind::skBandedTable;
    if (!TGridStyleSheetEditor::Run(draft, palette, gridFont, parent))
        return false;
    TStyleSheet* sheet = GetDefaultStyleSheet();
    sheet->CopyFrom(draft);
    // Sends the change signal itself, so none is emitted here.
    SetUserStyleSheet(sheet);
    return true;
}

// Without a user sheet nothing is written, and a style file already on disk stays as it is.
void TComMod::SaveStyleSheets() {
    if (!FUserStyleSheet)
        return;
    const QString path = StyleFilePath();
    // Creates missing parent folders too, as the data folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SaveFileAtomically(path, StyleSheetsToIni({FUserStyleSheet}));
}

// Both steps are needed: if only the sheet were dropped, the next start would load it again from
// the file.
void TComMod::ResetStyleSheets() {
    SetUserStyleSheet(nullptr);
    QFile::remove(StyleFilePath());
}

void TComMod::SetTableStyle(TStyleSheet*, const QFont&) {}

void TComMod::ApplySkinColor(QWidget*) {}

// ---- drawing ----

void TComMod::DrawTwoColumnItem(const QString& Text1, const QString& Text2, int FirstWidth, QPainter& Canvas,
                                const QRect& Rect, QStyle::State State, bool ShowSeparator) const {
    // The focus flag chooses the highlight; State_Selected alone does not.
    const bool focused = State & QStyle::State_HasFocus;
    const TSkinColors& skin = dxSkinController1->CurrentSkin().Colors;
    const QColor back = focused ? SkinColors.SelectionColor : skin.Content;
    const QColor text = focused ? SkinColors.SelectionTextColor : skin.ContentText;
    // The outer save protects the caller's pen, the inner one below limits the clip to the first
    // text.
    Canvas.save();
    Canvas.fillRect(Rect, back);
    Canvas.setPen(text);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // With a second column the first stops short of the separator instead of running under it.
    const int firstWidth = ShowSeparator ? FirstWidth + 3 : Rect.width() - 1;
    Canvas.save();
    // With a FirstWidth of 100 the clip covers offsets 0 to 103, the separator stands at 104 and
    // the second text starts at 108.
    Canvas.setClipRect(QRect(Rect.left(), Rect.top(), firstWidth + 1, Rect.height()), Qt::IntersectClip);
    Canvas.drawText(QRect(Rect.left() + 1, Rect.top() + 1, firstWidth, Rect.height() - 1), flags, Text1);
    Canvas.restore();
    if (ShowSeparator) {
        const int x = Rect.left() + FirstWidth + 4;
        Canvas.drawLine(x, Rect.top(), x, Rect.bottom());
        const int x2 = Rect.left() + FirstWidth + 8;
        // QRect::right() is the last column inside the rectangle, so the width needs the added 1.
        Canvas.drawText(QRect(x2, Rect.top() + 1, Rect.right() - x2 + 1, Rect.height() - 1), flags, Text2);
    }
    Canvas.restore();
}

// Starts from the application font, so an empty name or a size of zero or less keeps the program's
// own family or size.
QFont FontOfValues(const TFontValues& v) {
    QFont f = QApplication::font();
    if (!v.Name.isEmpty()) {
        // The wanted family goes to the front and the application's families stay behind it as
        // fallbacks for characters it lacks. Removing it first avoids a duplicate: A, B with B
        // wanted becomes B, A.
        QStringList families = f.families();
        if (families.isEmpty())
            families << f.family();
        families.removeAll(v.Name);
        families.prepend(v.Name);
        f.setFamilies(families);
    }
    if (v.Size > 0)
        f.setPointSize(v.Size);
    // Each bit is set or cleared explicitly, so 5 gives bold and underline, and 0 also clears what
    // the application font had.
    f.setBold(v.Style & 1);
    f.setItalic(v.Style & 2);
    f.setUnderline(v.Style & 4);
    f.setStrikeOut(v.Style & 8);
    return f;
}
