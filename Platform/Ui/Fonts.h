#pragma once
// Fonts that show Japanese text. The user interface is Japanese: a family without kana and kanji
// leaves every caption to per-glyph fallback, which mixes shapes and sizes, or draws boxes where
// no fallback exists. At start-up the application font becomes a Japanese-capable family, the
// other installed ones following it as fallbacks.
//
// - ChooseJapaneseFamilies(installed, japanese): the families to use, best first: the preferred
//   families below that are installed, then any other family the font database marks as Japanese;
//   empty when none is installed. Kept free of the font database so it can be tested with any set.
// - JapaneseFontFamilies() / JapaneseFixedFontFamilies(): the same for the installed fonts, for
//   proportional text and for fixed-pitch text (editors, grids of code).
// - ApplyJapaneseApplicationFont(): sets the application font to those families at its current
//   size; returns false (and changes nothing) when no Japanese family is installed.
#include <QFont>
#include <QStringList>

QStringList PreferredJapaneseFamilies();
QStringList PreferredJapaneseFixedFamilies();
QStringList ChooseJapaneseFamilies(const QStringList& preferred, const QStringList& installed,
                                   const QStringList& japanese);

QStringList JapaneseFontFamilies();
QStringList JapaneseFixedFontFamilies();

bool ApplyJapaneseApplicationFont();
