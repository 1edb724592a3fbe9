#!/usr/bin/python3
# Writes the seed workbooks of the xlsx fuzz target into corpus/ beside this script.
import os
import zipfile

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
NS = ('xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def book(name, sheet, sst="", styles="", pr=""):
    with zipfile.ZipFile(os.path.join(here, name), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   f'<workbook {NS}>{pr}<sheets><sheet name="一覧" sheetId="1" r:id="rId1"/>'
                   '<sheet name="hidden" sheetId="2" state="hidden" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}sharedStrings" Target="sharedStrings.xml"/>'
                   f'<Relationship Id="rId3" Type="{REL}styles" Target="styles.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", f"<worksheet {NS}>{sheet}</worksheet>")
        z.writestr("xl/sharedStrings.xml", f"<sst {NS}>{sst}</sst>")
        z.writestr("xl/styles.xml", f"<styleSheet {NS}>{styles}</styleSheet>")


book("minimal.xlsx", '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>')
book("rich.xlsx",
     '<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="1"><v>45658.5</v></c>'
     '</row><row><c t="inlineStr"><is><t>in_x000D_line</t></is></c><c t="b"><v>1</v></c><c t="e"><v>#DIV/0!</v></c>'
     '<c s="2"><v>-1234.5678</v></c></row></sheetData><mergeCells><mergeCell ref="A3:C4"/></mergeCells>',
     sst='<si><t>物理名</t></si><si><r><t>論</t></r><r><t>理</t></r><rPh><t>ロン</t></rPh></si>',
     styles='<numFmts><numFmt numFmtId="164" formatCode="#,##0.00;[Red]\\-#,##0.00"/></numFmts>'
            '<cellXfs><xf numFmtId="0"/><xf numFmtId="22"/><xf numFmtId="164"/></cellXfs>',
     pr='<workbookPr date1904="0"/>')

# The hostile shapes, small: many cells, many shared strings, long texts, cells at opposite
# corners of the sheet, a far row in many sheets' worth of one sheet.
book("many_cells.xlsx", "<sheetData>" + "<row>" + "<c><v>1</v></c>" * 150000 + "</row></sheetData>")
book("many_shared_strings.xlsx", "<sheetData/>", sst="<si><t>x</t></si>" * 100000)
book("long_text.xlsx", "<sheetData/>", sst="<si><t>" + "あ" * 600000 + "</t></si>")
book("far_corners.xlsx",
     '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>id</t></is></c></row>'
     '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData>')

# Cells at opposite corners within the 255 columns the file engine reads; a list of more sheets
# than the cap on sheets; many merged areas in rows of their own.
book("corners_255.xlsx",
     '<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>id</t></is></c></row>'
     '<row r="1048576"><c r="IU1048576"><v>1</v></c></row></sheetData>')
with zipfile.ZipFile(os.path.join(here, "many_sheets.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("xl/workbook.xml", f'<workbook {NS}><sheets>' +
               "".join(f'<sheet name="S{i}" sheetId="{i}" r:id="rId1"/>' for i in range(1, 4098)) +
               "</sheets></workbook>")
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{REL}worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr("xl/worksheets/sheet1.xml", f'<worksheet {NS}><sheetData/></worksheet>')
book("many_merges.xlsx",
     '<sheetData><row r="1"><c r="B1"><v>1</v></c></row></sheetData><mergeCells>' +
     "".join(f'<mergeCell ref="B{2 * i + 1}:KZ{2 * i + 1}"/>' for i in range(20000)) + "</mergeCells>")
