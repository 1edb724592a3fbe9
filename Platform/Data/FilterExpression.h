#pragma once
// Filter expressions of datasets.
//
// Grammar (keywords in any case):
//   expr    := or
//   or      := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | primary
//   primary := ( expr ) | operand [ cmp operand | [NOT] LIKE operand | IS [NOT] NULL ]
//   cmp     := = | <> | != | < | > | <= | >=
//   operand := name | [name with any characters] | 'text' ('' inside is one quote) | number
//            | NULL | TRUE | FALSE
// "= NULL" means IS NULL and "<> NULL" means IS NOT NULL. LIKE takes % (any run) and _ (one
// character). Text compared with a date or time field is read as a date with the process format
// settings, with a number field as a number. Comparisons follow SQL's three-valued logic: a NULL
// operand makes a comparison unknown, and a record is accepted only when the whole expression is
// true. Case-insensitive expressions (the dataset's foCaseInsensitive) make text comparisons and
// LIKE ignore case.
//
// A malformed expression raises EFilterError naming the 1-based position; an expression is never
// accepted halfway. Parentheses nest at most 256 deep (a deeper one is refused at its "("); chains
// of one operator and runs of NOT may be of any length and take time in proportion to it.
#include "Platform/Data/RowStore.h"

#include <QString>
#include <memory>

class TFields;

class TFilterExpression {
public:
    // Parses the text and binds names to the fields of an open dataset; rows are read from the
    // store behind those fields. The expression is valid while the fields and the store are (the
    // dataset drops it when it closes).
    TFilterExpression(const QString& text, const TFields& fields, const TRowStore& store,
                      bool caseInsensitive);
    ~TFilterExpression();
    bool Matches(TRowId row) const;

    struct Node;

private:
    std::unique_ptr<Node> FRoot;
    const TRowStore& FStore;
    bool FCaseInsensitive;
};
