// A memory table of a million rows and eight columns in a banded view, offscreen: the time to the
// first paint, one viewport painted after scrolling to the middle and to the end, a sort by a text
// column in loaded mode and in grid mode (the dataset's own index order) beside the dataset's sort
// alone, the find filter over all rows, and the memory the model and view add beyond the dataset.
// Then, in a child process so its memory is its own, the same rows in a QTableView over a
// QStandardItemModel for the ratio.
//
// GridBench [rows]        (default 1000000)
// GridBench --qt rows     the QTableView side alone (what the parent runs)
#include "Platform/Data/MemTable.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Platform/Grid/GridDataController.h"
#include "bench/support/BenchData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void Fill(TMemTable& t, int rows) {
    t.FieldDefs().Add("ID", TFieldType::ftInteger);
    t.FieldDefs().Add("CODE", TFieldType::ftInteger);
    t.FieldDefs().Add("PRICE", TFieldType::ftFloat);
    t.FieldDefs().Add("NAME", TFieldType::ftWideString, 20);
    t.FieldDefs().Add("NOTE", TFieldType::ftWideString, 40);
    t.FieldDefs().Add("STAMP", TFieldType::ftDateTime);
    t.FieldDefs().Add("QTY", TFieldType::ftInteger);
    t.FieldDefs().Add("KIND", TFieldType::ftWideString, 8);
    t.CreateDataSet();
    Gen g;
    std::string a, b, k;
    TRowAppender app = t.BeginAppend(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        app.SetInt32(0, i);
        app.SetInt32(1, int32_t(g.Next() % 1000));
        app.SetFloat(2, double(g.Next() % 1000000) / 100.0);
        g.Text(a, 20);
        app.SetUtf8(3, a.data(), a.size());
        g.Text(b, 40);
        app.SetUtf8(4, b.data(), b.size());
        app.SetDateTime(5, 40000.0 + double(g.Next() % 5000000) / 1000.0);
        if (g.Next() % 10 != 0)
            app.SetInt32(6, int32_t(g.Next() % 100000));
        g.Text(k, 3);
        app.SetUtf8(7, k.data(), k.size());
        app.Post();
    }
    app.Finish();
}

// Paints the viewport into an image, as the window system would ask for it.
double PaintOnce(QWidget* viewport, QImage& image) {
    QElapsedTimer t;
    t.start();
    viewport->render(&image);
    return Ms(t);
}

