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
// true. foCaseInsensitive makes text comparisons and LIKE ignore case.
//
// A malformed expression raises EFilterError naming the 1-based position; an expression is never
// accepted halfway.
#include "Platform/Data/RowStore.h"

#include <QString>
#include <memory>

class TDataSet;

class TFilterExpression {
public:
    // Parses the text and binds names to the dataset's fields (it must be open).
    TFilterExpression(const QString& text, const TDataSet& dataSet, unsigned options);
    ~TFilterExpression();
    bool Matches(TRowId row) const;

    struct Node;

private:
    std::unique_ptr<Node> FRoot;
    const TDataSet& FDataSet;
    unsigned FOptions;
};
