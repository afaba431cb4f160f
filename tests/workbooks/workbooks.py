#!/usr/bin/python3
"""Workbooks for the tests, written at test time by a spreadsheet library
of its own (openpyxl) or, for OpenDocument and for damaged and hostile
files, by hand with zipfile; and a written .xlsx read back by openpyxl.

  workbooks.py xlsx OUT DESC      DESC: JSON {"sheets": [{"name", "rows",
                                  "merges"}], "shared": bool}; a cell
                                  "date:YYYY-MM-DD" is a date, numbers are
                                  numbers
  workbooks.py ods OUT DESC       the same sheets as OpenDocument
  workbooks.py hostile KIND OUT   bomb, liar, deep, dtd, hugecell, outside,
                                  docx, badstring
  workbooks.py read IN            prints JSON: sheets, rows, types, fills,
                                  frozen, filter, widths
"""
import datetime
import io
import json
import re
import sys
import zipfile
from xml.sax.saxutils import escape


def cell_value(v):
    if isinstance(v, str) and v.startswith("date:"):
        return datetime.datetime.strptime(v[5:], "%Y-%m-%d")
    return v


def write_xlsx(out, desc):
    import openpyxl
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for sheet in desc["sheets"]:
        ws = wb.create_sheet(sheet["name"])
        for r, row in enumerate(sheet.get("rows", []), start=1):
            for c, v in enumerate(row, start=1):
                if v is not None and v != "":
                    ws.cell(row=r, column=c, value=cell_value(v))
        for m in sheet.get("merges", []):
            ws.merge_cells(m)
    buf = io.BytesIO()
    wb.save(buf)
    data = buf.getvalue()
    if desc.get("shared"):
        data = to_shared_strings(data)
    with open(out, "wb") as f:
        f.write(data)


def to_shared_strings(data):
    """The same workbook with its inline strings moved to a shared strings
    part, as Excel writes them; the first one as rich text with a phonetic
    run that is not part of its text."""
    src = zipfile.ZipFile(io.BytesIO(data))
    strings = []

    def shared(m):
        strings.append(m.group(2))
        return '%st="s"><v>%d</v></c>' % (m.group(1), len(strings) - 1)

    out = io.BytesIO()
    dst = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
    for info in src.infolist():
        body = src.read(info.filename)
        if info.filename == "xl/_rels/workbook.xml.rels":
            continue
        if info.filename.startswith("xl/worksheets/"):
            body = re.sub(rb'(<c [^>]*?)t="inlineStr"><is><t[^>]*>(.*?)</t></is></c>',
                          lambda m: shared_bytes(m, strings), body)
        dst.writestr(info.filename, body)
    items = []
    rich = False
    for s in strings:
        if not rich and len(s) > 1:
            rich = True
            items.append("<si><r><t>%s</t></r><r><rPr><b/></rPr><t>%s</t></r>"
                         "<rPh sb=\"0\" eb=\"1\"><t>PHON</t></rPh></si>" % (s[:1], s[1:]))
        else:
            items.append("<si><t xml:space=\"preserve\">%s</t></si>" % s)
    sst = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/'
           'spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
           % (len(strings), len(strings), "".join(items)))
    dst.writestr("xl/sharedStrings.xml", sst.encode())
    rels = src.read("xl/_rels/workbook.xml.rels").decode()
    rels = rels.replace("</Relationships>",
                        '<Relationship Id="rIdSst" Type="http://schemas.openxmlformats.org/'
                        'officeDocument/2006/relationships/sharedStrings" '
                        'Target="sharedStrings.xml"/></Relationships>')
    dst.writestr("xl/_rels/workbook.xml.rels", rels)
    dst.close()
    return out.getvalue()


def shared_bytes(m, strings):
    strings.append(m.group(2).decode())
    return m.group(1) + b't="s"><v>' + str(len(strings) - 1).encode() + b"</v></c>"


ODS_NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
          'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
          'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3"')


def ods_cell(v):
    if v is None or v == "":
        return '<table:table-cell table:number-columns-repeated="3"/>'
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p>'
                '</table:table-cell>' % (v, v))
    if isinstance(v, str) and v.startswith("date:"):
        d = v[5:]
        shown = "%s/%s/%s" % (d[8:10], d[5:7], d[0:4])
        return ('<table:table-cell office:value-type="date" office:date-value="%s">'
                '<text:p>%s</text:p></table:table-cell>' % (d, shown))
    text = escape(v)
    text = text.replace("  ", ' <text:s text:c="1"/>')
    return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
            '<office:annotation><text:p>nota</text:p></office:annotation></table:table-cell>'
            % text)


