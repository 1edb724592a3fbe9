#pragma once
// The encoding and code-page lists of the file dialogs and drop-downs, and the guess of a text
// file's encoding from its first bytes.
//
// Contract:
// - FillEncodingList: the seven standard rows ("自動判定" only with withAuto, carrying a null
//   encoding), replacing the list's contents.
// - FillCodePageList: with withAuto the automatic row (code page 0) and the six standard
//   encodings, then always the forty code pages as "%d : %s"; selected becomes 0.
// - DetectEncoding classifies a sample of bytes; byBom tells whether a byte-order mark decided.
//   An encoding found without a mark is given in its form without one (UTF-8 as ANSI, UTF-16
//   that writes no mark), so that text read and saved in it keeps the bytes it had.
//   cutFromLongerText tells that the text goes on past the sample: then a multi-byte UTF-8
//   sequence cut off by the end of the sample counts as a well-formed one (also when it is the
//   only one), so a long UTF-8 file is not taken for EUC-JP or Shift-JIS because the sample ends
//   inside a character. When the sample is the whole text, a cut sequence means it is not UTF-8
//   and the later rules decide. Nothing found: a null encoding.
// - DetectFileEncoding reads at most the first DetectSampleSize bytes of the file (read-only, so
//   other processes may keep it open), and only of a regular file; a missing, unreadable, not
//   regular or shorter than 4 bytes file gives a null encoding. It never raises.
#include "Platform/Text/Encoding.h"

#include <QList>
#include <QString>

struct TEncodingItem {
    QString Text;
    TEncoding Encoding; // null: automatic detection
    bool operator==(const TEncodingItem& o) const { return Text == o.Text && Encoding == o.Encoding; }
};
using TEncodingItems = QList<TEncodingItem>;

struct TCodePageItem {
    QString Text;
    int CodePage; // 0: automatic detection
    bool operator==(const TCodePageItem& o) const { return Text == o.Text && CodePage == o.CodePage; }
};
using TCodePageItems = QList<TCodePageItem>;

constexpr int DetectSampleSize = 16384;

void FillEncodingList(TEncodingItems& list, bool withAuto);
void FillCodePageList(TCodePageItems& list, bool withAuto, int& selected);

TEncoding DetectEncoding(const QByteArray& sample, bool* byBom = nullptr, bool cutFromLongerText = false);
TEncoding DetectFileEncoding(const QString& FileName);
