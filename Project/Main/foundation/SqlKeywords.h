#pragma once
// The SQL keyword tables shared by the formatter, the editor's highlighter and the completion list.
//
// Contract:
// - Every table is a constant list of upper-case entries in a fixed order; the order is part of the
//   contract (the completion list shows them in table order). "CREATE TABLE" stands twice in
//   ClauseKeywords on purpose.
// - The formatter and the completion list use ClauseKeywords, LineKeywords, StatementHeads and
//   InlineKeywords; the highlighter uses those four plus JoinWords, PartitionKeyword and
//   FunctionNames.
// - GetSqlKeywordList(list) appends the entries of the four formatter tables in table order,
//   skipping entries the list already holds (compared without regard to case).
#include <QStringList>
#include <array>

// clang-format off
inline constexpr std::array<const char*, 39> ClauseKeywords = {
    "SELECT", "SELECT DISTINCT", "WHERE", "UPDATE", "DELETE", "DELETE FROM", "VALUES", "SET",
    "INSERT", "INSERT INTO", "INSERT ALL INTO", "UPDATE OR INSERT", "UPDATE OR INSERT INTO", "INTO",
    "FROM", "HAVING", "UNION", "UNION ALL", "ORDER BY", "GROUP BY", "CREATE TABLE", ";", "/*", "*/",
    "FOR UPDATE", "FOR UPDATE NOWAIT", "DECLARE", "TRUNCATE", "TRUNCATE TABLE", "CREATE TABLE",
    "DROP TABLE", "MERGE INTO", "USING", "WHEN MATCHED THEN", "WHEN NOT MATCHED THEN", "START WITH",
    "CONNECT BY", "ORDER SIBLINGS BY", "GO",
};

inline constexpr std::array<const char*, 16> LineKeywords = {
    "INTERSECT", "MINUS", "START", "CONNECT", "COMPUTE", "OR", "JOIN", "INNER JOIN", "LEFT JOIN",
    "RIGHT JOIN", "FULL JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN", "FULL OUTER JOIN", "CROSS JOIN",
    "ON",
};

inline constexpr std::array<const char*, 1> PartitionKeyword = {"PARTITION BY"};

inline constexpr std::array<const char*, 5> StatementHeads = {
    "WITH", "CREATE", "ALTER", "CREATE OR ALTER", "USE",
};

inline constexpr std::array<const char*, 25> InlineKeywords = {
    "DISTINCT", "CASE", "WHEN", "THEN", "ELSE", "ORDER", "GROUP", "BY", "BETWEEN", "END", "AS", "NOT",
    "AND", "INNER", "LEFT", "RIGHT", "FULL", "OUTER", "FOR", "IN", "CROSS", "MATCHED", "SUBSTRING",
    "EXISTS", "PRIOR",
};

inline constexpr std::array<const char*, 1> CloseParenthesis = {")"};

inline constexpr std::array<const char*, 9> JoinWords = {
    "INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "FULL JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN",
    "FULL OUTER JOIN", "CROSS JOIN", "USING",
};

inline constexpr std::array<const char*, 15> FunctionNames = {
    "ROW_NUMBER", "OVER", "RANK", "MOD", "ROUND", "CURRENT_DATE", "COALESCE", "NVL", "DECODE", "COUNT",
    "SUM", "AVG", "MAX", "MIN", "ISNULL",
};

inline constexpr std::array<const char*, 3> WindowHeads = {
    "ROW_NUMBER() OVER(", "DENSE_RANK() OVER(", "RANK() OVER(",
};
// clang-format on

// Appends the entries of ClauseKeywords, LineKeywords, StatementHeads and InlineKeywords, in that
// order, that the list does not already hold (compared without regard to case).
void GetSqlKeywordList(QStringList& list);
