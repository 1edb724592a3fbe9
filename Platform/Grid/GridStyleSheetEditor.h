#pragma once
// TGridStyleSheetEditor: the dialog "スタイルシートの編集" in which the user edits one grid style
// sheet: for every role a grid paints with (content, odd and even rows, headers, footer, groups,
// selection, search hits, the text of changed rows ...) its background colour, text colour and
// font, with a sample grid that shows the sheet as it is being edited.
//
// Contract:
// - The dialog works on a copy of the sheet it was given; the sheet itself changes only through
//   Run returning true (OK), when it takes the copy's styles. Cancel (or closing the window) leaves
//   it exactly as it was.
// - A role without a style, or a part left unset (an invalid colour, no font), falls back to the
//   grid's palette and font; "既定に戻す" unsets the selected role.
// - The sample grid is a real TGridBandedTableView over a few rows of its own, the second of them
//   changed and not yet applied, painted with the given palette and font and the copy's styles
//   after every edit.
// - Colour and font choices come from PickColor / PickFont (the standard colour and font dialogs
//   by default); a choice that is cancelled (an invalid colour, no font) changes nothing. Fonts
//   keep what the font dialog gives (family, size, weight, italic, underline, strike-out).
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/GridTypes.h"
#include "Platform/Ui/StyleRepository.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class TDataSetModel;
class TGridBandedTableView;
class TGridDataController;

class TGridStyleSheetEditor : public QDialog {
    Q_OBJECT
public:
    TGridStyleSheetEditor(const TStyleSheet& sheet, const TGridPalette& palette, const QFont& gridFont,
                          QWidget* parent = nullptr);
    ~TGridStyleSheetEditor() override;

    // Runs the dialog modally on sheet; true (and sheet takes the edited styles) on OK.
    static bool Run(TStyleSheet& sheet, const TGridPalette& palette, const QFont& gridFont,
                    QWidget* parent = nullptr);

    // The roles the editor offers for the sheet's kind, in list order, and their captions.
    static QStringList RolesFor(TStyleSheetKind kind);
    static QString RoleCaption(const QString& role);

    // The working copy.
    const TStyleSheet& Sheet() const { return FSheet; }

    // What the controls do, on the selected role.
    QString SelectedRole() const;
    void SelectRole(const QString& role);
    void SetRoleColor(const QString& role, const QColor& color);
    void SetRoleTextColor(const QString& role, const QColor& color);
    void SetRoleFont(const QString& role, const std::optional<QFont>& font);
    void ClearRole(const QString& role);

    // The choosers the buttons open (replaceable, e.g. by tests).
    std::function<QColor(const QColor& initial, QWidget* parent)> PickColor;
    std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)> PickFont;

    // Components (form definition).
    QListWidget* LstStyles = nullptr;
    QPushButton* BtnColor = nullptr;
    QPushButton* BtnTextColor = nullptr;
    QPushButton* BtnFont = nullptr;
    QPushButton* BtnClear = nullptr;
    QLabel* LbColor = nullptr;
    QLabel* LbTextColor = nullptr;
    QLabel* LbFont = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    TGridBandedTableView* GrvSample = nullptr;

private:
    void CreateForm();
    void FillSample();
    TStyle& StyleOf(const QString& role);
    void Changed();
    void ShowRole();

    TStyleSheet FSheet;
    TGridPalette FPalette;
    TMemTable FSampleData;
    std::unique_ptr<TDataSetModel> FModel;
    std::unique_ptr<TGridDataController> FController;
};
