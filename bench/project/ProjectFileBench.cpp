// A page of a million rows (by default) in a project file: the result packet made from the memory
// table, the page record and the container written atomically to a file, then the file read and
// the rows loaded back, as a project save and load do. Prints each step's seconds, the file size and
// the process's resident and peak memory after each step.
//
// Usage: ProjectFileBench <work folder> [rows]
#include "Platform/Data/MemTable.h"
#include "Project/Main/foundation/SaveDataSetUnit.h"
#include "Project/Main/foundation/StreamBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The key includes the colon and must start the line. stol skips the blanks after it and stops at
// the unit, so "VmRSS:   2048 kB" gives 2048. The answer is -1 when no line matches.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// VmHWM is the highest resident size so far and doesn't fall when memory is freed, so a step
// raised the peak only if its figure is above the previous row's.
void Report(const char* step, double seconds) {
    std::printf("%-28s %8.3f s   RSS %7ld MB   peak %7ld MB\n", step, seconds, StatusKb("VmRSS:") / 1024,
                StatusKb("VmHWM:") / 1024);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ProjectFileBench <work folder> [rows]\n");
        return 2;
    }
    const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("bench.ovp"));
    const long long rows = argc > 2 ? std::atoll(argv[2]) : 1000000;
    std::printf("rows: %lld\n", rows);

    auto t0 = std::chrono::steady_clock::now();
    QByteArray packet;
    {
        TMemTable t;
        t.FieldDefs().Add("ID", TFieldType::ftInteger);
        t.FieldDefs().Add("NAME", TFieldType::ftWideString, 40);
        t.FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
        t.FieldDefs().Add("NOTE", TFieldType::ftWideString, 20);
        t.CreateDataSet();
        {
            // The appender's scope ends before the table is measured and saved.
            TRowAppender a = t.BeginAppend(size_t(rows));
            for (long long i = 0; i < rows; ++i) {
                // The names repeat every 5000 rows. SetUtf8 is given the length in bytes, which is
                // more than the number of characters here.
                const QByteArray name = QStringLiteral("品名%1テスト").arg(i % 5000).toUtf8();
                a.SetInt32(0, int32_t(i));
                a.SetUtf8(1, name.constData(), size_t(name.size()));
                a.SetFloat(2, double(i) * 1.25);
                // Rows 0, 7, 14 and so on get no NOTE, so the packet holds unset values too.
                if (i % 7)
                    a.SetUtf8(3, "memo", 4);
                a.Post();
            }
        }
        Report("rows in memory", Since(t0));
        t0 = std::chrono::steady_clock::now();
        packet = t.SaveToBytes();
        Report("result packet", Since(t0));
    }

    t0 = std::chrono::steady_clock::now();
    {
        TSaveDataSet page;
        page.Name = QStringLiteral("SaveDataSet0");
        page.FormName = QStringLiteral("百万行");
        page.SelectMode = TSelectMode::smSQL;
        page.WriteDsModType = true;
        page.DsModType = 1;
        // Moved, not copied, so the page takes over the packet; packet is not read again.
        page.CurrentData = std::move(packet);
        TSaveProjectInfo info;
        info.ProjectFileVersion = 1;
        info.FormDataSetCount = 1;
        info.FormDataSetActivePageIndex = 0;
        TStreamBackup backup;
        backup.SetCheckOverWrite(false);
        backup.SetFileName(file);
        backup.AddStream(QStringLiteral("SaveData0"), page.SaveToBytes());
        // The page's bytes are already with the backup, so its own data can go before the
        // container is written.
        page.Clear();
        backup.AddStream(QStringLiteral("ProjectInfo"), info.SaveToBytes());
        backup.SaveExecue();
    }
    Report("project saved", Since(t0));
    std::printf("file: %lld MB\n", (long long)(QFileInfo(file).size() >> 20));

    // The clock is not restarted after the page record is read, so the time of "rows loaded"
    // includes that step.
    t0 = std::chrono::steady_clock::now();
    long long back = 0;
    {
        TStreamBackup backup;
        backup.SetFileName(file);
        backup.LoadExecue();
        QByteArray bytes;
        backup.GetStream(QStringLiteral("ProjectInfo"), bytes);
        TSaveProjectInfo info;
        info.LoadFromBytes(bytes);
        backup.GetStream(QStringLiteral("SaveData0"), bytes);
        TSaveDataSet page;
        page.LoadFromBytes(bytes);
        // Lets go of the record's bytes before the rows are loaded from CurrentData.
        bytes.clear();
        Report("page record read", Since(t0));
        TMemTable t;
        t.LoadFromBytes(page.CurrentData);
        // The count is kept outside the block because the table is destroyed at its end. The last
        // report comes after that, so its time includes the teardown.
        back = t.RecordCount();
    }
    Report("rows loaded", Since(t0));
    std::printf("rows back: %lld\n", back);
    QFile::remove(file);
    // A different row count after the round trip gives exit code 1, so a script can notice it.
    return back == rows ? 0 : 1;
}
