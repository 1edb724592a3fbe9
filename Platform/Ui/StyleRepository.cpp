/*
 * Keeps named styles and grid style sheets in memory, and turns sheets into ini text and back.
 * Writer and reader share the two tables at the top, so a kind or font word is spelled the same in
 * both directions. The reader parses the whole text into a local list first and fills the
 * repository as its last step, so an exception on the way leaves the repository as it was. Text it
 * cannot accept goes through one helper that raises the error with the line number.
 */
#include "Platform/Ui/StyleRepository.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace {

// The order must follow TStyleSheetKind: the writer indexes this table with the enum value, and
// the reader casts the position found back to the enum. "Table" at index 1 is skTable.
const char* const KindNames[] = {"BandedTable", "Table", "Card"};

// Ties a word of the FontStyle key to the QFont setter and getter for it. The writer loops over
// the getters and the reader calls the setter, so a new word needs just a new row in the table.
struct TFontStyleWord {
    const char* Word;
    void (QFont::*Set)(bool);
    bool (QFont::*Get)() const;
};

const TFontStyleWord FontStyleWords[] = {
    {"bold", &QFont::setBold, &QFont::bold},
    {"italic", &QFont::setItalic, &QFont::italic},
    {"underline", &QFont::setUnderline, &QFont::underline},
    {"strikeout", &QFont::setStrikeOut, &QFont::strikeOut},
};

// Does not return, and the parser relies on that: the code after a failed check runs on without an
// else. Lines count from 1; 0 stands for the text as a whole.
[[noreturn]] void damaged(int line, const QString& why) {
    throw EConvertError(QStringLiteral("スタイルファイルの %1 行目が読めません: %2").arg(line).arg(why));
}

// Stricter than QColor, which also takes names such as "red" and short forms such as "#FFF". The
// size is tested first, so v[0] is not read from an empty value. The value is not trimmed:
// "#1A2B3C" passes, but with a trailing space it has 8 characters and is refused.
QColor parseColor(const QString& v, int line) {
    static const auto isHex = [](QChar c) {
        return c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
    };
    if (v.size() != 7 || v[0] != '#' || !std::all_of(v.begin() + 1, v.end(), isHex))
        damaged(line, v);
    return QColor(v);
}

} // namespace

QString StyleSheetKindName(TStyleSheetKind kind) {
    return QString::fromLatin1(KindNames[static_cast<int>(kind)]);
}

// Names are not checked for duplicates; StyleByName finds the one added first. Each style is a
// separate heap object, so earlier pointers survive the growth of the vector.
TStyle* TStyleRepository::AddStyle(const QString& name) {
    FStyles.push_back(std::make_unique<TStyle>());
    FStyles.back()->Name = name;
    return FStyles.back().get();
}

TStyle* TStyleRepository::StyleByName(const QString& name) const {
    for (const auto& s : FStyles)
        if (s->Name == name)
            return s.get();
    return nullptr;
}

TStyleSheet* TStyleRepository::CreateStyleSheet(TStyleSheetKind kind) {
    FSheets.push_back(std::make_unique<TStyleSheet>());
    FSheets.back()->Kind = kind;
    return FSheets.back().get();
}

// Destroys the sheet, so the caller's pointer is dead afterwards. A pointer that is not in the
// list, null included, changes nothing.
void TStyleRepository::RemoveStyleSheet(TStyleSheet* sheet) {
    std::erase_if(FSheets, [sheet](const auto& s) { return s.get() == sheet; });
}

TStyleSheet* TStyleRepository::StyleSheetByCaption(const QString& caption) const {
    for (const auto& s : FSheets)
        if (s->Caption == caption)
            return s.get();
    return nullptr;
}

// A snapshot of the pointers: sheets created or removed later do not show in it, and ownership
// stays with the repository.
std::vector<TStyleSheet*> TStyleRepository::StyleSheets() const {
    std::vector<TStyleSheet*> out;
    for (const auto& s : FSheets)
        out.push_back(s.get());
    return out;
}

