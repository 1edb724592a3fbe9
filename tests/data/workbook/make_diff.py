#!/usr/bin/python3
# Writes the same workbooks twice beside this script: as .xls with xlwt and as .xlsx with openpyxl
# (diff.xls/diff.xlsx in the 1900 date system, diff1904.xls/diff1904.xlsx in the 1904 one). The
# workbook tests read both and compare every cell.
# Run with Debian's python3 (python3-xlwt, python3-openpyxl): /usr/bin/python3 tests/data/workbook/make_diff.py
import datetime
import os

import openpyxl
import xlwt
from openpyxl.utils.datetime import CALENDAR_MAC_1904

here = os.path.dirname(os.path.abspath(__file__))

FORMATS = ["General", "0", "0.00", "#,##0", "#,##0.00", "0%", "0.00%", "0.00E+00", "h:mm:ss", "h:mm",
           "yyyy/m/d", "yyyy/m/d h:mm", 'yyyy"年"m"月"d"日"', '0.000"kg"', "#,##0.00;[Red]-#,##0.00",
           "[h]:mm:ss", "@"]


def main_sheet():
    """Cells as (row, col, value, format) and merged areas as (row1, row2, col1, col2, value)."""
    cells = []
    heads = ["物理名", "論理名", "数値", "日付", "日時", "時刻", "割合", "単位"]
    for c, h in enumerate(heads):
        cells.append((0, c, h, "General"))
    numbers = [0, 1, -1, 42, 1234.5, -1234.5678, 0.1, 1e15, 1.5e-7, 123456789, 2 ** 31, -(2 ** 29), 3.25]
    for i, n in enumerate(numbers):
        r = i + 1
        cells.append((r, 0, "m_table_%d" % i, "General"))
        cells.append((r, 1, "テーブル%d 番" % i if i % 2 else "table %d é" % i, "General"))
        cells.append((r, 2, n, FORMATS[i % len(FORMATS)]))
        cells.append((r, 3, datetime.date(2000 + i, 1 + i % 12, 1 + (i * 3) % 28), "yyyy/m/d"))
        cells.append((r, 4, datetime.datetime(2025, 12, 15, i % 24, (i * 7) % 60, (i * 13) % 60), "yyyy/m/d h:mm"))
        cells.append((r, 5, datetime.time(i % 24, (i * 11) % 60, (i * 17) % 60), "h:mm:ss"))
        cells.append((r, 6, i / 40, "0.00%"))
        cells.append((r, 7, n, '0.000"kg"'))
    cells.append((15, 0, True, "General"))
    cells.append((15, 1, False, "General"))
    cells.append((15, 2, datetime.date(2025, 1, 1), 'yyyy"年"m"月"d"日"'))
    merged = [(17, 18, 0, 2, "結合した見出し"), (17, 17, 4, 6, "横に結合"), (20, 23, 7, 7, 99.5)]
    return cells, merged


def long_strings():
    """Enough texts to fill several CONTINUE records of the shared string table."""
    cells = []
    for i in range(700):
        if i % 3 == 0:
            s = "ascii text %d " % i * (1 + i % 4)
        elif i % 3 == 1:
            s = "日本語の文字列%d" % i * (1 + i % 5)
        else:
            s = "mixed é %d 混在" % i
        cells.append((i, 0, s, "General"))
    cells.append((0, 1, "長" * 9000, "General"))  # longer than one record
    cells.append((1, 1, "x" * 9000, "General"))
    return cells, []


def date_sheet():
    cells = []
    for i in range(10):
        cells.append((i, 0, datetime.date(1904 + i * 11, 1 + i, 1 + i * 2), "yyyy/m/d"))
        cells.append((i, 1, datetime.datetime(1990, 5, 6, 7, 8, 9) + datetime.timedelta(days=i * 400), "yyyy/m/d h:mm"))
    return cells, [(12, 13, 0, 1, "日付")]


def write_xls(path, sheets, date1904):
    book = xlwt.Workbook(encoding="utf-8")
    book.dates_1904 = date1904
    styles = {}
    for name, hidden, (cells, merged) in sheets:
        ws = book.add_sheet(name)
        if hidden:
            ws.visibility = 1
        for r, c, v, fmt in cells:
            if fmt not in styles:
                styles[fmt] = xlwt.easyxf(num_format_str=fmt)
            ws.write(r, c, v, styles[fmt])
        for r1, r2, c1, c2, v in merged:
            ws.write_merge(r1, r2, c1, c2, v)
    book.save(path)


def write_xlsx(path, sheets, date1904):
    book = openpyxl.Workbook()
    book.remove(book.active)
    if date1904:
        book.epoch = CALENDAR_MAC_1904
    for name, hidden, (cells, merged) in sheets:
        ws = book.create_sheet(name)
        if hidden:
            ws.sheet_state = "hidden"
        for r, c, v, fmt in cells:
            cell = ws.cell(row=r + 1, column=c + 1, value=v)
            cell.number_format = fmt
        for r1, r2, c1, c2, v in merged:
            ws.cell(row=r1 + 1, column=c1 + 1, value=v)
            ws.merge_cells(start_row=r1 + 1, end_row=r2 + 1, start_column=c1 + 1, end_column=c2 + 1)
    book.save(path)


sheets = [("一覧", False, main_sheet()), ("長い文字列", False, long_strings()), ("隠し", True, ([(0, 0, "x", "General")], []))]
write_xls(os.path.join(here, "diff.xls"), sheets, False)
write_xlsx(os.path.join(here, "diff.xlsx"), sheets, False)
dates = [("日付", False, date_sheet())]
write_xls(os.path.join(here, "diff1904.xls"), dates, True)
write_xlsx(os.path.join(here, "diff1904.xlsx"), dates, True)
