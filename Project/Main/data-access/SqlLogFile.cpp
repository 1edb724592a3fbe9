#include "Project/Main/data-access/SqlLogFile.h"

#include <QFile>
#include <QFileInfo>

void TSqlLogFile::SetFileName(const QString& fileName) {
    FFileName = fileName;
    FRecords.clear();
    if (fileName.isEmpty())
        return;
    QFile f(fileName);
    if (QFileInfo(fileName).isFile() && f.open(QIODevice::ReadOnly))
        FRecords = ParseRecords(QString::fromUtf8(f.readAll()));
}

void TSqlLogFile::Add(const QString& time, const QString& title, const QString& description,
                      TLogSeverity severity) {
    TSqlLogRecord record{time, severity, title, description};
    FRecords.push_back(record);
    if (!FActive || !FAutoSave || FFileName.isEmpty())
        return;
    QFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(FormatRecord(record).toUtf8());
    f.flush();
}

void TSqlLogFile::SwitchOff() {
    FActive = false;
    FAutoSave = false;
}

void TSqlLogFile::Clear() {
    SwitchOff();
    FFileName.clear();
    FRecords.clear();
}

QString TSqlLogFile::SeverityWord(TLogSeverity severity) {
    switch (severity) {
    case TLogSeverity::lsError:
        return QStringLiteral("Error");
    case TLogSeverity::lsWarning:
        return QStringLiteral("Warning");
    case TLogSeverity::lsInformation:
        break;
    }
    return QStringLiteral("Information");
}

QString TSqlLogFile::FormatRecord(const TSqlLogRecord& record) {
    QString title = record.Title;
    title.replace(u'>', QStringLiteral(">>"));
    return u'[' + record.Time + u']' + SeverityWord(record.Severity) + u'>' + title + u'>' +
           record.Description + QStringLiteral("\r\n");
}

std::vector<TSqlLogRecord> TSqlLogFile::ParseRecords(const QString& text) {
    std::vector<TSqlLogRecord> out;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!line.startsWith(u'['))
            continue;
        const qsizetype close = line.indexOf(u']');
        if (close < 0)
            continue;
        const qsizetype gt = line.indexOf(u'>', close + 1);
        if (gt < 0)
            continue;
        const QString word = line.mid(close + 1, gt - close - 1);
        TSqlLogRecord r;
        if (word == QLatin1String("Information"))
            r.Severity = TLogSeverity::lsInformation;
        else if (word == QLatin1String("Warning"))
            r.Severity = TLogSeverity::lsWarning;
        else if (word == QLatin1String("Error"))
            r.Severity = TLogSeverity::lsError;
        else
            continue;
        r.Time = line.mid(1, close - 1);
        qsizetype i = gt + 1;
        bool ended = false;
        while (i < line.size()) {
            if (line[i] == u'>') {
                if (i + 1 < line.size() && line[i + 1] == u'>') {
                    r.Title += u'>';
                    i += 2;
                    continue;
                }
                ended = true;
                ++i;
                break;
            }
            r.Title += line[i];
            ++i;
        }
        if (!ended)
            continue;
        r.Description = line.mid(i);
        out.push_back(std::move(r));
    }
    return out;
}
