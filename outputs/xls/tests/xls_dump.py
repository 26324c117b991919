#!/usr/bin/python3
"""Prints a workbook as JSON as an independent reader sees it: sheets in order, which one is
selected, and every cell with its kind and value (dates also as yyyy-mm-dd)."""
import json
import struct
import sys

import xlrd
from xlrd import compdoc

KINDS = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        yield pos, rid, stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x000A and pos >= len(stream.rstrip(b"\0")):
            break


def check_stream(path):
    """Problems of the Workbook stream that xlrd does not look at: record sizes, and the
    EXTSST offsets, which must point at the first string of each bucket."""
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read())
    stream = bytes(doc.get_named_stream("Workbook"))
    problems = []
    sst = []  # (record start, body) of SST and its CONTINUE records
    extsst = None
    in_sst = False
    for pos, rid, body in records(stream):
        if len(body) > 8224:
            problems.append("record 0x%04X at %d longer than 8224" % (rid, pos))
        if rid == 0x00FC:
            in_sst = True
            sst.append((pos, body))
        elif rid == 0x003C and in_sst:
            sst.append((pos, body))
        else:
            in_sst = False
        if rid == 0x00FF:
            extsst = body
    if not sst:
        return problems
    # Walk the strings and note where each begins.
    starts = []
    rec = 0
    off = 8
    total, unique = struct.unpack_from("<II", sst[0][1], 0)
    for _ in range(unique):
        if off >= len(sst[rec][1]):
            rec += 1
            off = 0
        start_pos, body = sst[rec]
        starts.append((start_pos + 4 + off, 4 + off))
        cch = struct.unpack_from("<H", body, off)[0]
        flags = body[off + 2]
        off += 3
        if flags & 0x0C:
            problems.append("rich or phonetic string")
            return problems
        left = cch
        wide = flags & 1
        while True:
            avail = (len(body) - off) // (2 if wide else 1)
            take = min(avail, left)
            off += take * (2 if wide else 1)
            left -= take
            if left == 0:
                break
            rec += 1
            start_pos, body = sst[rec]
            wide = body[0] & 1
            off = 1
    if extsst is None:
        problems.append("no EXTSST")
        return problems
    dsst = struct.unpack_from("<H", extsst, 0)[0]
    buckets = (len(extsst) - 2) // 8
    expected = (unique + dsst - 1) // dsst if unique else 0
    if buckets != expected:
        problems.append("EXTSST has %d buckets, expected %d" % (buckets, expected))
    for b in range(min(buckets, expected)):
        ib, cb, _ = struct.unpack_from("<IHH", extsst, 2 + 8 * b)
        if (ib, cb) != starts[b * dsst]:
            problems.append("EXTSST bucket %d: %r, string at %r" % (b, (ib, cb), starts[b * dsst]))
    return problems


def main():
    book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
    sheets = []
    for sh in book.sheets():
        rows = []
        for r in range(sh.nrows):
            row = []
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                item = {"k": KINDS.get(cell.ctype, str(cell.ctype)), "v": cell.value}
                if cell.ctype == xlrd.XL_CELL_DATE:
                    y, m, d, _, _, _ = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    item["date"] = "%04d-%02d-%02d" % (y, m, d)
                if cell.ctype == xlrd.XL_CELL_BOOLEAN:
                    item["v"] = bool(cell.value)
                row.append(item)
            rows.append(row)
        sheets.append({
            "name": sh.name,
            "selected": bool(sh.sheet_selected),
            "visible": bool(sh.sheet_visible),
            "rows": rows,
        })
    json.dump({"sheets": sheets, "datemode": book.datemode, "problems": check_stream(sys.argv[1])[:5]}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
