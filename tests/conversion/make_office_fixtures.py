"""Makes the Office documents the conversion tests convert.

Run with Debian's /usr/bin/python3 (python3-uno): starts a private headless LibreOffice listener,
builds the documents through its scripting interface and stores them in the output folder.
"""
import os
import shutil
import subprocess
import sys
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

SOFFICE = "/usr/lib/libreoffice/program/soffice"


def props(**values):
    out = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name = name
        p.Value = value
        out.append(p)
    return tuple(out)


def connect(pipe, listener):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    # A first start makes a new profile, which takes minutes on a loaded machine.
    for _ in range(3000):
        if listener.poll() is not None:
            raise RuntimeError("LibreOffice ended before it listened")
        try:
            return resolver.resolve(
                "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except NoConnectException:
            time.sleep(0.1)
    raise RuntimeError("no connection to LibreOffice")


def store(doc, path, filter_name, **extra):
    doc.storeToURL(uno.systemPathToFileUrl(path), props(FilterName=filter_name, Overwrite=True, **extra))


def writer_document(desktop, pages):
    doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, props(Hidden=True))
    style = doc.StyleFamilies.getByName("PageStyles").getByName("Standard")
    style.IsLandscape = False
    style.Width = 21000
    style.Height = 29700
    text = doc.Text
    cursor = text.createTextCursor()
    for index in range(pages):
        if index:
            text.insertControlCharacter(cursor, 0, False)  # paragraph break
            cursor.BreakType = uno.Enum("com.sun.star.style.BreakType", "PAGE_BEFORE")
        text.insertString(cursor, "Page %d of the conversion fixture." % (index + 1), False)
    return doc


def calc_document(desktop):
    """Two visible sheets and one hidden one, every sheet on US Letter portrait."""
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props(Hidden=True))
    style = doc.StyleFamilies.getByName("PageStyles").getByName("Default")
    style.IsLandscape = False
    style.Width = 21590
    style.Height = 27940
    sheets = doc.Sheets
    sheets.insertNewByName("Second", 1)
    sheets.insertNewByName("Hidden", 2)
    for index in range(3):
        sheet = sheets.getByIndex(index)
        for row in range(5):
            sheet.getCellByPosition(0, row).setString("Sheet %d row %d" % (index, row))
            sheet.getCellByPosition(1, row).setValue(row * 10 + index)
    sheets.getByIndex(2).IsVisible = False
    return doc


def impress_document(desktop, slides):
    """Slides of 254 x 190.5 mm (720 x 540 pt)."""
    doc = desktop.loadComponentFromURL("private:factory/simpress", "_blank", 0, props(Hidden=True))
    pages = doc.DrawPages
    while pages.Count < slides:
        pages.insertNewByIndex(pages.Count - 1)
    for index in range(slides):
        page = pages.getByIndex(index)
        page.Width = 25400
        page.Height = 19050
        shape = doc.createInstance("com.sun.star.drawing.TextShape")
        page.add(shape)
        shape.setPosition(uno.createUnoStruct("com.sun.star.awt.Point", 2000, 2000))
        shape.setSize(uno.createUnoStruct("com.sun.star.awt.Size", 15000, 3000))
        shape.setString("Slide %d" % (index + 1))
    return doc


def make_all(desktop, out):
    doc = writer_document(desktop, 2)
    store(doc, os.path.join(out, "text.docx"), "MS Word 2007 XML")
    store(doc, os.path.join(out, "text.odt"), "writer8")
    store(doc, os.path.join(out, "text.doc"), "MS Word 97")
    store(doc, os.path.join(out, "protected.odt"), "writer8", Password="fixture-secret")
    doc.close(True)

    # Long enough that converting it takes a while after the suite has started (cancel tests).
    doc = writer_document(desktop, 400)
    store(doc, os.path.join(out, "long.odt"), "writer8")
    doc.close(True)

    doc = calc_document(desktop)
    store(doc, os.path.join(out, "sheet.xlsx"), "Calc MS Excel 2007 XML")
    store(doc, os.path.join(out, "sheet.ods"), "calc8")
    store(doc, os.path.join(out, "sheet.xls"), "MS Excel 97")
    store(doc, os.path.join(out, "protected.ods"), "calc8", Password="fixture-secret")
    doc.close(True)

    doc = impress_document(desktop, 3)
    store(doc, os.path.join(out, "slides.pptx"), "Impress MS PowerPoint 2007 XML")
    store(doc, os.path.join(out, "slides.odp"), "impress8")
    store(doc, os.path.join(out, "slides.ppt"), "MS PowerPoint 97")
    doc.close(True)


def main():
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    work = os.path.join(out, ".work")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    pipe = "zarvo_fixtures_" + uuid.uuid4().hex
    env = dict(os.environ, TMPDIR=work)
    listener = subprocess.Popen(
        [SOFFICE, "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.join(work, "profile")),
         "--headless", "--nologo", "--nodefault", "--norestore",
         "--accept=pipe,name=%s;urp;StarOffice.ServiceManager" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=env, start_new_session=True)
    try:
        context = connect(pipe, listener)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        make_all(desktop, out)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office suite
        listener.wait(timeout=60)
    finally:
        if listener.poll() is None:
            os.killpg(listener.pid, 9)
            listener.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("fixtures written to", out)


if __name__ == "__main__":
    main()