// GRIDBENCH_PAINTS repeats the paints (for a profiler); 9 unless set.
double MedianPaint(QWidget* viewport, QImage& image) {
    const int times = std::max(1, qEnvironmentVariableIntValue("GRIDBENCH_PAINTS") ?: 9);
    std::vector<double> v;
    for (int i = 0; i < times; ++i)
        v.push_back(PaintOnce(viewport, image));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int QtSide(int rows) {
    TMemTable t;
    Fill(t, rows);
    const long before = StatusKb("VmRSS:");
    QElapsedTimer total;
    total.start();
    auto* model = new QStandardItemModel(rows, t.FieldCount());
    for (int r = 0; r < rows; ++r) {
        const TRowId id = t.RowIdAt(r);
        for (int c = 0; c < t.FieldCount(); ++c)
            model->setItem(r, c, new QStandardItem(t.Fields().Field(c)->DisplayTextAt(id)));
    }
    const double load = Ms(total);
    QTableView view;
    view.resize(1000, 700);
    view.setModel(model);
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer first;
    first.start();
    PaintOnce(view.viewport(), image);
    const double firstPaint = Ms(first);
    view.verticalScrollBar()->setValue(rows / 2);
    const double middle = MedianPaint(view.viewport(), image);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const double end = MedianPaint(view.viewport(), image);
    QElapsedTimer sort;
    sort.start();
    model->sort(3);
    const double sortMs = Ms(sort);
    const long after = StatusKb("VmRSS:");
    std::printf("QT load_ms=%.1f first_paint_ms=%.2f middle_paint_ms=%.3f end_paint_ms=%.3f sort_ms=%.1f "
                "added_mb=%.1f\n",
                load, firstPaint, middle, end, sortMs, double(after - before) / 1024.0);
    std::fflush(stdout);
    // The process ends here; freeing millions of items would only add to the run's time.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--qt") == 0)
        return QtSide(std::atoi(argv[2]));
    const int rows = argc >= 2 ? std::atoi(argv[1]) : 1000000;

    QElapsedTimer t;
    t.start();
    TMemTable table;
    Fill(table, rows);
    std::printf("rows: %d, columns: %d, fill %.0f ms\n", rows, table.FieldCount(), Ms(t));
    const double datasetMb = double(table.MemoryBytes()) / (1024.0 * 1024.0);
    {
        // Fonts and glyph caches are the application's, not the view's: warmed up before the count.
        TGridBandedTableView warm;
        warm.resize(1000, 700);
        warm.Columns().Band(0).Caption = QStringLiteral("デー タ日本語あいうえお漢字表 ABCxyz 0123456789");
        warm.show();
        QImage scratch(warm.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        warm.viewport()->render(&scratch);
    }
    const long rssBefore = StatusKb("VmRSS:");

    TDataSetModel model;
    TGridDataController controller(&model);
    TGridBandedTableView view;
    view.resize(1000, 700);
    TGridViewOptions options = view.Options();
    options.Footer = true;
    view.SetOptions(options);
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);

    t.restart();
    model.SetDataSet(&table);
    view.SetController(&controller);
    view.CreateColumnsForFields();
    view.Columns().Column(1).FooterSummary.Kind = TGridSummaryKind::skNone;
    PaintOnce(view.viewport(), image);
    const double firstPaint = Ms(t);
    const int visibleRows = view.VisibleRowCount();

    view.verticalScrollBar()->setValue(rows / 2);
    const double middle = MedianPaint(view.viewport(), image);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const double end = MedianPaint(view.viewport(), image);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    const double endRight = MedianPaint(view.viewport(), image);
    const long rssGridMode = StatusKb("VmRSS:");

    // Grid mode: the owner orders the dataset when the view asks; the model resets.
    QObject::connect(&controller, &TGridDataController::SortingRequested,
                     [&](const std::vector<TGridSortKey>& keys) {
                         QStringList names;
                         for (const TGridSortKey& k : keys)
                             names << model.FieldAt(k.Column)->FieldName() +
                                          (k.Descending ? QStringLiteral(" DESC") : QString());
                         table.SetIndexFieldNames(names.join(QLatin1Char(';')));
                     });
    t.restart();
    view.CycleSort(view.Columns().IndexOfField(QStringLiteral("NAME")), false);
    PaintOnce(view.viewport(), image);
    const double gridSort = Ms(t);
    view.Columns().ClearSorting();
    table.SetIndexFieldNames(QString());

    // The dataset layer's own sort, for the ratio.
    TMemTable clone;
    clone.CloneCursor(table, true);
    t.restart();
    clone.SetIndexFieldNames(QStringLiteral("NAME"));
    const double datasetSort = Ms(t);

    // Loaded mode: the controller sorts over its own index of the model's rows.
    controller.SetGridMode(false);
    PaintOnce(view.viewport(), image);
    t.restart();
    view.CycleSort(view.Columns().IndexOfField(QStringLiteral("NAME")), false);
    controller.RowCount();
    PaintOnce(view.viewport(), image);
    const double loadedSort = Ms(t);

    t.restart();
    controller.SetFind(QStringLiteral("ABC"), true);
    const int found = controller.RowCount();
    PaintOnce(view.viewport(), image);
    const double find = Ms(t);
    controller.SetFind(QString(), true);
    controller.RowCount();
    view.verticalScrollBar()->setValue(rows / 2);
    const double loadedMiddle = MedianPaint(view.viewport(), image);
    const long rssLoaded = StatusKb("VmRSS:");

    std::printf("dataset memory: %.1f MB\n", datasetMb);
    std::printf("banded view (%d rows on screen):\n", visibleRows);
    std::printf("  first paint (bind, columns, paint)  %8.2f ms\n", firstPaint);
    std::printf("  viewport paint, middle               %8.3f ms\n", middle);
    std::printf("  viewport paint, end                  %8.3f ms\n", end);
    std::printf("  viewport paint, end, scrolled right  %8.3f ms\n", endRight);
    std::printf("  viewport paint, loaded mode, middle  %8.3f ms\n", loadedMiddle);
    std::printf("  sort by text, grid mode              %8.1f ms\n", gridSort);
    std::printf("  sort by text, dataset layer alone    %8.1f ms\n", datasetSort);
    std::printf("  sort by text, loaded mode            %8.1f ms  (%.2fx the dataset's)\n", loadedSort,
                loadedSort / std::max(datasetSort, 0.001));
    std::printf("  find filter \"ABC\" over all rows      %8.1f ms  (%d rows match)\n", find, found);
    std::printf("  memory added, grid mode              %8.1f MB  (%.1f%% of the dataset)\n",
                double(rssGridMode - rssBefore) / 1024.0,
                100.0 * double(rssGridMode - rssBefore) / 1024.0 / datasetMb);
    std::printf("  memory added, loaded mode, sorted    %8.1f MB  (%.1f%% of the dataset)\n",
                double(rssLoaded - rssBefore) / 1024.0,
                100.0 * double(rssLoaded - rssBefore) / 1024.0 / datasetMb);
    std::fflush(stdout);

    QProcess qt;
    qt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    qt.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qt"), QString::number(rows)});
    qt.waitForFinished(-1);
    const QByteArray out = qt.readAllStandardOutput();
    std::printf("QTableView over QStandardItemModel:\n");
    for (const QByteArray& item : out.trimmed().split(' '))
        if (item.contains('='))
            std::printf("  %-36s %s\n", item.left(item.indexOf('=')).constData(),
                        item.mid(item.indexOf('=') + 1).constData());
    std::printf("(QT %s)\n", qVersion());
    return 0;
}
