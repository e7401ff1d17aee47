#!/usr/bin/env python3
"""Writes the small .xls workbook the workbook tests read: make_workbook.py OUTPUT.xls

make_workbook.py OUTPUT.xls ROWS COLUMNS [declared] writes instead one sheet "Songs" of ROWS x
COLUMNS cells holding a heading, one value below it and, unless "declared" is given, one more in
its last cell; with "declared" the sheet's dimensions record says ROWS x COLUMNS over the two
cells it holds, as a hostile file may."""
import datetime
import struct
import sys

import xlwt

if len(sys.argv) > 2:
    rows, columns = int(sys.argv[2]), int(sys.argv[3])
    declared = sys.argv[4:] == ["declared"]
    book = xlwt.Workbook(encoding="utf-8")
    songs = book.add_sheet("Songs")
    songs.write(0, 0, "Name")
    songs.write(1, 0, "x")
    if not declared:
        songs.write(rows - 1, columns - 1, "last")
    book.save(sys.argv[1])
    if declared:
        data = bytearray(open(sys.argv[1], "rb").read())
        # DIMENSIONS (0x0200, 14 bytes): first row, row past the last, first column, column past the last.
        at = data.find(struct.pack("<HH", 0x0200, 14))
        assert at > 0
        struct.pack_into("<IIHH", data, at + 4, 0, rows, 0, columns)
        open(sys.argv[1], "wb").write(data)
    sys.exit(0)

book = xlwt.Workbook(encoding="utf-8")
volumes = book.add_sheet("Volumes")
volumes.write(0, 0, "Name")
volumes.write(0, 1, "Value")
# Column 2 has no heading; column 3 repeats one.
volumes.write(0, 3, "name")
rows = [("song_a.wav", 80.5, 1, "x"), ("song_a_2.wav", 79, 2, "y"), ("月亮代表我的心.wav", -3.25, "three", None)]
for r, (name, value, third, fourth) in enumerate(rows, start=1):
    volumes.write(r, 0, name)
    volumes.write(r, 1, value)
    volumes.write(r, 2, third)
    if fourth is not None:
        volumes.write(r, 3, fourth)
dates = book.add_sheet("Dates")
dates.write(0, 0, "When")
style = xlwt.easyxf(num_format_str="YYYY-MM-DD HH:MM:SS")
dates.write(1, 0, datetime.datetime(2006, 11, 7, 9, 5, 3), style)
book.add_sheet("Empty")
book.save(sys.argv[1])
