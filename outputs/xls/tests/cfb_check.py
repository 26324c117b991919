#!/usr/bin/python3
"""Reads a compound document with olefile, which reports any structural defect it finds, and
checks what Excel insists on but olefile lets pass. Arguments: the file, then NAME=FILE pairs
whose stream NAME must hold exactly the bytes of FILE (NAME= only asks that it be there). Prints {"problems": [...]} as JSON."""
import json
import struct
import sys

import olefile


def main():
    path = sys.argv[1]
    expected = dict(arg.split("=", 1) for arg in sys.argv[2:])
    problems = []
    with open(path, "rb") as f:
        data = f.read()
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    except Exception as e:  # olefile raises its own IOError subclasses and struct errors
        print(json.dumps({"problems": ["olefile: %s" % e]}))
        return
    if (len(data) - 512) % 512:
        problems.append("file size %d is not whole sectors" % len(data))
    if ole.sectorsize != 512 or ole.minor_version != 0x3E or ole.dll_version != 3:
        problems.append("not a version 3 file with 512-byte sectors")
    if data[8:24] != b"\0" * 16:
        problems.append("header CLSID not zero")
    if struct.unpack_from("<I", data, 40)[0] != 0:
        problems.append("directory sector count must be 0 in version 3")
    for entry in ole.direntries:
        if entry is None:
            continue
        if entry.color != 1:
            problems.append("%s: not black" % entry.name)
        if entry.clsid not in ("", "00000000-0000-0000-0000-000000000000"):
            problems.append("%s: CLSID %s" % (entry.name, entry.clsid))
    listed = ["/".join(p) for p in ole.listdir()]
    if sorted(listed) != sorted(expected):
        problems.append("streams %s, expected %s" % (listed, sorted(expected)))
    for name, source in expected.items():
        if not ole.exists(name) or not source:
            continue
        with open(source, "rb") as f:
            want = f.read()
        got = ole.openstream(name).read()
        if ole.get_size(name) != len(want):
            problems.append("%s: size %d, expected %d" % (name, ole.get_size(name), len(want)))
        if got != want:
            problems.append("%s: content differs" % name)
    ole.close()
    print(json.dumps({"problems": problems}))


main()
