"""Command bodies no page of the program sends, sent from the page of the real program under Xvfb:
numbers that overflow, nesting 50,000 deep, text that is not UTF-8, on a quick and a task command
and on a name that is no command, by fetch and by descriptor. Each is answered as the command's
argument failure (or as an unknown name), the program stays up, and a normal call is answered
afterwards."""

import base64
import os
import unittest

from guitest import Session
from test_carriage import Driven, THRESHOLD, pattern, sha256, write

QUICK = "read_converter_path"
TASK = "read_pdf_path"
UNKNOWN = "no_such_command"
DEEP = 50_000
# The bridge writes JSON with the page's own JSON.stringify, which gives up long before 50,000
# levels; this is still four times the program's bound.
BRIDGE_DEEP = 1_000


def piece(data, count=1):
    return [base64.b64encode(data).decode(), count]


def nested(levels):
    """`{"zzz":` + levels `[` + levels `]` + `}`."""
    return [piece(b'{"zzz":'), piece(b"[", levels), piece(b"]", levels), piece(b"}")]


class HostileBodiesTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.s.start_display()
        self.d = Driven(self.s)
        self.doc = os.path.join(self.s.root, "doc.pdf")
        write(self.doc, pattern(1000))

    def tearDown(self):
        self.s.close()

    def assert_alive_and_serving(self):
        self.assertIsNone(self.d.proc.poll(), "the program ended")
        r = self.d.step("read", path=self.doc)
        self.assertEqual((r.get("type"), r.get("size"), r.get("sha256")), ("ArrayBuffer", 1000, sha256(pattern(1000))), r)

    def test_bodies_posted_by_the_page_are_argument_failures(self):
        bodies = [
            ("overflow", [piece(b'{"a":1e400}')], "a", "invalid JSON at line 1, column 10: number out of range"),
            ("negative overflow", [piece(b'{"a":-1e400}')], "a",
             "invalid JSON at line 1, column 11: number out of range"),
            ("overflow in an array", [piece(b"[1e309]")], "arguments",
             "invalid JSON at line 1, column 6: number out of range"),
            ("deep nesting", nested(DEEP), "zzz", "invalid JSON: arrays and objects nested more than 256 deep"),
            ("not UTF-8", [piece(b'{"path":"\xff.pdf"}')], "path",
             "invalid JSON at line 1, column 10: syntax error while parsing value - invalid string: ill-formed "
             "UTF-8 byte"),
        ]
        for what, pieces, key, message in bodies:
            for name in (QUICK, TASK, UNKNOWN):
                with self.subTest(body=what, command=name):
                    r = self.d.step("post", name=name, pieces=pieces)
                    self.assertEqual((r.get("status"), r.get("answer")), (200, "error"), r)
                    if name == UNKNOWN:
                        self.assertEqual(r["text"], '"Command no_such_command not found"')
                    else:
                        self.assertEqual(r["text"], '"invalid args `%s` for command `%s`: %s"' % (key, name, message))
                    self.assertIsNone(self.d.proc.poll(), "the program ended")
        self.assert_alive_and_serving()

    def test_bodies_sent_through_the_bridge_on_both_carriages(self):
        # Small calls travel by fetch, calls with a large byte argument by descriptor; the bridge
        # writes JSON itself, so it can carry deep nesting and a lone surrogate but no overflow.
        for carriage, large in (("fetch", 0), ("descriptor", THRESHOLD)):
            for name in (QUICK, TASK, UNKNOWN):
                with self.subTest(carriage=carriage, command=name, body="deep nesting"):
                    r = self.d.step("invoke", name=name, depth=BRIDGE_DEEP, large=large, args={"path": self.doc})
                    expected = ("Command no_such_command not found" if name == UNKNOWN else
                                "invalid args `zzz` for command `%s`: invalid JSON: arrays and objects nested more "
                                "than 256 deep" % name)
                    self.assertEqual(r.get("error"), expected, r)
                with self.subTest(carriage=carriage, command=name, body="lone surrogate"):
                    r = self.d.step("invoke", name=name, lone="x", large=large)
                    error = r.get("error", "")
                    if name == UNKNOWN:
                        self.assertEqual(error, "Command no_such_command not found")
                    else:
                        self.assertTrue(error.startswith("invalid args `path` for command `%s`: invalid JSON at "
                                                         "line 1, column " % name), r)
                        self.assertIn("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF",
                                      error)
                self.assertIsNone(self.d.proc.poll(), "the program ended")
        self.assert_alive_and_serving()

    def test_unknown_names_are_quoted_by_their_first_60_characters(self):
        # A name of any length comes back cut to 60 characters (a multi-byte character counts once)
        # and marked with an ellipsis, by fetch and by descriptor alike.
        cases = [
            ("Take_pending_pdf_paths ", "Take_pending_pdf_paths "),
            ("n" * 60, "n" * 60),
            ("n" * 61, "n" * 60 + "\u2026"),
            ("x" * 100_000, "x" * 60 + "\u2026"),
            ("\u00e9" * 100, "\u00e9" * 60 + "\u2026"),
        ]
        for carriage, large in (("fetch", 0), ("descriptor", THRESHOLD)):
            for name, quoted in cases:
                with self.subTest(carriage=carriage, name=name[:70], length=len(name)):
                    r = self.d.step("invoke", name=name, large=large)
                    self.assertEqual(r.get("error"), "Command %s not found" % quoted, str(r)[:300])
        self.assert_alive_and_serving()


if __name__ == "__main__":
    unittest.main()
