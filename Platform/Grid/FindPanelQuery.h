#pragma once
// TFindPanelQuery: the text typed into a grid's find panel, parsed once and matched against the
// display texts of a row's cells.
//
// Syntax: terms separated by blanks; a leading "+" makes a term required and a leading "-"
// excludes it; double quotes group words into one term, blanks kept ("+" or "-" go before the
// opening quote); "%" stands for any run of characters and "_" for exactly one. Matching ignores
// case. A term matches a cell when it occurs anywhere in the cell's text. A row matches when every
// required term matches some cell, no excluded term matches any cell, and, when there are plain
// terms, at least one of them matches some cell. A query of no terms matches every row.
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TFindPanelQuery {
public:
    enum class TTermKind : uint8_t { tkPlain, tkRequired, tkExcluded };
    struct TTerm {
        TTermKind Kind = TTermKind::tkPlain;
        QString Text; // as typed, case folded, wildcards kept
    };

    TFindPanelQuery() = default;
    explicit TFindPanelQuery(const QString& text) { Parse(text); }
    void Parse(const QString& text);
    const std::vector<TTerm>& Terms() const { return FTerms; }
    bool IsEmpty() const { return FTerms.empty(); }

    // A term (its index in Terms) occurs in a text.
    bool TermMatches(int term, const QString& text) const;
    // The row of cells cellCount long whose texts cellText gives matches the query.
    bool Matches(int cellCount, const std::function<QString(int cell)>& cellText) const;
    bool Matches(const QStringList& cells) const;
    // [start, length) pieces of text that the plain and required terms match, in order, not
    // overlapping.
    std::vector<std::pair<int, int>> Highlights(const QString& text) const;

private:
    // The first occurrence of a term in folded text at or after from: its start and length, or
    // start -1.
    std::pair<int, int> Find(int term, const QString& folded, int from) const;

    std::vector<TTerm> FTerms;
    // Per term: the pieces between "%" (each may hold "_"), for the matcher.
    std::vector<QStringList> FPieces;
};
