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

void addSheet(QGridLayout* grid, int& row, const TProgramImageLists& lists, const QString& background) {
    const TImageTable& table = ProgramImageTable();
    for (const TImageListInfo& info : table.Lists) {
        auto* title = new QLabel(
            QStringLiteral("<b>%1</b> (%2 px) %3").arg(info.Name).arg(info.Size).arg(info.Purpose));
        grid->addWidget(title, row++, 0, 1, 8);
        int col = 0;
        for (const TImageEntry& e : table.EntriesOf(info.Name)) {
            auto* picture = new QLabel;
            picture->setPixmap(QPixmap::fromImage(lists.ByName(info.Name)->Image(e.Index)));
            picture->setStyleSheet(QStringLiteral("background:%1").arg(background));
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
    const QImage written(path);
    ASSERT_FALSE(written.isNull()) << path.toStdString();
    EXPECT_EQ(written.size(), sheet.size() * sheet.devicePixelRatio());
}

} // namespace
