#!/usr/bin/env python3
"""Reads Word, Excel and PowerPoint files with libraries of their own and prints what they hold as JSON.

Usage: readOffice.py word|excel|pptx FILE
"""
import json
import re
import sys
import zipfile


def word(path):
    import docx
    from docx.enum.section import WD_ORIENT

    document = docx.Document(path)
    return {
        "paragraphs": [p.text for p in document.paragraphs if p.text],
        "tables": [[[c.text for c in row.cells] for row in t.rows] for t in document.tables],
        "sections": [
            {
                "width": s.page_width.twips if s.page_width is not None else None,
                "height": s.page_height.twips if s.page_height is not None else None,
                "landscape": s.orientation == WD_ORIENT.LANDSCAPE,
                "margin": s.left_margin.twips if s.left_margin is not None else None,
            }
            for s in document.sections
        ],
        "images": len(document.inline_shapes),
        "creator": document.core_properties.author,
        "title": document.core_properties.title,
    }


def excel(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None:
                    cells[c.coordinate] = {"value": c.value, "type": c.data_type, "font": c.font.name}
        sheets.append(
            {
                "name": ws.title,
                "freeze": ws.freeze_panes,
                "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
                "cells": cells,
            }
        )
    return {"sheets": sheets, "creator": book.properties.creator}


def pptx(path):
    with zipfile.ZipFile(path) as z:
        presentation = z.read("ppt/presentation.xml").decode("utf-8")
        size = re.search(r'<p:sldSz[^>]*cx="(\d+)"[^>]*cy="(\d+)"', presentation)
        slide_names = sorted(
            (n for n in z.namelist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)),
            key=lambda n: int(re.search(r"(\d+)", n.rsplit("/", 1)[1]).group(1)),
        )
        slides = []
        for name in slide_names:
            xml = z.read(name).decode("utf-8")
            pictures = []
            for pic in re.findall(r"<p:pic>.*?</p:pic>", xml, re.S):
                off = re.search(r'<a:off x="(-?\d+)" y="(-?\d+)"', pic)
                ext = re.search(r'<a:ext cx="(\d+)" cy="(\d+)"', pic)
                pictures.append([int(off.group(1)), int(off.group(2)), int(ext.group(1)), int(ext.group(2))])
            texts = re.findall(r"<a:t>([^<]*)</a:t>", xml)
            slides.append({"pictures": pictures, "texts": texts})
        core = z.read("docProps/core.xml").decode("utf-8") if "docProps/core.xml" in z.namelist() else ""
    return {"size": [int(size.group(1)), int(size.group(2))], "slides": slides, "core": core}


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    print(json.dumps({"word": word, "excel": excel, "pptx": pptx}[kind](path), default=str))
