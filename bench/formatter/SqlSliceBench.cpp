// Formats an SQL file with the editor's formatter and prints the best wall time of a few runs.
//   SqlSliceBench FILE [RUNS] [--out OUTFILE]
// The formatted text goes to OUTFILE when given, so its shape can be checked by hand.
#include "Project/Main/workspace/SqlSlice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [RUNS] [--out OUTFILE]\n", argv[0]);
        return 2;
    }
    int runs = 5;
    const char* outPath = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            outPath = argv[++i];
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    QString formatted;
    qint64 best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        SQLSlice(text, formatted);
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best)
            best = ns;
    }
    if (outPath) {
        QFile out(QString::fromLocal8Bit(outPath));
        if (!out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", outPath);
            return 1;
        }
        out.write(formatted.toUtf8());
    }
    std::printf("%.3f\n", best / 1e9);
    return 0;
}
