/*
 * Shows a modal Qt file dialog set up from the options and hands back the chosen files and,
 * through an optional list in the dialog, the text encoding. Both results are written only after
 * the dialog is accepted, so a cancel leaves the caller's values as they were.
 */
#include "Project/Main/foundation/ui/EncodingFileDialog.h"

#include "Project/Main/foundation/EncodingList.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

bool RunEncodingFileDialog(QWidget* parent, const TEncodingFileDialogOptions& options, QStringList& files,
                           TEncoding& encoding) {
    QFileDialog dialog(parent);
    // Qt's own dialog has a widget layout that the encoding row can be added to below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(options.Filter);
    QString suffix = options.DefaultSuffix;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.setAcceptMode(options.Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Multiple counts only for opening: a save takes AnyFile whatever Multiple says, since its
    // target need not exist yet.
    dialog.setFileMode(!options.Open      ? QFileDialog::AnyFile
                       : options.Multiple ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    if (!options.Open && !files.isEmpty() && !files.front().isEmpty())
        dialog.selectFile(files.front());
    TEncodingItems items;
    QComboBox* combo = nullptr;
    if (options.WithEncoding) {
        FillEncodingList(items, options.Open);
        combo = new QComboBox(&dialog);
        // Row 0 stays chosen when opening, or when no row matches; the loop runs on after a match,
        // so the last matching row wins.
        int selected = 0;
        for (int i = 0; i < items.size(); ++i) {
            combo->addItem(items[i].Text);
            // A file read without its mark still preselects its encoding's row.
            if (!options.Open &&
                (items[i].Encoding == encoding || items[i].Encoding.WithoutPreamble() == encoding))
                selected = i;
        }
        combo->setCurrentIndex(selected);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            // rowCount() is the first free row, so the list lands below the dialog's own rows.
            const int row = grid->rowCount();
            grid->addWidget(new QLabel(QStringLiteral("文字コード:")), row, 0);
            grid->addWidget(combo, row, 1);
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    if (combo)
        encoding = items.value(combo->currentIndex()).Encoding;
    return true;
}
