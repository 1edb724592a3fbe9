#pragma once
// SQL files as the editor frame opens and saves them, and the list of recently used SQL files.
//
// Contract (files):
// - LoadSqlFile reads the whole file. With a null encoding the encoding is detected from the file
//   (DetectFileEncoding). `used` is the encoding in the form the bytes had: a file without a
//   byte-order mark (UTF-8 read as ANSI, UTF-16 or UTF-8 chosen by the caller or the user) is
//   saved again without one, a file with one keeps it. When the bytes cannot be read in that
//   encoding (EEncodingError), they are read once more in the default encoding, ANSI; when that
//   fails as well the error reaches the caller. Other errors (a missing or unreadable file)
//   propagate. `used` receives the encoding that read the text: the one to save it with. The text
//   keeps its line breaks.
// - SaveSqlFile encodes the whole text first (a null encoding writes ANSI; UTF-8 and UTF-16 with
//   their byte-order marks). A character the encoding cannot hold raises EEncodingError naming the
//   first one and its line before anything is written; otherwise the file is replaced atomically
//   (SaveFileAtomically): a failed write leaves the old file whole.
//
// Contract (recent files; the "FileName" items of System/Application/SqlHistory):
// - AddSqlHistoryFile puts fileName first, then the earlier entries in order without blank ones
//   (after trimming), without entries equal to fileName (exact comparison) and without repeats, at
//   most SqlHistoryMaxCount entries in all.
// - SqlHistoryFiles lists the non-empty entries in order.
// - AddRecentSqlFile does AddSqlHistoryFile on the settings, saves the settings file and loads it
//   again.
#include "Platform/Text/Encoding.h"
#include "Project/Main/foundation/XMLSettingType.h"

#include <QString>
#include <QStringList>

class TSettingInfo;

QString LoadSqlFile(const QString& fileName, const TEncoding& encoding, TEncoding* used = nullptr);
void SaveSqlFile(const QString& fileName, const QString& text, const TEncoding& encoding);

inline constexpr int SqlHistoryMaxCount = 11;
void AddSqlHistoryFile(const TXMLSqlHistoryType& list, const QString& fileName);
QStringList SqlHistoryFiles(const TXMLSqlHistoryType& list);
void AddRecentSqlFile(TSettingInfo& settings, const QString& fileName);
