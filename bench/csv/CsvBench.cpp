// Times the CSV reader on one file: reading the file's bytes alone (the floor under any load), the
// whole LoadFromFile (read, check, find the rows), reading every row's strings after it, the two
// together (what a reader that hands out every field does, as Python's csv module does: the
// headline figure), and the parse alone (LoadFromText on the text already in memory).
// Prints one line per measurement:
//   <label> <seconds> <MB/s> <rows>
// where MB is 10^6 bytes of the file.
#include "Platform/Text/TextLines.h"
#include "Project/Main/foundation/CSVReader.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>

namespace {

template <class F> double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: CsvBench FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const double mb = double(QFileInfo(path).size()) / 1e6;
    try {
        // The floor under every load: the file's bytes into memory.
        qsizetype size = 0;
        const double read = Seconds([&] { size = ReadFileBytes(path).size(); });
        std::printf("ReadFileBytes %.3f %.1f %lld\n", read, mb / read, static_cast<long long>(size));

        TCSVReader reader;
        const double load = Seconds([&] { reader.LoadFromFile(path, TEncoding::UTF8()); });
        std::printf("TCSVReader.LoadFromFile %.3f %.1f %d\n", load, mb / load, reader.Count());
        qsizetype fields = 0;
        const double rows = Seconds([&] {
            for (int i = 0; i < reader.Count(); ++i)
                fields += reader.Rows(i).size();
        });
        (void)fields;
        std::printf("TCSVReader.Rows %.3f %.1f %d\n", rows, mb / rows, reader.Count());
        std::printf("TCSVReader.LoadFromFile+Rows %.3f %.1f %d\n", load + rows, mb / (load + rows),
                    reader.Count());

        const QString text = NormalizeLineBreaks(DecodeText(ReadFileBytes(path), TEncoding::UTF8()));
        TCSVReader parser;
        const double parse = Seconds([&] { parser.LoadFromText(text); });
        std::printf("TCSVReader.LoadFromText %.3f %.1f %d\n", parse, mb / parse, parser.Count());
    } catch (const Exception& e) {
        std::fprintf(stderr, "CsvBench: %s\n", e.what());
        return 1;
    }
    return 0;
}
