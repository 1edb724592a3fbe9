/*
 * Turns file bytes into text and back, and maintains the recent-files list in the settings.
 * Loading reports the encoding that worked through `used`, and a caller hands that value back when
 * saving so the file keeps its form. The history functions work directly on the settings' list,
 * and only AddRecentSqlFile writes it to disk.
 */
#include "Project/Main/workspace/SqlTextFile.h"

#include "Platform/Core/SafeFile.h"
#include "Platform/Text/TextLines.h"
#include "Project/Main/foundation/EncodingList.h"
#include "Project/Main/foundation/SettingInfo.h"

namespace {

QString DecodeSqlBytes(const QByteArray& bytes, TEncoding encoding, TEncoding* used) {
    // Detection sees at most the first DetectSampleSize bytes; the last argument tells it whether
    // the sample was cut short.
    if (encoding.IsNull())
        encoding = DetectEncoding(bytes.left(DetectSampleSize), nullptr, bytes.size() > DetectSampleSize);
    // However the encoding was chosen (detected here, by the caller, or by the user), the text
    // is saved in the form the bytes had: with the mark only when they started with it.
    TEncoding found = encoding;
    QString text = DecodeText(bytes, encoding, &found);
    if (used)
        *used = found;
    return text;
}

} // namespace

QString LoadSqlFile(const QString& fileName, const TEncoding& encoding, TEncoding* used) {
    const QByteArray bytes = ReadFileBytes(fileName);
    try {
        return DecodeSqlBytes(bytes, encoding, used);
    } catch (const EEncodingError&) {
        // `used` is assigned only after a successful decode, so the failed first attempt has not
        // touched it.
        return DecodeSqlBytes(bytes, TEncoding::ANSI(), used);
    }
}

void SaveSqlFile(const QString& fileName, const QString& text, const TEncoding& encoding) {
    const TEncoding target = encoding.IsNull() ? TEncoding::ANSI() : encoding;
    TEncodeReport report;
    const QByteArray bytes = EncodeText(text, target, true, &report);
    if (!report.Clean()) {
        const qsizetype at = report.FirstUnmappableIndex;
        const int line = int(QStringView(text).left(at).count(u'\n')) + 1;
        // Going through UCS-4 keeps a surrogate pair whole in the message.
        const char32_t ch = QStringView(text).mid(at).toUcs4().value(0);
        throw EEncodingError(QStringLiteral("%1 行目の文字 \"%2\" は %3 で保存できません。")
                                 .arg(line)
                                 .arg(QString::fromUcs4(&ch, 1), target.IcuName()));
    }
    SaveFileAtomically(fileName, bytes);
}

void AddSqlHistoryFile(const TXMLSqlHistoryType& list, const QString& fileName) {
    QStringList kept;
    for (int i = 0; i < list.Count(); ++i) {
        const QString entry = list.Items(i);
        if (entry.trimmed().isEmpty() || entry == fileName || kept.contains(entry))
            continue;
        kept << entry;
    }
    while (list.Count() > 0)
        list.Delete(0);
    list.Add(fileName);
    // With 11 other entries already kept, the new name takes one place and the last entry drops
    // off.
    for (int i = 0; i < kept.size() && i < SqlHistoryMaxCount - 1; ++i)
        list.Add(kept[i]);
}

QStringList SqlHistoryFiles(const TXMLSqlHistoryType& list) {
    QStringList files;
    for (int i = 0; i < list.Count(); ++i)
        if (!list.Items(i).isEmpty())
            files << list.Items(i);
    return files;
}

void AddRecentSqlFile(TSettingInfo& settings, const QString& fileName) {
    AddSqlHistoryFile(settings.IXMLSetting().System().Application().SqlHistory(), fileName);
    // Saving comes first so that the reload finds the new entry.
    settings.SaveDocument();
    settings.DoLoadSetting();
}
