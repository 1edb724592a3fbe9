#include "Platform/Grid/FindPanelQuery.h"

namespace {

bool IsBlank(QChar c) {
    return c.isSpace();
}

// piece (folded, "_" standing for one character) matches text at position at.
bool PieceAt(const QString& text, int at, const QString& piece) {
    if (at + piece.size() > text.size())
        return false;
    for (int i = 0; i < piece.size(); ++i)
        if (piece[i] != u'_' && piece[i] != text[at + i])
            return false;
    return true;
}

// The first position at or after from where piece matches, -1 when none.
int FindPiece(const QString& text, const QString& piece, int from) {
    if (!piece.contains(u'_'))
        return int(text.indexOf(piece, from));
    for (int at = from; at + piece.size() <= text.size(); ++at)
        if (PieceAt(text, at, piece))
            return at;
    return -1;
}

} // namespace

void TFindPanelQuery::Parse(const QString& text) {
    FTerms.clear();
    FPieces.clear();
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        TTerm term;
        if (text[i] == u'+' || text[i] == u'-') {
            term.Kind = text[i] == u'+' ? TTermKind::tkRequired : TTermKind::tkExcluded;
            ++i;
        }
        QString body;
        // A term runs to the next blank outside quotes; quotes group words and are not part of
        // the text (an unclosed quote runs to the end).
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            if (text[i] == u'"')
                quoted = !quoted;
            else
                body += text[i];
            ++i;
        }
        if (body.isEmpty())
            continue; // a lone "+", "-" or "" asks for nothing
        term.Text = body.toCaseFolded();
        // "Occurs in the text" makes a leading or trailing "%" say nothing more.
        QStringList pieces = term.Text.split(u'%');
        while (pieces.size() > 1 && pieces.front().isEmpty())
            pieces.removeFirst();
        while (pieces.size() > 1 && pieces.back().isEmpty())
            pieces.removeLast();
        FPieces.push_back(pieces);
        FTerms.push_back(std::move(term));
    }
}

std::pair<int, int> TFindPanelQuery::Find(int term, const QString& folded, int from) const {
    const QStringList& pieces = FPieces[size_t(term)];
    int start = -1;
    int at = from;
    for (const QString& piece : pieces) {
        int found = FindPiece(folded, piece, at);
        if (found < 0)
            return {-1, 0};
        if (start < 0)
            start = found;
        at = found + int(piece.size());
    }
    return {start, at - start};
}

bool TFindPanelQuery::TermMatches(int term, const QString& text) const {
    if (term < 0 || term >= int(FTerms.size()))
        return false;
    return Find(term, text.toCaseFolded(), 0).first >= 0;
}

bool TFindPanelQuery::Matches(int cellCount, const std::function<QString(int cell)>& cellText) const {
    if (FTerms.empty())
        return true;
    std::vector<uint8_t> hit(FTerms.size(), 0);
    for (int c = 0; c < cellCount; ++c) {
        const QString folded = cellText(c).toCaseFolded();
        for (size_t t = 0; t < FTerms.size(); ++t)
            if (!hit[t] && Find(int(t), folded, 0).first >= 0)
                hit[t] = 1;
    }
    bool anyPlain = false, plainHit = false;
    for (size_t t = 0; t < FTerms.size(); ++t) {
        switch (FTerms[t].Kind) {
        case TTermKind::tkRequired:
            if (!hit[t])
                return false;
            break;
        case TTermKind::tkExcluded:
            if (hit[t])
                return false;
            break;
        case TTermKind::tkPlain:
            anyPlain = true;
            plainHit = plainHit || hit[t];
            break;
        }
    }
    return !anyPlain || plainHit;
}

bool TFindPanelQuery::Matches(const QStringList& cells) const {
    return Matches(int(cells.size()), [&cells](int c) { return cells[c]; });
}

std::vector<std::pair<int, int>> TFindPanelQuery::Highlights(const QString& text) const {
    std::vector<std::pair<int, int>> out;
    if (FTerms.empty() || text.isEmpty())
        return out;
    // Simple case folding keeps every character's length, so positions in the folded text are
    // positions in the text.
    const QString folded = text.toCaseFolded();
    int at = 0;
    while (at < folded.size()) {
        // The earliest (then longest) match of any wanted term from here on.
        std::pair<int, int> best{-1, 0};
        for (size_t t = 0; t < FTerms.size(); ++t) {
            if (FTerms[t].Kind == TTermKind::tkExcluded)
                continue;
            std::pair<int, int> m = Find(int(t), folded, at);
            if (m.first < 0 || m.second == 0)
                continue;
            if (best.first < 0 || m.first < best.first || (m.first == best.first && m.second > best.second))
                best = m;
        }
        if (best.first < 0)
            break;
        out.push_back(best);
        at = best.first + best.second;
    }
    return out;
}