def write_ods(out, desc):
    tables = []
    for sheet in desc["sheets"]:
        rows = []
        merged = {}
        for m in sheet.get("merges", []):
            a, b = m.split(":")
            merged[a] = b
        for r, row in enumerate(sheet.get("rows", []), start=1):
            cells = []
            skip = 0
            for c, v in enumerate(row, start=1):
                ref = "%s%d" % (chr(64 + c), r)
                if skip:
                    skip -= 1
                    cells.append("<table:covered-table-cell><text:p>%s</text:p>"
                                 "</table:covered-table-cell>" % escape(str(v or "")))
                    continue
                if ref in merged:
                    span = ord(merged[ref][0]) - ord(ref[0]) + 1
                    skip = span - 1
                    cells.append(ods_cell(v).replace(
                        "<table:table-cell ",
                        '<table:table-cell table:number-columns-spanned="%d" ' % span, 1))
                else:
                    cells.append(ods_cell(v))
            # LibreOffice repeats an empty cell to the last column.
            cells.append('<table:table-cell table:number-columns-repeated="16380"/>')
            rows.append("<table:table-row>%s</table:table-row>" % "".join(cells))
        rows.append('<table:table-row table:number-rows-repeated="1048000">'
                    '<table:table-cell table:number-columns-repeated="16384"/></table:table-row>')
        tables.append('<table:table table:name="%s">%s</table:table>'
                      % (escape(sheet["name"]), "".join(rows)))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s><office:body>'
               '<office:spreadsheet>%s</office:spreadsheet></office:body>'
               '</office:document-content>' % (ODS_NS, "".join(tables)))
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content.encode(), zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", "<manifest/>", zipfile.ZIP_DEFLATED)


def minimal_xlsx(sheet_xml, extra=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.'
                   'org/officeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
                   '<sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.'
                   'org/officeDocument/2006/relationships/worksheet" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
        for name, body in (extra or {}).items():
            z.writestr(name, body)
    return buf.getvalue()


def sheet(rows_xml):
    return ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            "<sheetData>%s</sheetData></worksheet>" % rows_xml)


def hostile(kind, out):
    name_row = '<row r="1"><c r="A1" t="inlineStr"><is><t>nombre</t></is></c></row>'
    if kind in ("bomb", "liar"):
        # 300 MiB of blanks inside a cell: some hundreds of KiB zipped.
        filler = b" " * (300 << 20)
        body = sheet(name_row + '<row r="2"><c r="A2" t="inlineStr"><is><t>').encode()
        body += filler + b"</t></is></c></row></sheetData></worksheet>"
        data = minimal_xlsx(body)
        if kind == "liar":
            data = lie_about_size(data, b"xl/worksheets/sheet1.xml")
    elif kind == "deep":
        data = minimal_xlsx(sheet(name_row + "<x>" * 5000 + "</x>" * 5000))
    elif kind == "dtd":
        data = minimal_xlsx('<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa">'
                            '<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
                            + sheet(name_row + '<row r="2"><c r="A2" t="inlineStr"><is><t>&b;'
                                    "</t></is></c></row>"))
    elif kind == "hugecell":
        data = minimal_xlsx(sheet(name_row + '<row r="2"><c r="A2" t="inlineStr"><is><t>'
                                  + "a" * (2 << 20) + "</t></is></c></row>"))
    elif kind == "outside":
        data = minimal_xlsx(sheet(name_row + '<row r="2"><c r="ZZZZ2" t="inlineStr"><is><t>x'
                                  "</t></is></c></row>"))
    elif kind == "badstring":
        data = minimal_xlsx(sheet(name_row + '<row r="2"><c r="A2" t="s"><v>7</v></c></row>'))
    elif kind == "docx":
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("word/document.xml", "<document/>")
        data = buf.getvalue()
    else:
        raise SystemExit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(data)


def lie_about_size(data, name):
    """The archive with `name`'s inflated size given as 1000 bytes in both
    of its headers."""
    data = bytearray(data)
    for sig, name_len_at, size_at, name_at in ((b"PK\x03\x04", 26, 22, 30),
                                               (b"PK\x01\x02", 28, 24, 46)):
        pos = 0
        while True:
            pos = data.find(sig, pos)
            if pos < 0:
                break
            n = int.from_bytes(data[pos + name_len_at:pos + name_len_at + 2], "little")
            if bytes(data[pos + name_at:pos + name_at + n]) == name:
                data[pos + size_at:pos + size_at + 4] = (1000).to_bytes(4, "little")
            pos += 4
    return bytes(data)


def read_xlsx(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    result = {"sheets": wb.sheetnames}
    ws = wb.worksheets[0]
    result["rows"] = [[c.value for c in row] for row in ws.iter_rows()]
    result["types"] = sorted({c.data_type for row in ws.iter_rows() for c in row
                              if c.value is not None})
    result["fills"] = [[(c.fill.fgColor.rgb if c.fill and c.fill.fill_type else None)
                        for c in row] for row in ws.iter_rows()]
    result["frozen"] = ws.freeze_panes
    result["filter"] = ws.auto_filter.ref
    result["widths"] = {k: v.width for k, v in ws.column_dimensions.items()}
    json.dump(result, sys.stdout, ensure_ascii=False, default=str)


def main():
    cmd = sys.argv[1]
    if cmd == "xlsx":
        write_xlsx(sys.argv[2], json.loads(sys.argv[3]))
    elif cmd == "ods":
        write_ods(sys.argv[2], json.loads(sys.argv[3]))
    elif cmd == "hostile":
        hostile(sys.argv[2], sys.argv[3])
    elif cmd == "read":
        read_xlsx(sys.argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
