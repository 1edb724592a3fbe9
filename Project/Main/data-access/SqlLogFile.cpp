/*
 * Turns SQL log records into lines of text and back. Add puts a record in memory and, with
 * automatic save on, sends it through FormatRecord and EncodeFileText to the end of the file;
 * SetFileName goes the other way through DecodeFileText and ParseRecords. ReadFileForView is
 * separate from both: it is static, keeps the raw text instead of records and rewrites just the
 * descriptions of connection records. ParseRecordLine decides for both readers what counts as a
 * record, so it must change together with FormatRecord.
 */
#include "Project/Main/data-access/SqlLogFile.h"

#include "Platform/Ado/AdoConnectionString.h"
#include "Platform/Text/TextLines.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One record line: its fields, and where its description starts in the line. False for a line
// that is no record (a continuation line of a description, or anything else).
bool ParseRecordLine(const QString& line, TSqlLogRecord& r, qsizetype& descriptionStart) {
    if (!line.startsWith(u'['))
        return false;
    const qsizetype close = line.indexOf(u']');
    if (close < 0)
        return false;
    const qsizetype gt = line.indexOf(u'>', close + 1);
    if (gt < 0)
        return false;
    // The text between "]" and ">" must be exactly a severity word. This is what keeps SQL such as
    // "[T1].[A] > 5" from passing as a record: the word there is ".[A] ", which matches none.
    const QString word = line.mid(close + 1, gt - close - 1);
    if (word == QLatin1String("Information"))
        r.Severity = TLogSeverity::lsInformation;
    else if (word == QLatin1String("Warning"))
        r.Severity = TLogSeverity::lsWarning;
    else if (word == QLatin1String("Error"))
        r.Severity = TLogSeverity::lsError;
    else
        return false;
    r.Time = line.mid(1, close - 1);
    r.Title.clear();
    // For "[10:00]Error>a>>b>text" the scan starts at 13, reads "a>>b" as the title "a>b", and the
    // single ">" at 17 sets descriptionStart to 18.
    qsizetype i = gt + 1;
    while (i < line.size()) {
        if (line[i] == u'>') {
            if (i + 1 < line.size() && line[i + 1] == u'>') {
                r.Title += u'>';
                i += 2;
                continue;
            }
            descriptionStart = i + 1;
            r.Description = line.mid(i + 1);
            return true;
        }
        r.Title += line[i];
        ++i;
    }
    // The title was not closed by a single ">". r already holds a severity, time and title by now,
    // so callers use it only after true.
    return false;
}

bool IsConnectionRecordTitle(const QString& title) {
    return title.startsWith(u'(') && title.endsWith(QLatin1String(") ConnectionString"));
}

} // namespace

void TSqlLogFile::SetFileName(const QString& fileName) {
    FFileName = fileName;
    FRecords.clear();
    if (fileName.isEmpty())
        return;
    QFile f(fileName);
    // A name that is no readable file is kept with no records, so a later Add can still try to
    // create or extend that file.
    if (QFileInfo(fileName).isFile() && f.open(QIODevice::ReadOnly))
        FRecords = ParseRecords(DecodeFileText(f.readAll()));
}

void TSqlLogFile::Add(const QString& time, const QString& title, const QString& description,
                      TLogSeverity severity) {
    TSqlLogRecord record{time, severity, title, description};
    // Memory comes first, so a failed open below loses nothing from Records.
    FRecords.push_back(record);
    if (!FActive || !FAutoSave || FFileName.isEmpty())
        return;
    QFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(EncodeFileText(FormatRecord(record)));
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
    // A copy, since the CR is chopped off. Lines that do not parse are dropped, so a loaded record
    // has just the first line of a description that runs over several.
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        TSqlLogRecord r;
        qsizetype start = 0;
        if (ParseRecordLine(line, r, start))
            out.push_back(std::move(r));
    }
    return out;
}

QByteArray TSqlLogFile::EncodeFileText(const QString& text) {
    return EncodeText(text, TEncoding::UTF8(), false);
}

QString TSqlLogFile::DecodeFileText(const QByteArray& bytes) {
    return DecodeText(bytes, TEncoding::UTF8(), nullptr, false);
}

QString TSqlLogFile::ReadFileForView(const QString& fileName) {
    const QString text = DecodeFileText(ReadFileBytes(fileName));
    // Lines keep their own breaks, so everything but a connection record's description is shown
    // exactly as it stands in the file.
    QStringList lines;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype lf = text.indexOf(u'\n', from);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines << text.mid(from, end - from);
        from = end;
    }
    // Cuts one LF and then one CR, so "a\r\n" gives "a". Since it cuts only at the end, an offset
    // found in the cut line also fits the whole line.
    const auto body = [](const QString& line) {
        qsizetype n = line.size();
        if (n > 0 && line[n - 1] == u'\n')
            --n;
        if (n > 0 && line[n - 1] == u'\r')
            --n;
        return line.left(n);
    };
    const auto isRecord = [&body](const QString& line) {
        TSqlLogRecord r;
        qsizetype start = 0;
        return ParseRecordLine(body(line), r, start);
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < lines.size();) {
        TSqlLogRecord r;
        qsizetype start = 0;
        if (!ParseRecordLine(body(lines[i]), r, start) || !IsConnectionRecordTitle(r.Title)) {
            out += lines[i++];
            continue;
        }
        // The description runs on to the next record line.
        QString description = lines[i].mid(start);
        qsizetype next = i + 1;
        while (next < lines.size() && !isRecord(lines[next]))
            description += lines[next++];
        // The record's own line break is no part of what it describes: a one-line description
        // is read as the ';' string it is.
        const QString items = body(description);
        // start is reused on the uncut line to copy its head unchanged, and mid(items.size()) puts
        // back the line break that body took off.
        out += lines[i].left(start) + AdoRemovePasswordItemsFromDescription(items) +
               description.mid(items.size());
        i = next;
    }
    return out;
}
