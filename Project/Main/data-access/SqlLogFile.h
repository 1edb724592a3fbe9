#pragma once
// The SQL log file of one connection module: the records written so far and, while active with
// automatic save, the file on disk that holds every one of them.
//
// Contract:
// - A record is (Time, Severity, Title, Description). On disk each is one line group:
//   "[" + Time + "]" + severity word + ">" + Title with every ">" doubled + ">" + Description + CR LF;
//   a Description with line breaks continues on the following lines. The words are "Error",
//   "Warning" and "Information".
// - The file is UTF-8 without a byte-order mark (the program's "ANSI" code page on this
//   platform). EncodeFileText and DecodeFileText are that one encoding for the writer and every
//   reader, whatever the locale of the process: a log read back any other way loses its Japanese.
// - SetFileName on a file that exists loads its records first (ParseRecords); Add then appends
//   the new record to the file, so the file is always the concatenation of its records (a file
//   that could not be read is left as it is and appended to).
// - Add never raises: a record that cannot be written is kept in memory and the file stays as it
//   was (the connection's statement must not fail because its log could not be written).
// - SwitchOff ends the file without writing anything further: not active, no automatic save.
#include <QString>
#include <vector>

enum class TLogSeverity { lsError, lsWarning, lsInformation };

struct TSqlLogRecord {
    QString Time;
    TLogSeverity Severity = TLogSeverity::lsInformation;
    QString Title;
    QString Description;
    bool operator==(const TSqlLogRecord&) const = default;
};

class TSqlLogFile {
public:
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v) { FAutoSave = v; }
    const QString& FileName() const { return FFileName; }
    // Names the file and loads the records of an existing one; empty clears the records.
    void SetFileName(const QString& fileName);
    const std::vector<TSqlLogRecord>& Records() const { return FRecords; }

    void Add(const QString& time, const QString& title, const QString& description,
             TLogSeverity severity = TLogSeverity::lsInformation);
    void SwitchOff();
    // Forgets the file and its records (a module that lost its log file).
    void Clear();

    static QString SeverityWord(TLogSeverity severity);
    // One record as it stands in the file, CR LF included.
    static QString FormatRecord(const TSqlLogRecord& record);
    // The records of a file's text: every line that starts with "[", has a "]" and then one of
    // the severity words followed by ">"; the title runs to the next single ">" (">>" is a literal
    // ">"), the rest of the line is the description. Continuation lines of a description (an SQL
    // text that holds "[T1]" among them) are not taken for records.
    static std::vector<TSqlLogRecord> ParseRecords(const QString& text);

    static QByteArray EncodeFileText(const QString& text);
    // A byte-order mark is skipped; bytes that are no UTF-8 show as U+FFFD (a damaged log still
    // shows what it holds).
    static QString DecodeFileText(const QByteArray& bytes);
    // A log file's text as the log window shows it: decoded as written, and the description of
    // every connection record (title "(name) ConnectionString", its continuation lines included)
    // without its password items. The writer never puts one there; a file from elsewhere may,
    // and the window does not show what the writer would have left out. Raises
    // EFileStreamError naming the file when it cannot be read.
    static QString ReadFileForView(const QString& fileName);

private:
    bool FActive = false;
    bool FAutoSave = false;
    QString FFileName;
    std::vector<TSqlLogRecord> FRecords;
};
