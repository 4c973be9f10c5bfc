"""HTML to PDF in the real program under Xvfb: the page's convert_html_pdf and
cancel_html_conversion calls run in the hidden WebKit renderer (web process sandbox on), in the
environment's language and in German and Thai, and the PDFs are checked with poppler's tools."""

import base64
import errno
import http.server
import itertools
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

from guitest import Session

TESTSHELL = os.environ["ZARVO_TESTSHELL"]

# Runs in the main window's page: takes the test's requests from the inbox, calls each command
# without waiting for the one before, and reports every answer (bytes as base64).
DRIVER_SCRIPT = r"""
(function () {
  const shell = window.__ZARVO_SHELL__;
  const report = (o) => shell.invoke('zarvo_test_report', o);
  const base64 = (u8) => {
    let s = '';
    for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
    return btoa(s);
  };
  function run(req) {
    const args = Object.assign({}, req.args);
    if (typeof args.bytesText === 'string') {
      args.bytes = new TextEncoder().encode(args.bytesText);
      delete args.bytesText;
    }
    shell.invoke(req.name, args).then(
      (v) => report(v instanceof Uint8Array || v instanceof ArrayBuffer
        ? { kind: 'answer', id: req.id, ok: true, base64: base64(new Uint8Array(v)) }
        : { kind: 'answer', id: req.id, ok: true, value: v }),
      (e) => report({ kind: 'answer', id: req.id, ok: false, error: typeof e === 'string' ? e : String(e) }));
  }
  (async function poll() {
    for (;;) {
      try {
        for (const req of await shell.invoke('zarvo_test_inbox', {})) run(req);
      } catch (e) {
        report({ kind: 'inboxFailure', error: String(e) });
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  })();
})();
"""

RED, BLUE, GREEN, WHITE = (255, 0, 0), (0, 0, 255), (0, 160, 0), (255, 255, 255)
MISSING = "Some HTML images or stylesheets could not be loaded. Keep linked files beside the HTML document."


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)
    return path


class Page:
    """Page 1 of a PDF drawn by poppler at 72 dpi, so one pixel is one point."""

    def __init__(self, pdf):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "in.pdf")
            write(src, pdf)
            info = subprocess.run(["pdfinfo", src], capture_output=True, text=True, check=True).stdout
            size = next(line for line in info.splitlines() if line.startswith("Page size:")).split()
            self.size = (round(float(size[2])), round(float(size[4])))
            self.pages = int(next(line for line in info.splitlines() if line.startswith("Pages:")).split()[1])
            self.text = subprocess.run(["pdftotext", src, "-"], capture_output=True, text=True, check=True).stdout
            subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", src, os.path.join(d, "page")], check=True)
            ppm = next(f for f in os.listdir(d) if f.endswith(".ppm"))
            with open(os.path.join(d, ppm), "rb") as f:
                data = f.read()
        magic, w, h, _, self.pixels = data.split(maxsplit=4)
        assert magic == b"P6"
        self.width, self.height = int(w), int(h)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def looks(self, x, y, rgb, tolerance=40):
        return all(abs(a - b) <= tolerance for a, b in zip(self.pixel(x, y), rgb))


class RecordingServer:
    """A loopback HTTP server that records every request it gets."""

    def __init__(self):
        self.requests = []
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorder.requests.append(self.path)
                if "gone" in self.path:
                    self.send_error(404)
                    return
                body = png(10, 10, RED) if self.path.endswith(".png") else b"body{background:#0f0}"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def settings(page="A4", landscape=False, margin=10, background=True):
    return {"pageSize": page, "landscape": landscape, "marginMm": margin, "background": background}


def ensure_locale(name):
    """Generates a locale (such as "de_DE.UTF-8") into the system's locale archive unless it is
    there; the program's processes, the sandboxed web process included, then find it."""
    def listed():
        names = subprocess.run(["locale", "-a"], capture_output=True, text=True, check=True).stdout.split()
        return name.replace("UTF-8", "utf8") in names
    if not listed():
        language, charset = name.split(".")
        subprocess.run(["localedef", "-i", language, "-c", "-f", charset, name], capture_output=True, timeout=300)
    if not listed():
        raise RuntimeError("the locale %s could not be generated (localedef from the locales package, as root)" % name)