QByteArray StyleSheetsToIni(const std::vector<const TStyleSheet*>& sheets) {
    QString text = QStringLiteral("; Orvanta grid style sheets\n");
    for (const TStyleSheet* sheet : sheets) {
        // The three-argument arg() replaces all the places in one pass, so a "%3" inside a caption
        // is written as it stands.
        text += QStringLiteral("\n[StyleSheet]\nName=%1\nCaption=%2\nKind=%3\n")
                    .arg(sheet->Name, sheet->Caption, StyleSheetKindName(sheet->Kind));
        for (auto it = sheet->Styles.begin(); it != sheet->Styles.end(); ++it) {
            const QString& role = it.key();
            const TStyle& s = it.value();
            // An unset part writes no line, so it is unset again after reading.
            if (s.Color.isValid())
                text += role + QStringLiteral(".Color=") + s.Color.name().toUpper() + '\n';
            if (s.TextColor.isValid())
                text += role + QStringLiteral(".TextColor=") + s.TextColor.name().toUpper() + '\n';
            if (s.Font) {
                text += role + QStringLiteral(".FontName=") + s.Font->family() + '\n';
                text += role + QStringLiteral(".FontSize=") + QString::number(s.Font->pointSize()) + '\n';
                QStringList words;
                for (const TFontStyleWord& w : FontStyleWords)
                    if (((*s.Font).*w.Get)())
                        words << QString::fromLatin1(w.Word);
                // Written even when no word applies. The empty value reads back as a font with no
                // words to set.
                text += role + QStringLiteral(".FontStyle=") + words.join(' ') + '\n';
            }
        }
    }
    return text.toUtf8();
}

void StyleSheetsFromIni(const QByteArray& bytes, TStyleRepository& repository) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts when its result becomes a QString, so hasError() has to be asked after
    // this assignment. Being stateless, the decoder also reports a character cut off at the end of
    // the bytes.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        damaged(0, QStringLiteral("UTF-8 ではありません"));
    std::vector<TStyleSheet> sheets;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        // Accepts Windows line ends. Other trailing blanks stay, since they may belong to a value.
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            if (trimmed != QLatin1String("[StyleSheet]"))
                damaged(lineNo, trimmed);
            sheets.emplace_back();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Also refuses an empty key ("=x"). The test for an empty list protects sheets.back()
        // below.
        if (eq <= 0 || sheets.empty())
            damaged(lineNo, line);
        const QString key = line.left(eq).trimmed();
        // The rest after the first '=' is kept untrimmed: "Caption=a=b" gives "a=b".
        const QString value = line.mid(eq + 1);
        TStyleSheet& sheet = sheets.back();
        if (key == QLatin1String("Name")) {
            sheet.Name = value;
        } else if (key == QLatin1String("Caption")) {
            sheet.Caption = value;
        } else if (key == QLatin1String("Kind")) {
            const auto* it = std::find_if(std::begin(KindNames), std::end(KindNames),
                                          [&value](const char* k) { return value == QLatin1String(k); });
            if (it == std::end(KindNames))
                damaged(lineNo, value);
            sheet.Kind = static_cast<TStyleSheetKind>(it - std::begin(KindNames));
        } else {
            // Splitting at the last dot lets a role contain dots: "A.B.Color" is role "A.B", part
            // "Color". A key with no dot or no role counts as unknown.
            const qsizetype dot = key.lastIndexOf('.');
            if (dot <= 0)
                continue;
            const QString role = key.left(dot);
            const QString part = key.mid(dot + 1);
            // Creates the role's font at its first font key, so FontName, FontSize and FontStyle
            // may come in any order.
            auto ensureFont = [&sheet, &role]() -> QFont& {
                TStyle& s = sheet.Styles[role];
                if (!s.Font)
                    s.Font = QFont();
                return *s.Font;
            };
            if (part == QLatin1String("Color")) {
                sheet.Styles[role].Color = parseColor(value, lineNo);
            } else if (part == QLatin1String("TextColor")) {
                sheet.Styles[role].TextColor = parseColor(value, lineNo);
            } else if (part == QLatin1String("FontName")) {
                ensureFont().setFamily(value);
            } else if (part == QLatin1String("FontSize")) {
                bool ok = false;
                const int size = value.toInt(&ok);
                if (!ok || size <= 0 || size > 1000)
                    damaged(lineNo, value);
                ensureFont().setPointSize(size);
            } else if (part == QLatin1String("FontStyle")) {
                QFont& font = ensureFont();
                for (const QString& word : value.split(' ', Qt::SkipEmptyParts)) {
                    const auto* w = std::find_if(
                        std::begin(FontStyleWords), std::end(FontStyleWords),
                        [&word](const TFontStyleWord& f) { return word == QLatin1String(f.Word); });
                    if (w == std::end(FontStyleWords))
                        damaged(lineNo, word);
                    (font.*w->Set)(true);
                }
            } else {
                // Leaves before the Name line below, whose lookup would otherwise create an empty
                // style for a role known just from an unknown key.
                continue;
            }
            // The file has no key for the style's name; it is taken from the role.
            sheet.Styles[role].Name = role;
        }
    }
    // Reached when every line has parsed. Sheets are appended without comparing captions, so an
    // existing sheet of the same caption stays and is the one StyleSheetByCaption finds.
    for (const TStyleSheet& s : sheets)
        *repository.CreateStyleSheet(s.Kind) = s;
}
