// Hostile and oversized inputs, generated at three sizes (n, 2n, 4n) and fed to the readers
// through their public entry points: the filter memo, help files, workbooks and the file engine,
// schema caches, the formatter, the script splitter, connection strings and data packets. Each
// run goes in a child process of its own, so its peak memory (the child's maximum resident set,
// the generated input included) is its own; the time is that of the reader alone. A column gives
// the time's growth over the size before: about 2 for linear work, 4 for quadratic.
//
// Usage: HostileBench [shape ...]   (no shape: all of them; "list" names them)
//   SCALE=k multiplies every base size by k.
#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Ado/FileEngine/FileEngine.h"
#include "Platform/Data/DataPacket.h"
#include "Platform/Data/MemTable.h"
#include "Platform/Data/RowStore.h"
#include "Platform/Ui/HelpViewer.h"
#include "Platform/Uni/UniSql.h"
#include "Platform/Workbook/Workbook.h"
#include "Project/Main/data-access/SchemaCache.h"
#include "Project/Main/foundation/StreamBackup.h"
#include "Project/Main/workspace/SqlSlice.h"
#include "fuzz/SchemaCache/OfflineConnectionMod.h"
#include "tests/Platform/Ui/ChmWriter.h"
#include "tests/support/NullRowsPacket.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <minizip/zip.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The directory is made on the first call and kept in a static. Shapes write their inputs only
// after the fork, so each child process makes a directory of its own.
QString Work() {
    static QTemporaryDir dir;
    return dir.path();
}

// Reserves the whole length first, so the appends don't reallocate and making the input stays
// linear. Zero times gives an empty array.
QByteArray Repeat(const QByteArray& piece, qint64 times) {
    QByteArray out;
    out.reserve(qsizetype(piece.size() * times));
    for (qint64 i = 0; i < times; ++i)
        out += piece;
    return out;
}

QString RepeatText(const QString& piece, qint64 times) {
    QString out;
    out.reserve(qsizetype(piece.size() * times));
    for (qint64 i = 0; i < times; ++i)
        out += piece;
    return out;
}

// ---- workbooks ----

QByteArray ZipFile(const std::vector<std::pair<QByteArray, QByteArray>>& parts) {
    // minizip writes to a named file here, so the archive goes through a file on disk and is read
    // back as bytes. The process id keeps the name apart from other processes' files.
    const QString path = QDir(Work()).filePath(QStringLiteral("zip-%1.zip").arg(getpid()));
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : parts) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_BEST_SPEED, 1);
        // Each part goes out in one call with a 32-bit length, so a part has to stay below 4 GB.
        zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray out = f.readAll();
    // QFile::remove closes the file before deleting it, and the bytes are already in out.
    f.remove();
    return out;
}

