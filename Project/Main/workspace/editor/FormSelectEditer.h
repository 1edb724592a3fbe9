#pragma once
// TFormSelectEditer: the dialog "エディタ選択" that chooses how a BLOB column of a result grid is
// viewed (text, rich text, image or GUID), tried on the focused record before it is applied.
//
// Contract:
// - On show: viewers cleared, BolbType none, the empty item chosen, no page shown, status cleared.
// - TargetTableView (not owned; released when destroyed): a banded table view or a card view.
//   Caption "エディタ選択 : " and the caption of the view's focused column. On a table view the
//   value is the focused row's and the navigator moves the view's focused row; on a card view
//   (the record view) the value is the focused line's field on the dataset's current record and
//   the navigator moves the dataset's record.
// - Choosing a kind shows its page, resets BolbType to none and clears viewers and status.
//   "テスト" and "適用" are enabled when a kind is chosen; "適用" sets BolbType and closes with OK;
//   "Cancel" closes with Cancel and leaves BolbType none.
// - "テスト" reads the focused record's value of the focused column: GUID shows exactly 16 bytes
//   as a GUID ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", the first three groups little-endian)
//   and anything else as nothing; text shows the value as text; rich text shows the bytes as
//   HTML when they are HTML, else as plain text (an RTF viewer is not available here); image
//   loads the picture and names its kind in status panel 1 ("GIF", "Png", "JPEG", "Bitmap").
//   Text, rich text and image put the byte size in status panel 0 ("1,234 バイト"). An error
//   clears the viewers and shows "表示できません。" (error, OK).
// - A navigator move re-runs the test when a kind was tested.
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Ui/ActionList.h"
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class TDataSet;
class TField;

class TFormSelectEditer : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelectEditer(QWidget* AOwner = nullptr);
    ~TFormSelectEditer() override;

    // A TGridBandedTableView or a TGridCardView; any other widget counts as none.
    QWidget* TargetTableView() const { return FTargetTableView; }
    void SetTargetTableView(QWidget* value);
    TBolbType BolbType() const { return FBolbType; }

    // The kind the combo names (none for the empty item).
    TBolbType ChosenType() const;
    void Test();
    void Navigate(int step); // -2 first, -1 prior, 1 next, 2 last

    // The graphic kind of picture bytes ("GIF", "Png", ...), empty when unknown.
    static QString GraphicKindName(const QByteArray& bytes);
    static QString GuidText(const QByteArray& bytes);

    QComboBox* CmbType = nullptr;
    QStackedWidget* Pages = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QTextBrowser* RichView = nullptr;
    QLabel* ImageView = nullptr;
    QPlainTextEdit* GuidMemo = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QPushButton* BtnTest = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* ActTest = nullptr;
    TAction* ActOK = nullptr;
    int TestImage() const { return FTestImage; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ClearViewers();
    QVariant FocusedValue() const;
    // A card view target's focused line's field and its dataset; nullptr when the target is no
    // card view or its focused line has no field.
    TField* CardField(TDataSet** dataSet = nullptr) const;

    QPointer<QWidget> FTargetTableView;
    TBolbType FBolbType = TBolbType::btMemo;
    int FTestImage = 0;
    bool FTested = false;
};
