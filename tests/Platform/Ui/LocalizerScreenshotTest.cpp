// A dialog with the standard buttons and a text field's context menu under the Japanese texts,
// rendered to <build>/screenshots/ for people to look at.
#include "Platform/Ui/Localizer.h"
#include "tests/support/Screenshot.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Both pictures come from one dialog: the text field's menu is taken from the edit inside it, so
// the dialog has to stay alive until the second picture is saved.
TEST(LocalizerScreenshot, StandardButtonsAndTextMenu) {
    TLocalizer localizer;
    // Switched on before any widget exists, so that the standard buttons take Japanese captions as
    // they are built.
    localizer.SetActive(true);

    QDialog dialog;
    dialog.setWindowTitle("標準ボタン");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("接続設定を保存しますか？ 日本語の標準ボタンを表示します。"));
    auto* edit = new QLineEdit("SELECT * FROM 社員");
    layout->addWidget(edit);
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                           QDialogButtonBox::Apply | QDialogButtonBox::Help));
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No |
                                           QDialogButtonBox::Save | QDialogButtonBox::Discard |
                                           QDialogButtonBox::Close));
    const QString dialogPath = SaveScreenshot(&dialog, "StandardButtons");
    // Loading the file back shows only that a readable picture was written; its look is left to
    // the viewer.
    EXPECT_FALSE(QImage(dialogPath).isNull());

    // With text selected, Cut, Copy and Delete are enabled and drawn as usable entries.
    edit->selectAll();
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    const QString menuPath = SaveScreenshot(menu.get(), "TextFieldMenu");
    EXPECT_FALSE(QImage(menuPath).isNull());
}

} // namespace
