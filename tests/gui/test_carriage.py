"""The descriptor carriage in the real program under Xvfb, with the web process sandbox on:
documents read and saved byte for byte on both sides of the threshold, a file replaced while it
is read, saves that fail, descriptors never left open, web views without the bridge, and the
installed program finding its extension beside itself."""

import hashlib
import json
import os
import resource
import signal
import subprocess
import tempfile
import time
import unittest

from guitest import Session

TESTSHELL = os.environ["ZARVO_TESTSHELL"]
BUILD_DIR = os.environ.get("ZARVO_BUILD_DIR", "")
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "carriage_driver.js")
THRESHOLD = 1 << 20
EXTENSION = "libzarvo-web-extension.so"


def pattern(size):
    """The bytes carriage_driver.js makes for a size: a "%PDF-" start, then a fixed pattern."""
    data = bytearray((i * 31 + 7 + (i >> 11)) & 255 for i in range(size))
    head = b"%PDF-"[:size]
    data[:len(head)] = head
    return bytes(data)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def descriptors(pid):
    """What a process holds open: the targets of /proc/PID/fd."""
    out = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            out.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return out


def memory_files(pid):
    """The memory files of the carriage a process holds (WebKit keeps memory files of its own)."""
    return [d for d in descriptors(pid) if d.startswith("/memfd:zarvo")]


