"""The real program under Xvfb in Thai, at its default and at its minimum window size: the ribbon on
every ribbon tab, the Home page and every tool screen break Thai lines only between words (Thai has
no spaces, so the engine must be left to find the word boundaries), no style lets text break at any
letter, and the ribbon's labels are not cut off."""

import json
import os
import unittest

from guitest import ask, one_line_pdf, started_session
from pagedriver import page_script

PRODUCTSHELL = os.environ["ZARVO_PRODUCTSHELL"]

# Runs in the page before its own scripts, with the language set to Thai. On each request of the
# test it walks the screens and reports what it found.
DRIVER_SCRIPT = r"""
  const PDF = %s;
  localStorage.setItem('zarvo-language', JSON.stringify('th'));
  const THAI = /[\u0e00-\u0e7f]/;
  const words = new Intl.Segmenter('th', { granularity: 'word' });
  const graphemes = new Intl.Segmenter('th', { granularity: 'grapheme' });
  const visible = (el) => el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';

  // Words the segmenters do not know and split, though Thai keeps them whole.
  const WHOLE = ['คลาวด์'];
  // Lines of Thai text that start inside a word.
  function brokenWords(root) {
    const out = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data;
      if (!THAI.test(text) || !visible(node.parentElement)) continue;
      const boundaries = new Set([0, text.length]);
      for (const s of words.segment(text)) boundaries.add(s.index);
      // Where each letter of the text stands once its word joiners are taken out.
      const letters = [];
      for (let k = 0; k < text.length; k++) if (text[k] !== '\u2060') letters.push(k);
      const bare = letters.map((k) => text[k]).join('');
      for (const word of WHOLE)
        for (let at = bare.indexOf(word); at >= 0; at = bare.indexOf(word, at + 1))
          for (let k = letters[at] + 1; k <= letters[at + word.length - 1]; k++) boundaries.delete(k);
      let top = null;
      for (const g of graphemes.segment(text)) {
        const range = document.createRange();
        range.setStart(node, g.index);
        range.setEnd(node, g.index + g.segment.length);
        const rect = Array.from(range.getClientRects()).find((r) => r.width > 0);
        if (!rect) continue;
        if (top !== null && rect.top > top + rect.height / 2 && !boundaries.has(g.index) && text[g.index - 1] !== ' ')
          out.push(text.slice(0, g.index) + '/' + text.slice(g.index));
        top = rect.top;
      }
    }
    return out;
  }
  // Elements whose style lets a line break at any letter.
  function anyLetterStyles(root) {
    const out = [];
    for (const el of [root, ...root.querySelectorAll('*')]) {
      const cs = getComputedStyle(el);
      if (cs.wordBreak === 'break-all' || cs.wordBreak === 'break-word' || cs.overflowWrap === 'anywhere')
        out.push((el.className || el.tagName) + ': ' + cs.wordBreak + ' / ' + cs.overflowWrap);
    }
    return out;
  }
  // Labels that do not fit the control that shows them.
  function cutLabels() {
    const out = [];
    for (const el of document.querySelectorAll('.zarvo-ribbon button, .zarvo-ribbon .group-name, .menu-bar > button, .zarvo-tools-nav button')) {
      if (!visible(el) || !el.textContent.trim()) continue;
      const box = el.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(el);
      const text = range.getBoundingClientRect();
      if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1 ||
          text.left < box.left - 1 || text.right > box.right + 1 || text.top < box.top - 1 || text.bottom > box.bottom + 1)
        out.push(el.textContent.trim() + ' (' + Math.round(text.width) + 'x' + Math.round(text.height) + ' in ' + Math.round(box.width) + 'x' + Math.round(box.height) + ')');
    }
    return out;
  }
  // Selects of the ribbon whose chosen text does not fit (the arrow takes 16 px).
  const measure = document.createElement('canvas').getContext('2d');
  function cutChoices() {
    const out = [];
    for (const el of document.querySelectorAll('.zarvo-ribbon select')) {
      if (!visible(el) || el.selectedIndex < 0) continue;
      const cs = getComputedStyle(el);
      measure.font = cs.fontWeight + ' ' + cs.fontSize + ' ' + cs.fontFamily;
      const text = el.options[el.selectedIndex].text;
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) - 16;
      if (measure.measureText(text).width > room) out.push(text + ' (' + Math.round(measure.measureText(text).width) + ' in ' + Math.round(room) + ')');
    }
    return out;
  }
  function check(where) {
    return { where, words: brokenWords(document.body), styles: anyLetterStyles(document.body), labels: cutLabels().concat(cutChoices()) };
  }

  const workspace = () => document.querySelector('.merge-workspace:not([hidden])');
  // The tool screen the tools screen shows, once its content is there.
  const shownScreen = () => {
    const ws = workspace();
    const screen = ws && ws.querySelector(`.tool-screen:not([hidden])[data-tool-screen="${ws.dataset.tool}"]`);
    return screen && screen.firstElementChild && !ws.dataset.busy ? screen : null;
  };

  // Waits as `until` does; a step that times out names what the tools screen shows then and
  // whether it is busy.
  const untilShown = (what, fn, seconds) => until(what, fn, seconds).catch((e) => {
    throw new Error(e.message + ' (' + (workspace()?.dataset.tool ?? 'no tools screen') + (workspace()?.dataset.busy ? ', busy' : '') + ')');
  });

  async function walk(pass, size) {
    const found = [];
    if (size) await until('the window at ' + size.join(' x '), () => innerWidth === size[0] && innerHeight === size[1], 60);
    await until('workspace', () => {
      document.querySelector('.merge-workspace:not([hidden]) .zarvo-tools-nav > button')?.click();
      document.querySelector('.home-tab')?.click();
      return document.querySelector('.merge-workspace[hidden]') || !document.querySelector('.merge-workspace');
    }, 30);
    await until('the Home page or a document', () => document.querySelector('.home') || document.querySelector('.tabs .tab.active'), 30);
    if (document.querySelector('.home')) found.push(check('Home'));
    // Opening the same file again shows its tab.
    window.__ZARVO_SHELL_INTERNAL__.fileDrop({ type: 'drop', paths: [PDF], position: { x: 300, y: 300 } });
    await until('document', () => document.querySelector('.tabs .tab.active') && document.querySelector('.zarvo-ribbon'), 60);
    const ribbonTabs = document.querySelectorAll('.menu-bar > button[data-ribbon-tab]');
    for (let i = 0; i < ribbonTabs.length; i++) {
      // The buttons are looked up afresh: a render may have replaced them.
      const tab = () => document.querySelectorAll('.menu-bar > button[data-ribbon-tab]')[i];
      tab().click();
      await until('ribbon tab ' + (i + 1), () => tab().getAttribute('aria-pressed') === 'true' || tab().disabled, 30);
      found.push(check('ribbon tab ' + (i + 1)));
    }
    (await until('Merge card', () => document.querySelector('.zarvo-ribbon .zarvo-tool-card[data-tool-id="merge"]'), 10)).click();
    await until('tools screen', () => document.querySelector('.merge-workspace:not([hidden]) .zarvo-tools-nav'), 30);
    const navCount = document.querySelectorAll('.zarvo-tools-nav > button').length;
    for (let i = 1; i < navCount - 2; i++) {
      await until('tools not busy', () => !document.querySelector('.merge-workspace[data-busy]'), 30);
      // A click while the tools are busy is not taken: it is given again until the tool shows.
      const tool = () => document.querySelectorAll('.zarvo-tools-nav > button')[i];
      await untilShown('tool ' + i, () => {
        if (tool().getAttribute('aria-current') !== 'page') tool().click();
        return tool().getAttribute('aria-current') === 'page' && shownScreen();
      }, 60);
      found.push(check('tool ' + i));
    }
    const openMenu = () => {
      if (!document.querySelector('.converter-menu')) workspace().querySelector('.converter-button').click();
      return document.querySelector('.converter-menu');
    };
    await until('converter menu', openMenu, 20);
    found.push(check('converter menu'));
    const entries = document.querySelectorAll('.converter-menu button').length;
    for (let i = 0; i < entries; i++) {
      const entry = await until('menu entry', () => openMenu() && document.querySelectorAll('.converter-menu button')[i], 20);
      // The tools screen is named after the tool it shows; an entry chosen while the tools are
      // busy is not taken and is chosen again.
      const name = entry.textContent.trim();
      await untilShown('converter ' + (i + 1) + ' (' + name + ')', () => {
        if (workspace()?.getAttribute('aria-label') !== name) {
          const again = openMenu() && document.querySelectorAll('.converter-menu button')[i];
          if (again && !again.disabled) again.click();
          return false;
        }
        return !document.querySelector('.converter-menu') && shownScreen();
      }, 60);
      found.push(check('converter ' + (i + 1)));
    }
    // The settings and their side bar. Buttons are disabled while the tools are busy: each is
    // pressed again until it has been taken.
    await untilShown('settings', () => {
      if (!document.querySelector('.settings-dialog')) workspace()?.querySelector('.zarvo-settings')?.click();
      return document.querySelector('.settings-dialog .settings-section-list button');
    }, 120);
    found.push(check('settings'));
    await untilShown('settings closed', () => {
      document.querySelector('.settings-dialog .icon-btn')?.click();
      return !document.querySelector('.settings-dialog');
    }, 120);
    // Home, as the walk began.
    await untilShown('the tools screen left', () => {
      workspace()?.querySelector('.zarvo-tools-nav > button')?.click();
      return !workspace();
    }, 120);
    report({ step: 'checked', pass, width: innerWidth, height: innerHeight, found });
  }

  (async () => {
    await until('start-up', () => document.querySelector('.app[data-started=true]'), 60);
    report({ step: 'ready', lang: document.documentElement.lang });
    for (;;) {
      for (const r of await invoke('zarvo_test_inbox')) if (r.pass) await walk(r.pass, r.size);
      await sleep(100);
    }
  })().catch((e) => report({ step: 'failed', error: String(e) }));
"""


