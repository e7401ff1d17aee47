#!/usr/bin/env python3
"""Writes the small .xls workbook the workbook tests read: make_workbook.py OUTPUT.xls"""
import datetime
import sys

import xlwt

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
