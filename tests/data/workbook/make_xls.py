#!/usr/bin/python3
# Writes sample.xls beside this script: the small BIFF workbook the workbook tests read.
# Run with Debian's python3 (python3-xlwt): /usr/bin/python3 tests/data/workbook/make_xls.py
import datetime
import os
import xlwt

book = xlwt.Workbook(encoding="utf-8")
lst = book.add_sheet("テーブル一覧")
lst.write(0, 0, "物理名")
lst.write(0, 1, "論理名")
lst.write(1, 0, "m_customer")
lst.write(1, 1, "顧客マスタ")
lst.write(1, 2, 1234.5)
lst.write(1, 3, datetime.date(2025, 12, 15), xlwt.easyxf(num_format_str="yyyy/m/d"))
lst.write(1, 4, 42)
lst.write(2, 0, "m_order")
cols = book.add_sheet("m_customer")
cols.write(0, 0, "id")
book.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.xls"))