class ThaiLayoutTest(unittest.TestCase):
    def test_thai_breaks_between_words_and_ribbon_labels_fit(self):
        s = started_session(self)
        inbox = s.folder("inbox")
        pdf = s.write_file("Document.pdf", one_line_pdf("Thai"))
        script = s.write_file("driver.js", page_script("thai", DRIVER_SCRIPT % json.dumps(pdf)))
        s.start(PRODUCTSHELL, [], extra_env={"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": inbox})
        ready = s.wait_report(lambda r: r.get("kind") == "thai" and r["step"] in ("ready", "failed"), 90)
        self.assertEqual(ready.get("lang"), "th", ready)

        def run_pass(name, size=None):
            ask(inbox, {"pass": name, "size": size})
            done = s.wait_report(lambda r: r.get("kind") == "thai" and (r.get("pass") == name or r["step"] == "failed"), 180)
            self.assertEqual(done["step"], "checked", done)
            return done

        passes = [run_pass("default size")]
        # The window at its minimum size: the ribbon's narrowest steps.
        window = s.xdotool("search", "--name", "^Zarvo PDF").stdout.split()[0]
        s.xdotool("windowsize", window, "880", "600")
        passes.append(run_pass("minimum size", [880, 600]))
        self.assertEqual((passes[1]["width"], passes[1]["height"]), (880, 600))

        for done in passes:
            places = [f["where"] for f in done["found"]]
            self.assertIn("ribbon tab 1", places)
            self.assertIn("settings", places)
            self.assertGreaterEqual(len(places), 20, places)
            for f in done["found"]:
                with self.subTest(size=done["pass"], where=f["where"]):
                    self.assertEqual(f["styles"], [], "styles that break at any letter")
                    self.assertEqual(f["words"], [], "Thai lines broken inside a word")
                    self.assertEqual(f["labels"], [], "labels cut off")


if __name__ == "__main__":
    unittest.main()
