"""Every tool screen of the real program under Xvfb, in the light and in the dark theme: the label of
each text button (the screens' main buttons "Convert to PDF", "Save ZIP", "Save Merged PDF" and the
others) shows on the screen, read from the X server's pixels, not from class names or styles."""

import json
import os
import time
import unittest
import zipfile
from collections import Counter

from guitest import ask, one_line_pdf, started_session
from pagedriver import page_script

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

# Runs in the page before its own scripts: opens each tool screen of the tools navigation and the
# converter menu in turn, gives it a file as the shell hands over dropped files, and reports the
# place of every visible text button; it goes on when the test has taken its screenshot.
DRIVER_SCRIPT = r"""
  const FILES = %s;
  localStorage.setItem('zarvo-theme', JSON.stringify(%s));
  async function taken() {
    for (;;) {
      if ((await invoke('zarvo_test_inbox')).some((r) => r.taken)) return;
      await sleep(100);
    }
  }
  const byText = (selector, text) => Array.from(document.querySelectorAll(selector)).find((b) => b.textContent.trim() === text);
  const shown = () => document.querySelector('.merge-workspace:not([hidden]) .tool-screen:not([hidden])');
  function textButtons() {
    return Array.from(document.querySelectorAll('.merge-workspace:not([hidden]) button')).filter((b) => {
      if (!b.offsetParent || !b.textContent.trim()) return false;
      const r = b.getBoundingClientRect();
      return r.width > 12 && r.height > 12 && r.right <= innerWidth && r.bottom <= innerHeight;
    }).map((b) => {
      const r = b.getBoundingClientRect();
      return { text: b.textContent.trim(), x: r.left, y: r.top, width: r.width, height: r.height };
    });
  }
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  // The screen is still: its fonts loaded, no transition or finite animation running, and its
  // buttons where they were a frame earlier, twice in a row.
  async function settled() {
    await document.fonts.ready;
    let last = '';
    for (let same = 0; same < 2; ) {
      await frame();
      const moving = document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity);
      const now = JSON.stringify(textButtons());
      same = !moving && now === last ? same + 1 : 0;
      last = now;
    }
  }
  const SCREENS = [
    ['nav', 'Merge', 'pdf'], ['nav', 'Split', 'pdf'], ['nav', 'Compress PDF', 'pdf'], ['nav', 'Reorder', 'pdf'],
    ['nav', 'Lock PDF', 'pdf'], ['nav', 'ZipFile', 'pdf'],
    ['menu', 'JPG / PNG to PDF', 'png'], ['menu', 'Word to PDF', 'docx'], ['menu', 'Excel to PDF', null],
    ['menu', 'PowerPoint to PDF', null], ['menu', 'HTML to PDF', 'html'], ['menu', 'PDF to JPG / PNG', 'pdf'],
    ['menu', 'PDF to Word', 'pdf'], ['menu', 'PDF to Excel', 'pdf'], ['menu', 'PDF to PowerPoint', 'pdf'],
    ['menu', 'PDF to PDF/A', 'pdf'],
  ];
  (async () => {
    await until('start-up', () => document.querySelector('.app[data-started=true]'), 60);
    (await until('Merge card', () => document.querySelector('.home .zarvo-tool-card[data-tool-id="merge"]'), 10)).click();
    await until('tools screen', () => document.querySelector('.merge-workspace:not([hidden]) .zarvo-tools-nav'), 30);
    for (const [how, name, file] of SCREENS) {
      if (how === 'nav') {
        (await until(name, () => byText('.zarvo-tools-nav > button', name), 10)).click();
      } else {
        (await until('converter button', () => document.querySelector('.merge-workspace:not([hidden]) .converter-button'), 10)).click();
        (await until(name, () => byText('.converter-menu button', name), 10)).click();
        await until('menu closed', () => !document.querySelector('.converter-menu'), 10);
      }
      await until(name + ' screen', () => shown() && shown().querySelector('button'), 30);
      if (file) {
        const before = shown().innerHTML.length;
        window.__ZARVO_SHELL_INTERNAL__.fileDrop({ type: 'drop', paths: [FILES[file]], position: { x: 300, y: 300 } });
        await until(name + ' takes the file', () => shown().innerHTML.length !== before, 30);
      }
      await until(name + ' not busy', () => !document.querySelector('.merge-workspace[data-busy]'), 60);
      await settled();
      report({ step: 'shot', screen: name, buttons: textButtons() });
      await taken();
    }
    report({ step: 'done' });
  })().catch((e) => report({ step: 'failed', error: String(e) }));
"""

