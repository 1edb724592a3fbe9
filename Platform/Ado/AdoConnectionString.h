#pragma once
// ADO (OLE DB) connection strings: "key=value" items separated by ';'.
//
// Contract, as OLE DB reads such a string:
// - Items end at ';'. Blanks around keys and around unquoted values are dropped; empty items
//   (";;", a trailing ';') are skipped.
// - A key runs to the first single '='; "==" inside a key stands for one '=' that belongs to the
//   key. Keys compare without regard to case.
// - A value that starts with '"' or '\'' runs to the matching quote and may hold ';' and '=';
//   the quote character written twice inside stands for one. A value that starts with '{' runs to
//   the matching '}' ("}}" inside stands for '}'), as ODBC strings write it. Anything else is the
//   text up to the next ';'.
// - A malformed item (no '=', text after a closing quote, an unterminated quote or brace) sets ok
//   to false; an item without '=' is skipped, an unterminated value takes the rest of the text.
// - When a key occurs more than once, the LAST occurrence wins, except "Provider", where the
//   FIRST one wins (AdoConnectionStringValue, AdoConnectionStringHas). The item list keeps every
//   occurrence in order.
// - Building (AdoJoinConnectionString): a value holding ';', a quote, a leading '{' or '=' or
//   leading or trailing blanks is quoted, so that no value can add or change another attribute
//   and every value reads back as it was written; a key's '=' is doubled.
// - Passwords: any key containing "password" or "pwd" in any case names a password
//   ("Password", "PWD", "Jet OLEDB:Database Password" ...). AdoMaskConnectionString replaces
//   every such value with "***" (also inside nested strings such as the Extended Properties of
//   MSDASQL, and on malformed text: an item that is not "key=value" but names a password is
//   hidden after its first '='); it is the only form a connection string takes in messages, logs
//   and monitor lines. Nested strings are read eight levels deep; a deeper value that names a
//   password is hidden whole.
#include <QString>
#include <vector>

struct TAdoConnectionItem {
    QString Key;
    QString Value;
    bool operator==(const TAdoConnectionItem&) const = default;
};

std::vector<TAdoConnectionItem> AdoSplitConnectionString(const QString& text, bool* ok = nullptr);
// The value as written in a connection string (quoted when it must be).
QString AdoQuoteValue(const QString& value);
QString AdoJoinConnectionString(const std::vector<TAdoConnectionItem>& items);

// The value of key by the repeat rule above; empty when the key does not occur.
QString AdoConnectionStringValue(const QString& text, const QString& key);
QString AdoItemsValue(const std::vector<TAdoConnectionItem>& items, const QString& key);
bool AdoItemsHas(const std::vector<TAdoConnectionItem>& items, const QString& key);
// Sets key to value: the occurrence that counts is replaced and the other occurrences removed;
// appended when absent.
void AdoSetItemValue(std::vector<TAdoConnectionItem>& items, const QString& key, const QString& value);
// Removes every occurrence of key.
void AdoRemoveItem(std::vector<TAdoConnectionItem>& items, const QString& key);

bool AdoIsPasswordKey(const QString& key);
QString AdoMaskConnectionString(const QString& text);
// The string without its password items (keys and values), for connection information.
QString AdoRemovePasswordItems(const QString& text);
// The same for a connection description as the SQL log file and the connection information
// show it: a ';'-separated string, or items one per line ("Name=Value" lines, as a UniDAC
// connection describes itself, whose values may hold ';'). Each password item is cut out with
// its separator, everything else keeps its place and layout, and any password left inside a
// nested string or a string written across lines is masked.
QString AdoRemovePasswordItemsFromDescription(const QString& text);

// For storing a connection string (settings files): every password value, also those inside a
// nested string such as MSDASQL's Extended Properties, protected for the current user through
// Platform/Secret (Secret::Protect; a value already protected stays as it is). Unprotect turns
// them back into the plain passwords; a plain value from an older file is taken as it is, a
// damaged protected one raises ESecretError. Only the password values are rewritten (quoted as
// AdoQuoteValue writes them): every other item, bare ones such as the "Excel 8.0" of Extended
// Properties too, keeps its text and its order.
QString AdoProtectConnectionString(const QString& text);
QString AdoUnprotectConnectionString(const QString& text);
