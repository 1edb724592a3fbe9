#pragma once
// The program's file dialog for text files: the platform's dialog (not the desktop's, so the
// encoding list can sit in it) with the program's encoding list below the file name.
//
// Contract:
// - Open lists "自動判定" first (a null encoding: detect it), save does not; on save the row of
//   the given encoding is preselected, also when the file was read without its byte-order mark.
// - Without WithEncoding the list is left out and encoding is not touched.
// - Answers false when the user cancels or chooses nothing; else files holds the chosen files
//   (one for save) and encoding the chosen row's encoding.
#include "Platform/Text/Encoding.h"

#include <QString>
#include <QStringList>

class QWidget;

struct TEncodingFileDialogOptions {
    bool Open = true;
    bool Multiple = false; // open only: several files at once
    QString Filter;        // in the dialog's own form ("Name (*.x *.y);;…")
    QString DefaultSuffix; // without the dot
    bool WithEncoding = true;
};

bool RunEncodingFileDialog(QWidget* parent, const TEncodingFileDialogOptions& options, QStringList& files,
                           TEncoding& encoding);
