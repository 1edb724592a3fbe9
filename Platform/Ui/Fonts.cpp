/*
 * Builds ranked lists of font families that can show Japanese and puts the proportional list on
 * the application font. The font database is queried in the two functions without parameters,
 * which hand its answers to one pure ranking function. Since the database is consulted afresh on
 * every call, a QApplication must exist first.
 */
#include "Platform/Ui/Fonts.h"

#include <QApplication>
#include <QFontDatabase>

QStringList PreferredJapaneseFamilies() {
    return {QStringLiteral("Noto Sans CJK JP"),   QStringLiteral("Noto Sans JP"),
            QStringLiteral("Source Han Sans JP"), QStringLiteral("IPAexGothic"),
            QStringLiteral("IPAPGothic"),         QStringLiteral("IPAGothic"),
            QStringLiteral("TakaoPGothic"),       QStringLiteral("VL PGothic"),
            QStringLiteral("Droid Sans Japanese")};
}

QStringList PreferredJapaneseFixedFamilies() {
    return {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Source Han Code JP"),
            QStringLiteral("IPAGothic"), QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic")};
}

// Names match regardless of case, and the result keeps the spelling of the list that supplied
// them. With preferred A, B, installed b, C and japanese C, B, it returns B, C: A is not installed
// and the second B is a duplicate.
QStringList ChooseJapaneseFamilies(const QStringList& preferred, const QStringList& installed,
                                   const QStringList& japanese) {
    QStringList chosen;
    for (const QString& family : preferred)
        if (installed.contains(family, Qt::CaseInsensitive) && !chosen.contains(family, Qt::CaseInsensitive))
            chosen << family;
    for (const QString& family : japanese)
        if (installed.contains(family, Qt::CaseInsensitive) && !chosen.contains(family, Qt::CaseInsensitive))
            chosen << family;
    return chosen;
}

QStringList JapaneseFontFamilies() {
    return ChooseJapaneseFamilies(PreferredJapaneseFamilies(), QFontDatabase::families(),
                                  QFontDatabase::families(QFontDatabase::Japanese));
}

QStringList JapaneseFixedFontFamilies() {
    QStringList fixedJapanese;
    // The pitch test covers just the database's families; preferred ones are taken by name.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese))
        if (QFontDatabase::isFixedPitch(family))
            fixedJapanese << family;
    return ChooseJapaneseFamilies(PreferredJapaneseFixedFamilies(), QFontDatabase::families(), fixedJapanese);
}

bool ApplyJapaneseApplicationFont() {
    const QStringList families = JapaneseFontFamilies();
    if (families.isEmpty())
        return false;
    QFont font = QApplication::font();
    font.setFamilies(families);
    QApplication::setFont(font);
    return true;
}