class ProgramSession:
    """One program for the whole class, in the language LOCALE (None: the environment's); each test
    makes its documents and converts them."""

    LOCALE = None

    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        try:
            cls.s.start_display()
            cls.tmp = os.path.join(cls.s.root, "tmp")
            cls.inbox = os.path.join(cls.s.root, "inbox")
            cls.docs = os.path.join(cls.s.root, "docs")
            for d in (cls.tmp, cls.inbox, cls.docs):
                os.mkdir(d)
            script = write(os.path.join(cls.s.root, "driver.js"), DRIVER_SCRIPT)
            extra = {"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": cls.inbox, "TMPDIR": cls.tmp}
            if cls.LOCALE:
                ensure_locale(cls.LOCALE)
                extra.update({"LANG": cls.LOCALE, "LC_ALL": cls.LOCALE, "LANGUAGE": ""})
            env = cls.s.env(extra_env=extra)
            # The hidden renderer runs its web process in the sandbox, as in the shipped program.
            env.pop("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", None)
            cls.proc = subprocess.Popen([TESTSHELL], cwd=cls.s.root, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
            cls.s.procs.append(cls.proc)
            cls.ids = itertools.count(1)
            cls.call("zarvo_test_toplevels", {}, timeout=90)  # the page is up and polling
        except Exception:
            cls.s.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    @classmethod
    def send(cls, name, args):
        rid = next(cls.ids)
        path = os.path.join(cls.inbox, "%06d.json" % rid)
        write(path + ".part", json.dumps({"id": rid, "name": name, "args": args}))
        os.rename(path + ".part", path)
        return rid

    @classmethod
    def answer(cls, rid, timeout=90):
        # Read only whole lines: an answer carrying a PDF may be half written when the file is read.
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                with open(cls.s.report, encoding="utf-8") as f:
                    lines = [line for line in f if line.endswith("\n")]
            except FileNotFoundError:
                lines = []
            for line in lines:
                try:
                    r = json.loads(line)
                except ValueError:
                    # A line read while the shell was still appending to it; it is read again whole.
                    sys.stderr.write("report line not yet whole: %r\n" % line[:80])
                    continue
                if r.get("kind") == "answer" and r.get("id") == rid:
                    return r
            time.sleep(0.05)
        raise AssertionError("no answer to request %d within %ss" % (rid, timeout))

    @classmethod
    def call(cls, name, args, timeout=90):
        return cls.answer(cls.send(name, args), timeout)

    def convert(self, job, settings_=None, source=None, html="<p>unused</p>"):
        """Converts and answers (pdf bytes, None) or (None, message); then checks that the job
        left no hidden window and no work folder behind."""
        a = self.call("convert_html_pdf", {"jobId": job, "bytesText": html, "sourcePath": source,
                                           "settings": settings_ or settings()})
        self.assert_nothing_left()
        return (base64.b64decode(a["base64"]), None) if a["ok"] else (None, a["error"])

    def assert_nothing_left(self):
        deadline = time.time() + 60
        while True:
            windows = self.call("zarvo_test_toplevels", {})["value"]
            hidden = [w for w in windows if w.startswith("html-export-")]
            if not hidden or time.time() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(hidden, [])
        self.assertEqual([f for f in os.listdir(self.tmp) if f.startswith("zarvo-html-")], [])

    def site(self, name, html, files=None, page="index.html"):
        folder = os.path.join(self.docs, name)
        for rel, data in (files or {}).items():
            write(os.path.join(folder, rel), data)
        return write(os.path.join(folder, page), html)


class LinkedFilesAnywhere:
    """What every language must do: print a document whose style sheet lies in the folder above it
    and whose image comes from a web server."""

    def test_a_style_sheet_above_the_document_and_a_remote_image(self):
        server = RecordingServer()
        try:
            doc = self.site("outside-%s" % (self.LOCALE or "default"),
                            """<!doctype html><html><head><link rel="stylesheet" href="../css/site.css"></head>
<body><img src="%s/photo.png" style="display:block;width:400px;height:300px"><p>linked parts</p></body></html>"""
                            % server.url,
                            {"css/site.css": "body { margin: 0; background: #0000ff; }"}, page="pages/index.html")
            pdf, error = self.convert("outside-1", settings(margin=10), doc)
            self.assertIsNone(error)
            page = Page(pdf)
            self.assertEqual(page.size, (595, 842))
            self.assertIn("linked parts", page.text)
            self.assertTrue(page.looks(40, 40, RED), page.pixel(40, 40))     # the served image
            self.assertTrue(page.looks(500, 60, BLUE), page.pixel(500, 60))  # the sheet from ../css
            self.assertTrue(page.looks(10, 10, WHITE), page.pixel(10, 10))   # the 10 mm margin
            self.assertEqual(server.requests, ["/photo.png"])
        finally:
            server.close()


class HtmlConvertTest(ProgramSession, LinkedFilesAnywhere, unittest.TestCase):

    def test_linked_image_and_stylesheet_beside_the_document(self):
        doc = self.site("linked", """<!doctype html><html><head><link rel="stylesheet" href="css/style.css"></head>
<body onload="document.body.textContent='ONLOAD RAN'"><img src="red.png" style="display:block;width:400px;height:300px">
<p id="t">static text</p><script>document.getElementById('t').textContent = 'SCRIPT RAN';</script>
</body></html>""",
            {"red.png": png(40, 30, RED), "css/style.css": "body { margin: 0; background: #0000ff; }"})
        pdf, error = self.convert("linked-1", settings(margin=10), doc)
        self.assertIsNone(error)
        page = Page(pdf)
        self.assertEqual(page.size, (595, 842))
        self.assertTrue(page.looks(40, 40, RED), page.pixel(40, 40))        # the image, inside the margin
        self.assertTrue(page.looks(500, 60, BLUE), page.pixel(500, 60))     # the stylesheet's background
        self.assertTrue(page.looks(10, 10, WHITE), page.pixel(10, 10))      # the 10 mm margin
        # The document's own scripts and handlers did not run.
        self.assertIn("static text", page.text)
        self.assertNotIn("SCRIPT RAN", page.text)
        self.assertNotIn("ONLOAD RAN", page.text)

    def test_paper_orientation_margins_and_backgrounds(self):
        # The background is printed where the document has content: 500 CSS pixels from the top.
        doc = self.site("paper", """<!doctype html><html><head><style>
body { margin: 0; background: #00a000; } img { display: block; width: 300px; height: 200px; }
</style></head><body><img src="red.png"><div style="height:300px"></div></body></html>""",
                        {"red.png": png(30, 20, RED)})
        cases = [
            # settings, page size, [(x, y, colour)]
            (settings("A4", True, 0, True), (842, 595), [(3, 3, RED), (600, 100, GREEN), (100, 300, GREEN)]),
            (settings("Letter", False, 20, True), (612, 792), [(40, 40, WHITE), (70, 70, RED), (400, 100, GREEN)]),
            (settings("Letter", True, 40, False), (792, 612), [(100, 100, WHITE), (130, 130, RED), (500, 150, WHITE)]),
        ]
        for n, (chosen, size, samples) in enumerate(cases):
            pdf, error = self.convert("paper-%d" % n, chosen, doc)
            self.assertIsNone(error, chosen)
            page = Page(pdf)
            self.assertEqual(page.size, size, chosen)
            for x, y, rgb in samples:
                self.assertTrue(page.looks(x, y, rgb), (chosen, x, y, page.pixel(x, y)))

    def test_document_bytes_are_converted_and_their_linked_files_are_missing(self):
        inline = """<!doctype html><html><body style="margin:0;background:#0000ff">
<img style="width:200px;height:100px" src="data:image/png;base64,%s"><p>from bytes</p></body></html>""" % (
            base64.b64encode(png(4, 4, RED)).decode())
        pdf, error = self.convert("bytes-1", settings(margin=0), None, inline)
        self.assertIsNone(error)
        page = Page(pdf)
        self.assertIn("from bytes", page.text)
        self.assertTrue(page.looks(20, 20, RED), page.pixel(20, 20))
        # Without a source path there is nothing beside the document to link to.
        _, error = self.convert("bytes-2", settings(), None, '<img src="red.png"><p>x</p>')
        self.assertEqual(error, MISSING)

    def test_a_missing_linked_image_or_stylesheet_is_named(self):
        server = RecordingServer()
        try:
            cases = [
                self.site("no-image", '<p>x</p><img src="gone.png">'),
                self.site("no-sheet", '<link rel="stylesheet" href="gone.css"><p>x</p>'),
                self.site("no-image-above", '<p>x</p><img src="../gone.png">'),
                self.site("no-remote-image", '<p>x</p><img src="%s/gone.png">' % server.url),
                self.site("no-remote-sheet", '<link rel="stylesheet" href="%s/gone.css"><p>x</p>' % server.url),
            ]
            for n, doc in enumerate(cases):
                _, error = self.convert("missing-%d" % n, settings(), doc)
                self.assertEqual(error, MISSING, doc)
        finally:
            server.close()

    def test_an_image_in_a_sibling_folder_is_printed(self):
        write(os.path.join(self.docs, "shared", "red.png"), png(4, 4, RED))
        doc = self.site("sibling", '<body style="margin:0"><img src="../shared/red.png" style="width:300px;height:200px">'
                        '</body>')
        pdf, error = self.convert("sibling-1", settings(margin=0), doc)
        self.assertIsNone(error)
        self.assertTrue(Page(pdf).looks(10, 10, RED))

    def test_a_path_with_spaces_and_signs_loads_its_linked_files(self):
        doc = os.path.join(self.docs, "my site #1 (\u00fc) 100%", "Report one.HTM")
        write(doc, '<body style="margin:0"><img src="the image.png" style="width:300px;height:200px"></body>')
        write(os.path.join(os.path.dirname(doc), "the image.png"), png(30, 20, RED))
        pdf, error = self.convert("path-1", settings(margin=0), doc)
        self.assertIsNone(error)
        self.assertTrue(Page(pdf).looks(10, 10, RED))

    def test_remote_parts_load_while_navigations_and_new_windows_stay_refused(self):
        server = RecordingServer()
        try:
            remote = self.site("remote", """<!doctype html><html><head>
<meta http-equiv="refresh" content="0;url={u}/refresh">
<link rel="stylesheet" href="{u}/style.css">
<style>@font-face {{ font-family: Far; src: url({u}/font.woff); }}
p {{ font-family: Far; }}</style></head>
<body><p>remote parts</p><img src="{u}/image.png" style="width:200px;height:100px">
<iframe src="{u}/frame"></iframe><a href="{u}/link" target="_blank">link</a></body></html>""".format(u=server.url))
            pdf, error = self.convert("remote-1", settings(margin=0), remote)
            self.assertIsNone(error)
            page = Page(pdf)
            self.assertIn("remote parts", page.text)
            self.assertTrue(page.looks(300, 60, (0, 255, 0)), page.pixel(300, 60))  # the served sheet's background
            self.assertIn("/style.css", server.requests)
            self.assertIn("/image.png", server.requests)
            self.assertIn("/font.woff", server.requests)
            # The refresh and the frame are navigations to other pages, the link would open a window.
            # Let through, the frame would hold up the page's load until the server had answered it,
            # and the refresh, due at once, would leave the page before it was ready to print: the
            # server would have had either request before the conversion could answer.
            for refused in ("/refresh", "/frame", "/link"):
                self.assertNotIn(refused, server.requests)
        finally:
            server.close()

    def test_cancel_during_the_readiness_poll(self):
        # An image below the view is loaded only once the readiness script makes it eager; from a
        # named pipe with no writer it never finishes, so the poll keeps answering "waiting".
        folder = os.path.join(self.docs, "pipe")
        os.makedirs(folder)
        pipe = os.path.join(folder, "slow.png")
        os.mkfifo(pipe)
        doc = write(os.path.join(folder, "index.html"),
                    '<p>top</p><div style="height:5000px"></div><img loading="lazy" src="slow.png">')
        rid = self.send("convert_html_pdf", {"jobId": "pipe-1", "bytesText": "x", "sourcePath": doc,
                                              "settings": settings()})
        writer = None
        deadline = time.time() + 60
        while writer is None:
            try:
                writer = os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)  # succeeds once the image is being read
            except OSError as e:
                self.assertEqual(e.errno, errno.ENXIO)
                self.assertLess(time.time(), deadline, "the image was never requested")
                time.sleep(0.05)
        try:
            duplicate = self.call("convert_html_pdf", {"jobId": "pipe-1", "bytesText": "x", "sourcePath": None,
                                                       "settings": settings()})
            self.assertEqual(duplicate["error"], "HTML job already exists")
            self.assertEqual(self.call("cancel_html_conversion", {"jobId": "pipe-1"})["value"], None)
            cancelled = self.answer(rid, timeout=60)
            self.assertEqual(cancelled["error"], "Conversion cancelled")
        finally:
            os.close(writer)
        self.assert_nothing_left()
        # The id is free again.
        pdf, error = self.convert("pipe-1", settings(), None, "<p>again</p>")
        self.assertIsNone(error)
        self.assertIn("again", Page(pdf).text)


class HtmlConvertGermanTest(ProgramSession, LinkedFilesAnywhere, unittest.TestCase):
    LOCALE = "de_DE.UTF-8"


class HtmlConvertThaiTest(ProgramSession, LinkedFilesAnywhere, unittest.TestCase):
    LOCALE = "th_TH.UTF-8"


if __name__ == "__main__":
    unittest.main()
