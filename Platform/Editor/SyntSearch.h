#pragma once
// Finding and replacing text the way the editors' find and replace dialogs do it, on a QString.
//
// Contract:
// - SyntFindText looks for pattern in text. Forward it gives the first match that starts at or
//   after from; backward the last match that ends at or before from. No match: Start -1.
//   Options: MatchCase (otherwise letters compare without regard to case, also in a regular
//   expression), WholeWord (the characters just outside the match are not word characters:
//   letters, digits, marks and "_", Japanese included), RegExp (pattern is a Perl-style regular
//   expression; an invalid one raises ESyntSearchError with the expression's error). An empty
//   pattern never matches.
// - SyntReplacementText gives what replaces one match: the replace text as it stands, or for a
//   regular expression the replace text with \0 .. \9 standing for the captured groups (\\ for
//   one backslash).
// - SyntMatches reports whether the selection text is exactly one match of pattern (what replace
//   checks before it replaces a selection).
#include "Platform/Core/Exception.h"

#include <QString>
#include <QStringList>

ORVANTA_EXCEPTION_CLASS(ESyntSearchError, Exception)

struct TSyntSearchOptions {
    bool MatchCase = false;
    bool WholeWord = false;
    bool RegExp = false;
    bool Backward = false;
};

struct TSyntMatch {
    int Start = -1;
    int Length = 0;
    QStringList Captures; // RegExp: group 0 .. n
    bool Found() const { return Start >= 0; }
};

TSyntMatch SyntFindText(const QString& text, const QString& pattern, const TSyntSearchOptions& options,
                        int from);
QString SyntReplacementText(const TSyntMatch& match, const QString& replaceText,
                            const TSyntSearchOptions& options);
bool SyntMatches(const QString& selection, const QString& pattern, const TSyntSearchOptions& options);
bool SyntIsWordChar(QChar c);
