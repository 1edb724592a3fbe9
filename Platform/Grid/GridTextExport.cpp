/*
 * Writes the rows of a grid's controller to a device as separated text. ExportGridText resolves
 * the shown columns to model columns once, then builds one line at a time, quoting values through
 * GridTextField and passing finished lines to TTextSink, which encodes and writes in blocks. A
 * single ok flag carries a failed write through the walk to the return value. The last block goes
 * out only with the closing Flush.
 */
#include "Platform/Grid/GridTextExport.h"

#include "Platform/Grid/GridDisplayText.h"

#include "Platform/Text/Encoding.h"

#include <vector>

QString GridTextField(const QString& value, const TGridTextExportOptions& options) {
    if (options.Quote.isNull())
        return value;
    // With a comma and a double quote set, a,b becomes "a,b" and a"b becomes "a""b"; a plain ab
    // passes unchanged unless QuoteAlways is on.
    const bool needs = options.QuoteAlways || value.contains(options.Separator) ||
                       value.contains(options.Quote) || value.contains(u'\r') || value.contains(u'\n');
    if (!needs)
        return value;
    QString doubled = value;
    doubled.replace(options.Quote, QString(2, options.Quote));
    return options.Quote + doubled + options.Quote;
}

namespace {

// Gathers text and hands it to the device in encoded blocks, so a million rows never sit in
// memory as one string.
class TTextSink {
public:
    TTextSink(QIODevice& device, const TEncoding& encoding) : FDevice(device), FEncoding(encoding) {}
    bool Write(const QString& text) {
        FPending += text;
        // The size is tested after a whole line was added, so a block can pass 65536 characters,
        // but no line is split between two Encode calls.
        return FPending.size() < BlockChars || Flush();
    }
    bool WriteBytes(const QByteArray& bytes) {
        // A short write counts as a failure too.
        return bytes.isEmpty() || FDevice.write(bytes) == bytes.size();
    }
    bool Flush() {
        if (FPending.isEmpty())
            return true;
        const QByteArray bytes = FEncoding.Encode(FPending);
        // Cleared before the write, so a block the device refuses is dropped, not tried again.
        FPending.clear();
        return WriteBytes(bytes);
    }

private:
    static constexpr qsizetype BlockChars = 1 << 16;
    QIODevice& FDevice;
    TEncoding FEncoding;
    QString FPending;
};

} // namespace

bool ExportGridText(const TGridColumnSet& columns, const TGridDataController& controller, QIODevice& device,
                    const TGridTextExportOptions& options) {
    const TEncoding encoding =
        options.CodePage == 0 ? TEncoding::ANSI() : TEncoding::GetEncoding(options.CodePage);
    const TDataSetModel* model = controller.Model();
    const std::vector<int> shown = columns.DisplayColumns();
    // Runs parallel to shown; a negative entry marks a column without a model field. An entry of 0
    // or more also implies that model is not null, which the cell code below relies on.
    std::vector<int> modelColumns;
    modelColumns.reserve(shown.size());
    for (int c : shown) {
        const QString& field = columns.Column(c).FieldName;
        modelColumns.push_back(model && !field.isEmpty() ? model->FieldIndex(field) : -1);
    }

    TTextSink sink(device, encoding);
    // Goes straight to the device past the pending text, so it must come before the first line.
    bool ok = sink.WriteBytes(encoding.Preamble());
    QString line;
    auto endLine = [&] {
        line += options.LineEnd;
        // Once false, ok stays false and keeps later lines from being written.
        ok = ok && sink.Write(line);
        line.clear();
    };
    if (options.HeaderLine) {
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i > 0)
                line += options.Separator;
            const TGridColumn& col = columns.Column(shown[i]);
            line += GridTextField(col.Caption.isEmpty() ? col.Name : col.Caption, options);
        }
        endLine();
    }
    // A group's caption names the column as the view does: its caption when a column shows the
    // field, else the field's display label.
    auto captionOf = [&](int modelColumn) {
        const TField* f = model ? model->FieldAt(modelColumn) : nullptr;
        if (!f)
            return QString();
        const int c = columns.IndexOfField(f->FieldName());
        return c >= 0 && !columns.Column(c).Caption.isEmpty() ? columns.Column(c).Caption : f->DisplayLabel();
    };
    const auto walk = options.ExpandGroups ? TGridDataController::TRowWalk::rwAllExpanded
                                           : TGridDataController::TRowWalk::rwDataOnly;
    controller.ForEachRow(walk, [&](const TGridRowInfo& row) {
        // The callback can't end the walk, so after a failure the remaining rows are just skipped.
        if (!ok)
            return;
        if (row.Kind == TGridRowKind::rkGroup) {
            line += GridTextField(QStringLiteral("%1: %2 (%3)")
                                      .arg(captionOf(row.GroupColumn), row.GroupText)
                                      .arg(row.DataRowCount),
                                  options);
            endLine();
            return;
        }
        for (size_t i = 0; i < modelColumns.size(); ++i) {
            if (i > 0)
                line += options.Separator;
            // An unbound column still gets its separator, which keeps later columns in line with
            // the header; with QuoteAlways it also gets an empty quoted value.
            if (modelColumns[i] >= 0)
                line += GridTextField(GridCellDisplayText(columns.Column(shown[i]),
                                                          [&](int role) {
                                                              return model->data(
                                                                  model->index(row.ModelRow, modelColumns[i]),
                                                                  role);
                                                          }),
                                      options);
            else if (options.QuoteAlways)
                line += GridTextField(QString(), options);
        }
        endLine();
    });
    return ok && sink.Flush();
}