def loads_extension(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as f:
        return EXTENSION in f.read()


class Driven:
    """zarvo-pdf-testshell with carriage_driver.js in its main window, driven step by step."""

    def __init__(self, session, extra_env=None, wrap=(), preexec=None):
        self.s = session
        self.inbox = os.path.join(session.root, "inbox")
        os.mkdir(self.inbox)
        env = {"ZARVO_TEST_SCRIPT": DRIVER, "ZARVO_TEST_INBOX": self.inbox}
        env.update(extra_env or {})
        self.proc = session.start(TESTSHELL, [], extra_env=env, wrap=wrap, preexec=preexec)
        self.count = 0
        # The test page has run its own checks: the page and its bridge are up.
        session.wait_report(lambda r: r.get("kind") == "checks", timeout=90)

    def step(self, op, timeout=120, **args):
        self.count += 1
        number = self.count
        path = os.path.join(self.inbox, "%06d.json" % number)
        with open(path + ".part", "w", encoding="utf-8") as f:
            json.dump(dict(args, id=number, op=op), f)
        os.rename(path + ".part", path)  # the page takes whole steps only
        # A program that ends answers no more steps: that is told at once.
        deadline = time.time() + timeout
        while True:
            for r in self.s.reports():
                if r.get("kind") == "step" and r.get("id") == number:
                    return r
            code = self.proc.poll()
            if code is not None:
                raise AssertionError(f"the program ended with {code} before step {number} ({op}) was answered")
            if time.time() > deadline:
                raise AssertionError(f"step {number} ({op}) was not answered within {timeout}s")
            time.sleep(0.1)

    def saved_parts(self):
        """How each save_pdf_path call carried its bytes, in order: "$zarvoFile" or "$zarvoBytes"."""
        return [next(iter(r["args"]["bytes"])) for r in self.s.reports()
                if r.get("kind") == "call" and r.get("name") == "save_pdf_path"]


class CarriageTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.files = os.path.join(self.s.root, "files")
        os.mkdir(self.files)
        self.out = os.path.join(self.files, "out.pdf")
        write(self.out, b"%PDF-1.7\n%%EOF\n")

    def tearDown(self):
        self.s.close()

    def test_documents_arrive_and_are_saved_byte_for_byte(self):
        d = Driven(self.s)
        # 100 MB through read_pdf_path and save_pdf_path, checked by SHA-256 on both sides.
        big = b"%PDF-1.7\n" + os.urandom(100 * 1000 * 1000 - 9)
        path = os.path.join(self.files, "big.pdf")
        write(path, big)
        r = d.step("read", path=path, save=self.out, timeout=300)
        self.assertNotIn("error", r)
        self.assertNotIn("saveError", r)
        self.assertEqual((r["type"], r["size"], r["sha256"]), ("ArrayBuffer", len(big), sha256(big)))
        self.assertEqual(sha256_file(self.out), sha256(big))
        self.assertEqual(d.saved_parts()[-1], "$zarvoFile")

        # Either side of the threshold, and the smallest files.
        for size in (0, 1, THRESHOLD - 1, THRESHOLD, THRESHOLD + 1):
            with self.subTest(size=size):
                data = pattern(size)
                path = os.path.join(self.files, f"{size}.pdf")
                write(path, data)
                write(self.out, b"%PDF-1.7\n%%EOF\n")
                r = d.step("read", path=path, save=self.out)
                self.assertEqual((r["type"], r["size"], r["sha256"]), ("ArrayBuffer", size, sha256(data)), r)
                if size < 5:
                    # Too short to be a PDF: refused as ever, the target untouched.
                    self.assertEqual(r["saveError"], "Invalid PDF data; original file was not changed")
                    self.assertEqual(read(self.out), b"%PDF-1.7\n%%EOF\n")
                else:
                    self.assertNotIn("saveError", r)
                    self.assertEqual(sha256_file(self.out), sha256(data))
                    self.assertEqual(d.saved_parts()[-1], "$zarvoFile" if size >= THRESHOLD else "$zarvoBytes")

        # Answers keep their kinds on both paths: raw bytes as an ArrayBuffer, a JSON byte array
        # as a Uint8Array.
        for size in (THRESHOLD - 1, THRESHOLD, 3 * THRESHOLD):
            for kind, expected in (("raw", "ArrayBuffer"), ("json", "Uint8Array")):
                with self.subTest(size=size, kind=kind):
                    r = d.step("echo", size=size, **{"as": kind})
                    self.assertEqual((r["type"], r["size"], r["same"]), (expected, size, True), r)

        # JSON values either side of the threshold, and one of several slices, arrive whole.
        for size in (THRESHOLD - 4096, THRESHOLD + 4096, 5 * THRESHOLD):
            with self.subTest(value_size=size):
                r = d.step("echoValue", size=size)
                self.assertEqual((r["type"], r["same"]), ("Array", True), r)
                self.assertEqual(r["size"] >= THRESHOLD, size > THRESHOLD, r)

        # The carriage is the bridge's alone, and the page runs sandboxed.
        seen = d.step("globals")
        self.assertEqual((seen["carriage"], seen["shell"]), ("undefined", "object"))
        web = self.s.web_processes(d.proc.pid)
        self.assertTrue(web)
        for pid in web:
            self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), os.readlink(f"/proc/{d.proc.pid}/ns/mnt"))
        self.assertTrue(any(loads_extension(pid) for pid in web))
        self.assertIsNone(d.proc.poll())

    def test_a_file_replaced_while_it_is_read_arrives_as_it_was_opened(self):
        d = Driven(self.s)
        for size in (1000, THRESHOLD + 100):
            with self.subTest(size=size):
                path = os.path.join(self.files, f"doc-{size}.pdf")
                replacement = os.path.join(self.files, f"new-{size}.pdf")
                old = pattern(size)
                new = b"%PDF-1.4\n" + os.urandom(size // 2)
                write(path, old)
                write(replacement, new)
                r = d.step("readReplaced", path=path, **{"with": replacement})
                self.assertNotIn("error", r)
                # The whole old file, never a mix; the next read has the new one.
                self.assertEqual((r["first"], r["size"]), (sha256(old), size))
                self.assertEqual(r["second"], sha256(new))
                self.assertFalse(os.path.exists(replacement))

    def test_no_descriptor_is_left_open_by_transfers(self):
        d = Driven(self.s)
        path = os.path.join(self.files, "doc.pdf")
        write(path, pattern(THRESHOLD + 1))
        self.assertEqual(d.step("repeat", path=path, save=self.out, count=5).get("count"), 5)
        ui = d.proc.pid
        web = self.s.web_processes(ui)
        before = {pid: len(descriptors(pid)) for pid in [ui, *web]}
        r = d.step("repeat", path=path, save=self.out, count=100, timeout=300)
        self.assertEqual(r.get("count"), 100, r)
        self.assertEqual(sha256_file(self.out), sha256(pattern(THRESHOLD + 1)))
        after = {pid: len(descriptors(pid)) for pid in [ui, *web]}
        # 100 descriptors crossed in each direction; none of them stayed on either side: no memory
        # file of the carriage and no descriptor of the document is open. (WebKit opens a few
        # descriptors of its own as it warms up, hence the small allowance in the counts.)
        for pid in before:
            self.assertEqual(memory_files(pid), [], pid)
            self.assertEqual([d for d in descriptors(pid) if d.endswith(("/doc.pdf", "/out.pdf"))], [], pid)
            self.assertLessEqual(after[pid], before[pid] + 10, (pid, before, after))

    def test_a_failed_save_leaves_the_original_whole_and_nothing_behind(self):
        # Tests run as root: the program runs without the capabilities that pass over file
        # permissions, so a read-only folder is read-only to it; a file size limit set on it
        # later makes a write fail half-way (the signal it would raise is ignored).
        folder = os.path.join(self.files, "read-only")
        os.mkdir(folder)
        doc = os.path.join(folder, "doc.pdf")
        original = pattern(5000)
        write(doc, original)
        os.chmod(folder, 0o555)
        d = Driven(self.s, wrap=["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--"],
                   preexec=lambda: signal.signal(signal.SIGXFSZ, signal.SIG_IGN))
        ui = d.proc.pid

        try:
            r = d.step("save", path=doc, size=THRESHOLD + 1)
            self.assertEqual(r.get("error"), "Unable to prepare PDF save: Permission denied", r)
            self.assertEqual(os.listdir(folder), ["doc.pdf"])
            self.assertEqual(read(doc), original)
            self.assertEqual(memory_files(ui), [])
        finally:
            os.chmod(folder, 0o755)

        writable = os.path.join(self.files, "doc.pdf")
        write(writable, original)
        resource.prlimit(ui, resource.RLIMIT_FSIZE, (THRESHOLD // 2, resource.RLIM_INFINITY))
        try:
            r = d.step("save", path=writable, size=THRESHOLD + 1)
        finally:
            resource.prlimit(ui, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
        self.assertEqual(r.get("error"), "Unable to write PDF: File too large", r)
        self.assertEqual(read(writable), original)
        self.assertEqual(sorted(os.listdir(self.files)), ["doc.pdf", "out.pdf", "read-only"])
        self.assertEqual(memory_files(ui), [])
        # The same save succeeds once nothing stands in its way.
        self.assertNotIn("error", d.step("save", path=writable, size=THRESHOLD + 1))
        self.assertEqual(read(writable), pattern(THRESHOLD + 1))

    def test_a_web_view_without_the_bridge_reaches_none_of_it(self):
        d = Driven(self.s, extra_env={"ZARVO_TEST_PLAIN_WINDOW": "1"})
        title = self.s.wait_report(lambda r: r.get("kind") == "plain" and r.get("title", "").startswith("plain:"))
        seen = json.loads(title["title"][len("plain:"):])
        self.assertEqual(seen["carriage"], "undefined")
        self.assertEqual(seen["shell"], "undefined")
        self.assertEqual(seen["globals"], [])
        self.assertEqual(json.loads(seen["call"]), "Command calls are not allowed from this page.")
        # Only the bridged window's web process loaded the extension; every one is sandboxed.
        web = self.s.web_processes(d.proc.pid)
        deadline = time.time() + 60
        while len(web) < 2 and time.time() < deadline:
            time.sleep(0.1)
            web = self.s.web_processes(d.proc.pid)
        self.assertGreaterEqual(len(web), 2, web)
        self.assertEqual(sum(1 for pid in web if loads_extension(pid)), 1)
        for pid in web:
            self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), os.readlink(f"/proc/{d.proc.pid}/ns/mnt"))
        # The bridged window still carries large documents by descriptor.
        path = os.path.join(self.files, "doc.pdf")
        write(path, pattern(THRESHOLD))
        r = d.step("read", path=path, save=self.out)
        self.assertEqual(r["sha256"], sha256(pattern(THRESHOLD)))
        self.assertEqual(d.saved_parts()[-1], "$zarvoFile")

    @unittest.skipUnless(BUILD_DIR, "needs the build folder")
    def test_the_installed_program_finds_its_extension_beside_itself(self):
        prefix = tempfile.mkdtemp(prefix="zarvo-install-", dir=self.s.root)
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True, capture_output=True,
                       timeout=300)
        program = os.path.join(prefix, "zarvo-pdf", "zarvo-pdf")
        extension = os.path.join(prefix, "zarvo-pdf", "web-extension", EXTENSION)
        self.assertTrue(os.access(program, os.X_OK))
        self.assertTrue(os.path.isfile(extension))
        p = self.s.start(program, [], cwd=self.files)
        found = False
        deadline = time.time() + 120
        while time.time() < deadline:
            for pid in self.s.web_processes(p.pid, timeout=1):
                with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as f:
                    if extension in f.read():
                        found = True
            if found:
                break
            self.assertIsNone(p.poll())
            time.sleep(0.1)
        self.assertTrue(found, "the installed program's web process did not load " + extension)


if __name__ == "__main__":
    unittest.main()