const char* const kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook of `sheets` sheets of the same data, with shared strings and styles as given.
QByteArray Xlsx(int sheets, const QByteArray& sheetData, const QByteArray& sst = {},
                const QByteArray& styles = {}) {
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The shared strings and styles relationships are listed even when both are empty, and their
    // parts are written below in every case, so no target dangles. The ids rS and rT can't collide
    // with the sheets' r1, r2 and so on.
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rS\" Type=\"" +
                      rel + "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rT\" Type=\"" +
                      rel + "styles\" Target=\"styles.xml\"/>";
    QByteArray list;
    std::vector<std::pair<QByteArray, QByteArray>> parts;
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        rels += "<Relationship Id=\"r" + n + "\" Type=\"" + rel + "worksheet\" Target=\"worksheets/s" + n +
                ".xml\"/>";
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"r" + n + "\"/>";
        // sheetData goes in unescaped between the sheetData tags, so a caller can close the
        // element early and add markup after it, as the merges shape does.
        parts.push_back({"xl/worksheets/s" + n + ".xml", QByteArray("<worksheet ") + kNs + "><sheetData>" +
                                                             sheetData + "</sheetData></worksheet>"});
    }
    parts.push_back(
        {"xl/workbook.xml", QByteArray("<workbook ") + kNs + "><sheets>" + list + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    parts.push_back({"xl/sharedStrings.xml", QByteArray("<sst ") + kNs + ">" + sst + "</sst>"});
    parts.push_back({"xl/styles.xml", QByteArray("<styleSheet ") + kNs + ">" + styles + "</styleSheet>"});
    return ZipFile(parts);
}

// The local QFile is closed when the function returns, so the bytes are flushed by the time the
// caller opens the path.
QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(Work()).filePath(QStringLiteral("%1-%2").arg(getpid()).arg(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// A refusal with EWorkbookError counts as a normal end of the run, since rejecting hostile input
// is a valid answer. Another exception type is caught nowhere above, ends the child and shows as a
// failed row.
void LoadBook(const QByteArray& xlsx) {
    TWorkbook book;
    try {
        book.LoadFromFile(WriteFile(QStringLiteral("book.xlsx"), xlsx));
    } catch (const EWorkbookError&) {
    }
}

// ---- help files ----

// A help file whose n listing chunks are chained, the last pointing back to the first.
QByteArray LoopingHelpFile(int n) {
    // Takes a valid image and replaces the one 4096-byte chunk at chunk0 with n copies of it. What
    // followed that chunk moves back by (n - 1) * 4096 bytes, so the lengths and offsets that
    // depend on it are patched afterwards.
    const QByteArray sample = ChmImage(SampleHelpObjects());
    constexpr qsizetype chunk0 = 0x78 + 0x54, chunkLen = 0x1000;
    const QByteArray listing = sample.mid(chunk0, chunkLen);
    // Copy i gets (i + 1) % n as its link: with n = 3 the links are 1, 2 and 0. A reader that
    // follows them without counting would never reach an end.
    QByteArray all;
    for (int i = 0; i < n; ++i)
        all += Patched(listing, 0x10, quint32((i + 1) % n), 4);
    QByteArray out = sample.left(chunk0) + all + sample.mid(chunk0 + chunkLen);
    // These fields have to agree with the grown file, or a reader could reject it before it walks
    // the chain. With n = 500 the directory length is 84 + 500 * 4096 = 2048084, and the data
    // after the chunks starts at 204 + 2048000 = 2048204. The total size comes next, then the
    // chunk count.
    out = Patched(out, ChmDirectoryLengthAt, 0x54 + quint64(n) * chunkLen, 8);
    out = Patched(out, 0x58, quint64(chunk0 + n * chunkLen), 8);
    out = Patched(out, 0x68, quint64(out.size()), 8);
    return Patched(out, 0x78 + 0x28, quint32(n), 4);
}

// ---- schema caches ----

// ---- the shapes ----

struct TShape {
    // Name is what the command line is matched against, Item is only printed, and Base is the
    // smallest size before SCALE is applied.
    const char* Name;
    const char* Item;
    int Base;
    // Makes the input of size n and answers the run over it.
    std::function<std::function<void()>(int n)> Make;
};

// The makers that use filter, slice or split capture them by copy, because the returned functions
// outlive these locals. Making has two stages: calling Make(n) builds the input, and calling its
// answer is the timed run. Work moved from one stage to the other changes what the seconds mean.
std::vector<TShape> Shapes() {
    // The text grows in most filter shapes while the table stays at three rows; filter-date does
    // the reverse, with a fixed text and n rows. The table is filled inside the returned function,
    // so filling it is part of the measured time.
    auto filter = [](QString text, int rows = 3) -> std::function<void()> {
        return [text, rows] {
            TMemTable t;
            t.FieldDefs().Add("ID", TFieldType::ftInteger);
            t.FieldDefs().Add("D", TFieldType::ftDateTime);
            t.CreateDataSet();
            TRowAppender a = t.BeginAppend();
            for (int i = 0; i < rows; ++i) {
                a.SetValue(0, i);
                a.SetValue(1, 45000.5 + i);
                a.Post();
            }
            a.Finish();
            t.SetFilter(text);
            // A filter refused with an exception while it is switched on or walked ends the run
            // normally. SetFilter stands outside the try, so an exception from it would fail the
            // child.
            try {
                t.SetFiltered(true);
                // The empty loop visits every row the filter lets through, so the run covers the
                // walk as well as switching the filter on.
                for (t.First(); !t.Eof(); t.Next()) {
                }
            } catch (const Exception&) {
            }
        };
    };
    auto slice = [](QString text) -> std::function<void()> {
        return [text] {
            QString out;
            SQLSlice(text, out);
        };
    };
    // The statements are thrown away; only the time and memory of splitting count.
    auto split = [](QString text, TUniSqlDialect d) -> std::function<void()> {
        return [text, d] { (void)SplitUniScript(text, d); };
    };
    return {
        {"filter-parens", "1", 2000,
         [=](int n) { return filter(RepeatText("(", n) + "ID = 1" + RepeatText(")", n)); }},
        {"filter-or", "1", 20000,
         [=](int n) {
             // The first term is written here and the loop starts at 1, so there are n terms
             // joined by n - 1 ORs. With n = 3 the text is ID = 0 OR ID = 1 OR ID = 2.
             QString t = "ID = 0";
             for (int i = 1; i < n; ++i)
                 t += QStringLiteral(" OR ID = %1").arg(i);
             return filter(t);
         }},
        {"filter-not", "1", 20000, [=](int n) { return filter(RepeatText("NOT ", n) + "ID = 1"); }},
        {"help-loop", "2", 500,
         [](int n) -> std::function<void()> {
             // The file is built and written before the timed function is returned, so only Open
             // is measured.
             const QString path = WriteFile(QStringLiteral("loop.chm"), LoopingHelpFile(n));
             return [path] {
                 TChmFile f;
                 (void)f.Open(path);
             };
         }},
        {"filter-date", "3", 50000,
         [=](int n) { return filter(QStringLiteral("D > 1111111111111111111114"), n); }},
        {"workbook-cells", "4", 200000,
         [](int n) -> std::function<void()> {
             // Rows hold 100 cells each, so n = 200000 gives 2000 rows. Neither rows nor cells
             // carry a reference, which leaves their places to be counted from their order.
             const QByteArray x =
                 Xlsx(1, Repeat("<row>" + Repeat("<c><v>1</v></c>", 100) + "</row>", n / 100));
             return [x] { LoadBook(x); };
         }},
        {"workbook-strings", "4", 200000,
         [](int n) -> std::function<void()> {
             // The sheet has no rows, so the n shared strings are the only thing that grows and no
             // cell refers to them.
             const QByteArray x = Xlsx(1, {}, Repeat("<si><t>x</t></si>", n));
             return [x] { LoadBook(x); };
         }},
        {"schema-cache-rows", "5", 500000,
         [](int n) -> std::function<void()> {
             // This module only lends its table definition, from which a packet of n rows is made.
             // The run reads into a module of its own.
             auto shapeOf = std::make_shared<TOfflineConnectionMod>();
             TStreamBackup out;
             out.SetValue(QStringLiteral("FILE_VERSION"), QStringLiteral("3.00"));
             out.AddStream(QStringLiteral("TableSchemaClt"),
                           NullRowsPacket(shapeOf->TableSchemaClt(), uint64_t(n)));
             QByteArray image;
             {
                 // The buffer's scope ends before image is captured, so the container is complete
                 // and closed by then.
                 QBuffer b(&image);
                 b.open(QIODevice::WriteOnly);
                 out.SaveToStream(b);
             }
             return [image] {
                 TStreamBackup in;
                 try {
                     in.LoadFromBytes(image);
                 } catch (const Exception&) {
                     // A refused container leaves no entries to read, so the run ends here as a
                     // normal one. An exception from ReadSchemaEntries below is not caught and
                     // would fail the child.
                     return;
                 }
                 TOfflineConnectionMod mod;
                 ReadSchemaEntries(mod, in, true);
             };
         }},
        {"formatter-case", "6", 1000,
         [=](int n) {
             // The depth grows with n. For n = 2 the text is SELECT CASE WHEN a = 1 THEN CASE WHEN
             // a = 1 THEN 1 END END.
             return slice("SELECT " + RepeatText("CASE WHEN a = 1 THEN ", n) + "1" + RepeatText(" END", n));
         }},
        {"formatter-subselect", "6", 1000,
         [=](int n) { return slice(RepeatText("SELECT * FROM (", n) + "SELECT 1" + RepeatText(") t", n)); }},
        {"splitter-trigger", "7", 10000,
         [=](int n) {
             // The n inner semicolons belong to the trigger's body, so the whole text is one
             // statement and the splitter has to get past each of them before the last.
             return split("CREATE TRIGGER t AFTER INSERT ON x BEGIN " +
                              RepeatText("UPDATE x SET a = 1; ", n) + "END;",
                          TUniSqlDialect::sdSQLite);
         }},
        {"splitter-blanks", "7", 100000,
         [=](int n) { return split(RepeatText(" ", n) + "SELECT 1;", TUniSqlDialect::sdSQLite); }},
        {"splitter-delimiter", "7", 20000,
         [=](int n) {
             // DELIMITER makes // the terminator, so the rest is n short statements, where the
             // trigger shape has one long one.
             return split("DELIMITER //\n" + RepeatText("SELECT 1//\n", n), TUniSqlDialect::sdMySQL);
         }},
        {"splitter-set-term", "7", 20000,
         [=](int n) {
             // The same idea in Firebird's form: after SET TERM each statement ends at ^ instead
             // of a semicolon.
             return split("SET TERM ^ ;\n" + RepeatText("SELECT 1 FROM RDB$DATABASE^\n", n),
                          TUniSqlDialect::sdFirebird);
         }},
        {"formatter-brackets", "8", 20000, [=](int n) { return slice(RepeatText("[", n)); }},
        {"workbook-formats", "8", 20000,
         [](int n) -> std::function<void()> {
             // Each format code ends in its own quoted number, so no two are equal and none can be
             // folded together. For i = 9 the code is 0. followed by 1 + 9 % 7 = 3 zeros and then
             // "9". One xf refers to each format.
             QByteArray fmts, xfs;
             for (int i = 0; i < n; ++i) {
                 fmts += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\"0." +
                         Repeat("0", 1 + i % 7) + "&quot;" + QByteArray::number(i) + "&quot;\"/>";
                 xfs += "<xf numFmtId=\"" + QByteArray::number(164 + i) + "\"/>";
             }
             // Style indexes count from zero, so s="1" picks the second xf, which has format id
             // 165. A single cell is enough, as the style tables are what grows.
             const QByteArray x = Xlsx(1, "<row><c s=\"1\"><v>1</v></c></row>", {},
                                       "<numFmts>" + fmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>");
             return [x] { LoadBook(x); };
         }},
        {"engine-corners", "9", 3,
         [](int n) -> std::function<void()> {
             // XFD1048576 is the last cell an xlsx sheet can have. Two stored cells therefore span
             // 16384 * 1048576, about 17 billion, and a reader that allocated the whole used range
             // would run out of memory. Here n is the number of such sheets: 3, 6 and 12 at scale
             // 1.
             const QString path =
                 WriteFile(QStringLiteral("corners.xlsx"),
                           Xlsx(n, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c></row>"
                                   "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"));
             return [path] {
                 try {
                     (void)OpenFileEngineDatabase({QStringLiteral("Microsoft.ACE.OLEDB.12.0"), path,
                                                   QStringLiteral("Excel 12.0"), QString()});
                 } catch (const Exception&) {
                 }
             };
         }},
        // Two cells within the 255 columns read, the far one n rows down: the table stops
        // growing with n once the blank rows shown reach their bound.
        {"engine-corners-255", "9", 65536,
         [](int n) -> std::function<void()> {
             // IU is column 255 (9 * 26 + 21), the last one within the limit. The row is capped at
             // 1048576, the last row of a sheet, so a large SCALE still gives a valid reference.
             const QString path =
                 WriteFile(QStringLiteral("corners255.xlsx"),
                           Xlsx(1, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>id</t></is></c></row>"
                                   "<row r=\"" +
                                       QByteArray::number(std::min(n, 1048576)) + "\"><c r=\"IU" +
                                       QByteArray::number(std::min(n, 1048576)) + "\"><v>1</v></c></row>"));
             return [path] {
                 try {
                     (void)OpenFileEngineDatabase({QStringLiteral("Microsoft.ACE.OLEDB.12.0"), path,
                                                   QStringLiteral("Excel 12.0"), QString()});
                 } catch (const Exception&) {
                 }
             };
         }},
        // Sheets of one cell each, up to the cap on sheets.
        {"workbook-sheets", "4", 1000,
         [](int n) -> std::function<void()> {
             // At scale 1 the sizes are 1000, 2000 and 4000, all under the cap. With SCALE=2 the
             // last would be 8000 and becomes 4096, though the table still prints 8000 as its
             // size.
             const QByteArray x = Xlsx(std::min(n, 4096), "<row><c><v>1</v></c></row>");
             return [x] { LoadBook(x); };
         }},
        // Merged areas in rows of their own, each asked for cell by cell as a view does.
        {"workbook-merges", "6", 100000,
         [](int n) -> std::function<void()> {
             QByteArray merges;
             for (int i = 0; i < n; ++i) {
                 // Every other row is used, so no two areas touch: i = 0 gives B1:KZ1 and i = 1
                 // gives B3:KZ3. At scale 1 the rows reach 799999.
                 const QByteArray r = QByteArray::number(2 * i + 1);
                 merges += "<mergeCell ref=\"B" + r + ":KZ" + r + "\"/>";
             }
             // Xlsx wraps its argument in sheetData tags. This text closes that element, adds
             // mergeCells beside it and opens an empty one, so the wrapper's own closing tag still
             // has a partner.
             const QString path = WriteFile(QStringLiteral("merges.xlsx"),
                                            Xlsx(1, "<row><c><v>1</v></c></row></sheetData><mergeCells>" +
                                                        merges + "</mergeCells><sheetData>"));
             return [path, n] {
                 TWorkbook book;
                 // Nothing is caught here, unlike in LoadBook: a refused file has no areas to look
                 // up, so the child fails.
                 book.LoadFromFile(path);
                 const TWorksheet& s = book.Sheet(0);
                 int found = 0;
                 // The arguments count from zero, so row 2 * i is the row written as 2 * i + 1,
                 // and column 200 lies between B (1) and KZ (311). Each lookup has to hit.
                 for (int i = 0; i < n; ++i)
                     found += s.MergedAreaAt(200, 2 * i) != nullptr;
                 // A fast time means nothing if the areas were dropped on loading. qFatal aborts
                 // the child, and the row is printed as failed.
                 if (found != n)
                     qFatal("merged areas not found");
             };
         }},
        {"connection-string", "10", 20000,
         [](int n) -> std::function<void()> {
             // Each value holds equals signs, a semicolon and both kinds of quote, so it can't be
             // joined without quoting. Item 7 is Password7 with the value ==abc;7"'.
             std::vector<TAdoConnectionItem> items;
             for (int i = 0; i < n; ++i)
                 items.push_back({QStringLiteral("Password%1").arg(i), QStringLiteral("==abc;%1\"'").arg(i)});
             return [items] {
                 // Joining, splitting and masking are timed together, the last two over the same
                 // joined text.
                 const QString joined = AdoJoinConnectionString(items);
                 (void)AdoSplitConnectionString(joined);
                 (void)AdoMaskConnectionString(joined);
             };
         }},
        {"packet-surrogates", "12", 20000,
         [](int n) -> std::function<void()> {
             // The pointer lets copies of the returned function share one filled table. Filling it
             // stays outside the measured time.
             auto t = std::make_shared<TMemTable>();
             // A high surrogate with no low one after it is not valid UTF-16 and has no valid
             // UTF-8 form. It is put in the field name, every value and the optional parameter's
             // name and value, so each path through the XML writer and reader meets it.
             const QString lone = QString(QChar(char16_t(0xD800)));
             t->FieldDefs().Add(QStringLiteral("名") + lone, TFieldType::ftWideString, 20);
             t->CreateDataSet();
             TRowAppender a = t->BeginAppend();
             for (int i = 0; i < n; ++i) {
                 a.SetValue(0, QStringLiteral("値%1").arg(i) + lone);
                 a.Post();
             }
             a.Finish();
             t->SetOptionalParam(lone + QStringLiteral("p"), lone);
             return [t] {
                 TMemTable back;
                 back.LoadFromBytes(t->SaveToBytes(TDataPacketFormat::dfXML));
             };
         }},
    };
}

// The defaults describe a run that gave nothing: -1 for what was not measured, and Ok false until
// the child has both reported and exited cleanly.
struct TRun {
    double Seconds = -1;
    double PeakMb = -1;
    bool Ok = false;
};

// One size of one shape in a child of its own.
TRun RunChild(const TShape& shape, int n) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    // If fork fails, the parent below closes the last write end, read answers 0 and Ok stays
    // false.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The input is made in the child, so its memory counts in the child's peak, but before the
        // clock starts, so its time does not.
        const std::function<void()> run = shape.Make(n);
        const auto start = std::chrono::steady_clock::now();
        run();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (void)!write(fds[1], &took, sizeof took);
        // _exit leaves without flushing stdio, so output the parent had buffered at the fork isn't
        // printed a second time.
        _exit(0);
    }
    // The parent must drop its copy of the write end. Otherwise read would wait forever on a child
    // that died before writing.
    close(fds[1]);
    TRun r;
    double took = -1;
    // Blocks until the child writes its time or ends. A crashed child gives 0 bytes, so got is
    // false and took stays -1.
    const bool got = read(fds[0], &took, sizeof took) == sizeof took;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this child alone, where getrusage over all children would give the
    // largest so far. Linux counts ru_maxrss in kilobytes, hence the division by 1024.
    wait4(pid, &status, 0, &usage);
    r.Ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.Seconds = took;
    r.PeakMb = double(usage.ru_maxrss) / 1024.0;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An unset, non-numeric or negative SCALE ends up as 1.
    const int scale = std::max(1, qEnvironmentVariableIntValue("SCALE"));
    const std::vector<TShape> shapes = Shapes();
    std::vector<std::string> wanted(argv + 1, argv + argc);
    if (wanted.size() == 1 && wanted[0] == "list") {
        for (const TShape& s : shapes)
            std::printf("%-22s item %s, base size %d\n", s.Name, s.Item, s.Base);
        return 0;
    }
    std::printf("%-22s %4s %10s %10s %8s %10s\n", "shape", "item", "size", "seconds", "growth", "peak MB");
    for (const TShape& s : shapes) {
        // Names must match exactly. An unknown name selects nothing and is not reported, so only
        // the heading is printed.
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), s.Name) == wanted.end())
            continue;
        double previous = -1;
        for (int k : {1, 2, 4}) {
            // The size is an int: the largest base, 500000, at k = 4 fits for a SCALE of up to
            // 1073.
            const int n = s.Base * scale * k;
            const TRun r = RunChild(s, n);
            // Stays blank for the first size and after a failed one, as there is no earlier time
            // to compare with. Going from 0.5 to 1.9 seconds prints x3.8. The floor of 1e-6 keeps
            // a tiny earlier time from inflating the ratio.
            char growth[16] = "";
            if (previous > 0 && r.Seconds >= 0)
                std::snprintf(growth, sizeof growth, "x%.1f", r.Seconds / std::max(previous, 1e-6));
            if (r.Ok)
                std::printf("%-22s %4s %10d %10.4f %8s %10.1f\n", s.Name, s.Item, n, r.Seconds, growth,
                            r.PeakMb);
            else
                std::printf("%-22s %4s %10d %10s %8s %10.1f  (the child failed)\n", s.Name, s.Item, n, "-",
                            "", r.PeakMb);
            // Shows each row as soon as it is known, and leaves the buffer empty for the next
            // fork.
            std::fflush(stdout);
            previous = r.Ok ? r.Seconds : -1;
        }
    }
    return 0;
}
