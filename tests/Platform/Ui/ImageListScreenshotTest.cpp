// A sheet of every picture of the program's image lists with its index and meaning, rendered to
// <build>/screenshots/ImageLists.png for people to look at.
#include "Platform/Ui/ProgramImages.h"
#include "tests/support/Screenshot.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Lays out one block for each image list: a title across eight columns, then the entries four to a
// row, each as a picture cell followed by a text cell. The row counter is taken by reference, so a
// second call carries on below the first instead of drawing over it.
void addSheet(QGridLayout* grid, int& row, const TProgramImageLists& lists, const QString& background) {
    const TImageTable& table = ProgramImageTable();
    for (const TImageListInfo& info : table.Lists) {
        auto* title = new QLabel(
            QStringLiteral("<b>%1</b> (%2 px) %3").arg(info.Name).arg(info.Size).arg(info.Purpose));
        grid->addWidget(title, row++, 0, 1, 8);
        int col = 0;
        for (const TImageEntry& e : table.EntriesOf(info.Name)) {
            auto* picture = new QLabel;
            // The names and indexes come from the shared table and the pixels from the lists
            // passed in, so two calls with different lists show the same entries in the same order
            // and can be compared.
            picture->setPixmap(QPixmap::fromImage(lists.ByName(info.Name)->Image(e.Index)));
            picture->setStyleSheet(QStringLiteral("background:%1").arg(background));
            // Four pixels more than the image, with centring, leave a two pixel rim of background
            // on each side: a 16 px image sits in a 20 px cell.
            picture->setFixedSize(info.Size + 4, info.Size + 4);
            picture->setAlignment(Qt::AlignCenter);
            grid->addWidget(picture, row, col * 2);
            grid->addWidget(new QLabel(QStringLiteral("%1 %2").arg(e.Index).arg(e.Meaning)), row,
                            col * 2 + 1);
            if (++col == 4) {
                col = 0;
                ++row;
            }
        }
        // Six entries end with col at 2, so the half-filled row still has to be closed or the next
        // title would land in it. Eight entries end with col at 0 and the row has already been
        // advanced.
        if (col)
            ++row;
    }
}

TEST(ImageListScreenshot, SheetOfEveryListIsWritten) {
    TProgramImageLists light;
    TProgramImageLists dark(nullptr, QColor(0xEE, 0xEE, 0xEE));
    QWidget sheet;
    sheet.setWindowTitle(QStringLiteral("画像リスト"));
    auto* grid = new QGridLayout(&sheet);
    int row = 0;
    addSheet(grid, row, light, QStringLiteral("#FFFFFF"));
    grid->addWidget(new QLabel(QStringLiteral("<b>暗いスキン用 (text colour #EEEEEE)</b>")), row++, 0, 1, 8);
    addSheet(grid, row, dark, QStringLiteral("#2B2B2B"));
    const QString path = SaveScreenshot(&sheet, QStringLiteral("ImageLists"));
    // Reading the file back proves that it exists and decodes, as QImage is null otherwise.
    const QImage written(path);
    ASSERT_FALSE(written.isNull()) << path.toStdString();
    // The saved picture is measured in device pixels and the widget in logical ones, so at a ratio
    // of 2 a sheet 800 wide must give an image 1600 wide.
    EXPECT_EQ(written.size(), sheet.size() * sheet.devicePixelRatio());
}

} // namespace

#include "Platform/Ui/ActionList.h"

#include <QToolBar>
#include <QToolButton>

namespace {

// Commands on a tool bar as the windows show them: enabled, disabled (greyed) and checked.
TEST(ImageListScreenshot, CommandsOnAToolBar) {
    // Locals are destroyed in reverse order, so the images outlive both the action list and the
    // tool bar that show them.
    TProgramImageLists images;
    QToolBar bar;
    bar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TActionList list(&bar);
    list.SetImages(images.ImLAll);
    const struct {
        const char* Name;
        const char* Caption;
        int Image;
        bool Enabled;
        bool Checked;
    } commands[] = {
        {"ActConnect", "接続", 0, true, false},        {"ActTrans", "トランザクション", 20, false, false},
        {"ActJapanese", "論理名表示", 37, true, true}, {"ActExecute", "コマンド実行", 149, true, false},
        {"ActCancel", "キャンセル", 17, false, false},
    };
    for (const auto& c : commands) {
        TAction* a = list.Add(c.Name);
        a->SetCaption(c.Caption);
        a->SetImageIndex(c.Image);
        a->SetEnabled(c.Enabled);
        a->SetChecked(c.Checked);
        bar.addAction(a->Action());
    }
    // A tool bar on its own shrinks to its first items; give it room for all of them.
    int width = 0;
    // Each button's own size hint is summed, because the captions differ in length and sit beside
    // the icons.
    for (QAction* a : bar.actions())
        width += bar.widgetForAction(a)->sizeHint().width() + bar.layout()->spacing();
    bar.resize(width + 2 * bar.layout()->contentsMargins().left() + 20, bar.sizeHint().height());
    const QString path = SaveScreenshot(&bar, "CommandsToolBar");
    EXPECT_FALSE(QImage(path).isNull());
    // The cast gives null if the bar made some other widget for the action, and the assertion then
    // stops the test before the pointer is used. The last check shows that the disabled state set
    // on the command reached its button.
    auto* cancel = qobject_cast<QToolButton*>(bar.widgetForAction(list.Find("ActCancel")->Action()));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
}

} // namespace
