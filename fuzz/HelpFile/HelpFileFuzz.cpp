// Help files come from wherever the user put them. The input is a .chm file: it is opened, its
// #SYSTEM object, contents file and contents page are read, decoded and parsed as the help viewer
// does; the same bytes are also parsed as a contents file of their own. Nothing may crash, and
// every path the contents name must resolve to a path inside the file.
#include "Platform/Ui/HelpViewer.h"

#include <QByteArray>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

void walk(const std::vector<THelpContentsEntry>& entries, const TChmFile& file) {
    for (const THelpContentsEntry& e : entries) {
        const QString path = HelpObjectPath(QUrl(e.Local, QUrl::TolerantMode));
        if (!path.isEmpty()) {
            if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("/../")))
                std::abort();
            file.Read(path);
        }
        walk(e.Children, file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QString path = QStringLiteral("/tmp/orvanta-help-fuzz-%1.chm").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    }
    TChmFile file;
    if (file.Open(path)) {
        file.RootFiles();
        if (!file.ContentsFile().isEmpty())
            walk(ParseHelpContents(file.Decode(file.Read(file.ContentsFile()))), file);
        if (!file.DefaultTopic().isEmpty())
            file.Decode(file.Read(file.DefaultTopic()));
        file.Title();
    }
    file.Close();
    walk(ParseHelpContents(file.Decode(bytes.left(1 << 16))), file);
    QFile::remove(path);
    return 0;
}
