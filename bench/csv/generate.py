"""Writes a CSV file of about SIZE_MB megabytes: quoted fields with embedded quotes and line
breaks, Japanese text, numbers and dates, CR LF line ends, UTF-8 without a byte-order mark.
usage: /usr/bin/python3 generate.py FILE SIZE_MB"""
import random
import sys

WORDS = ["東京", "大阪", "名古屋", "顧客", "注文", "明細", "テーブル", "カラム", "インデックス", "データ",
         "SELECT", "FROM", "WHERE", "abc", "xyz", "値", "備考", "株式会社", "ｶﾀｶﾅ", "2026年"]


def field(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return str(rng.randrange(10**9))
    if kind == 1:
        return f"2026-{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d} 12:34:56"
    text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 8)))
    if kind == 2:
        return text
    if kind == 3:
        text += ' "引用" の例'
    if kind == 4 and rng.randrange(4) == 0:
        text += "\r\n二行目"
    return '"' + text.replace('"', '""') + '"'


def main():
    path, size_mb = sys.argv[1], float(sys.argv[2])
    target = int(size_mb * 1_000_000)
    rng = random.Random(20261215)
    written = 0
    with open(path, "wb") as out:
        out.write("id,名前,住所,備考,日時,金額,メモ,区分\r\n".encode("utf-8"))
        while written < target:
            lines = []
            for _ in range(2000):
                lines.append(",".join(field(rng) for _ in range(8)))
            chunk = ("\r\n".join(lines) + "\r\n").encode("utf-8")
            out.write(chunk)
            written += len(chunk)


main()