PNG_1PX = bytes.fromhex(
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc0"
    "f01f0005fe02fe0d7a9d2b0000000049454e44ae426082")


def make_files(folder):
    files = {"pdf": "Report.pdf", "png": "Picture.png", "docx": "Letter.docx", "html": "Page.html"}
    files = {k: os.path.join(folder, v) for k, v in files.items()}
    with open(files["pdf"], "wb") as f:
        f.write(one_line_pdf("Labels"))
    with open(files["png"], "wb") as f:
        f.write(PNG_1PX)
    with open(files["html"], "w", encoding="utf-8") as f:
        f.write("<!doctype html><title>Page</title><p>Labels</p>")
    ns = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    with zipfile.ZipFile(files["docx"], "w") as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
                   'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName='
                   '"/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.'
                   'document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", f'<?xml version="1.0" encoding="UTF-8"?><w:document {ns}><w:body><w:p>'
                                        '<w:r><w:t>Labels</w:t></w:r></w:p></w:body></w:document>')
    return files


def label_pixels(pixels):
    """How many pixels stand out from the most common colour (the button's own fill)."""
    fill = Counter(pixels).most_common(1)[0][0]
    return sum(1 for p in pixels if max(abs(a - b) for a, b in zip(p, fill)) > 70)


class ButtonLabelsTest(unittest.TestCase):
    def run_screens(self, theme):
        s = started_session(self)
        inbox = s.folder("inbox")
        files = make_files(s.root)
        script = s.write_file("driver.js", page_script("labels", DRIVER_SCRIPT % (json.dumps(files), json.dumps(theme))))
        s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": inbox})

        seen, faint, texts = [], [], {}
        # The page bounds each of its own steps and reports a step that fails; the test gives up
        # only when a screen brings no report at all for a long while (a loaded machine is slow
        # through sixteen screens, but each one comes).
        deadline = time.time() + 240
        while time.time() < deadline:
            shots = [r for r in s.reports() if r.get("kind") == "labels"]
            failed = [r for r in shots if r["step"] == "failed"]
            self.assertEqual(failed, [])
            if any(r["step"] == "done" for r in shots):
                break
            pending = [r for r in shots if r["step"] == "shot" and r["screen"] not in seen]
            if not pending:
                time.sleep(0.1)
                continue
            shot = pending[0]
            seen.append(shot["screen"])
            texts[shot["screen"]] = [b["text"] for b in shot["buttons"]]
            origin = s.window_origin("Zarvo PDF")
            for b in shot["buttons"]:
                # Inside the border, where only the fill and the label are.
                x, y = origin[0] + int(b["x"]) + 4, origin[1] + int(b["y"]) + 4
                w, h = int(b["width"]) - 8, int(b["height"]) - 8
                count = label_pixels(s.grab(x, y, w, h))
                if count < 20:
                    faint.append(f'{shot["screen"]}: "{b["text"]}" ({count} label pixels)')
            ask(inbox, {"taken": True})
            deadline = time.time() + 240
        else:
            self.fail(f"the screens were not all shown; seen {seen}")
        self.assertEqual(len(seen), 16, seen)
        # The main buttons named by the screens are among those checked.
        for screen, main in (("Word to PDF", "Convert to PDF"), ("HTML to PDF", "Convert to PDF"),
                             ("ZipFile", "Save ZIP"), ("Merge", "Save Merged PDF")):
            self.assertIn(main, texts[screen], screen)
        self.assertEqual(faint, [], f"buttons without a visible label in the {theme} theme")

    def test_light_theme(self):
        self.run_screens("light")

    def test_dark_theme(self):
        self.run_screens("dark")


if __name__ == "__main__":
    unittest.main()
