// The spreadsheet worker script, run by the office suite's Python with four arguments: pipe name,
// source path, target path, settings JSON. Exit code 0 only after the PDF was stored; any failure
// ends it with 2.
#include "src/conversion/office/spreadsheet_layout.h"

namespace zarvo {

// The script gives each visible sheet its own copy of its page style, because sheets may share one
// and a change would then reach them all. Paper sizes are in hundredths of a millimetre: A4 on a
// landscape style becomes 29700 wide and 21000 high. Orientation comes after paper size, since it
// reorders the resulting width and height by their minimum and maximum. Scale "sheet" fits a sheet
// on one page, while "width" sets ScaleToPagesY to 0 and leaves the page count downwards free. The
// finally block closes the document before terminating the desktop, which also ends the listening
// suite process.
const char* const kCalcExportScript = R"PY(import json
import os
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

READONLY = 16
PAPER = {"A4": (21000, 29700), "Letter": (21590, 27940)}


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext"
    # A fresh profile makes the suite's first start slow (well over 15 s on a busy machine); wait
    # up to a minute for it to listen. The program's own limit still bounds the whole run.
    for _ in range(600):
        try:
            return resolver.resolve(url)
        except Exception:
            time.sleep(0.1)
    raise RuntimeError("Unable to connect to the private conversion process")


def apply_settings(doc, settings):
    styles = doc.StyleFamilies.getByName("PageStyles")
    sheets = doc.Sheets
    for index in range(sheets.Count):
        sheet = sheets.getByIndex(index)
        if not sheet.IsVisible:
            continue
        source = styles.getByName(sheet.PageStyle)
        name = "ZarurOZI_%d" % index
        while styles.hasByName(name):
            name += "_"
        style = doc.createInstance("com.sun.star.style.PageStyle")
        styles.insertByName(name, style)
        for p in source.PropertySetInfo.Properties:
            if p.Attributes & READONLY:
                continue
            try:
                style.setPropertyValue(p.Name, source.getPropertyValue(p.Name))
            except Exception:
                pass
        sheet.PageStyle = name
        if settings["pageSize"] != "source":
            width, height = PAPER["A4"] if settings["pageSize"] == "A4" else PAPER["Letter"]
            if style.IsLandscape:
                style.Width = height
                style.Height = width
            else:
                style.Width = width
                style.Height = height
        if settings["orientation"] != "source":
            w = min(style.Width, style.Height)
            h = max(style.Width, style.Height)
            landscape = settings["orientation"] == "landscape"
            style.IsLandscape = landscape
            style.Width = h if landscape else w
            style.Height = w if landscape else h
        if settings["scale"] != "source":
            style.PageScale = 100
            style.ScaleToPages = 0
            style.ScaleToPagesX = 1
            style.ScaleToPagesY = 1 if settings["scale"] == "sheet" else 0


def main():
    if len(sys.argv) != 5:
        raise RuntimeError("expected four arguments")
    pipe, source, target, settings_text = sys.argv[1:]
    settings = json.loads(settings_text)
    context = connect(pipe)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    doc = None
    try:
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(source), "_blank", 0,
            (prop("Hidden", True), prop("ReadOnly", True), prop("Silent", True),
             prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0)))
        if doc is None or not doc.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            raise RuntimeError("Unable to open spreadsheet")
        apply_settings(doc, settings)
        doc.storeToURL(uno.systemPathToFileUrl(target),
                       (prop("FilterName", "calc_pdf_Export"), prop("Overwrite", False)))
    finally:
        if doc is not None:
            try:
                doc.close(True)
            except Exception:
                pass
        try:
            desktop.terminate()
        except Exception:
            pass


if __name__ == "__main__":
    try:
        main()
    except BaseException:
        os._exit(2)
    os._exit(0)
)PY";

}  // namespace zarvo
