"""Held keys and page images in the real program under Xvfb (keys_and_exports.sh runs it). Every
launch gets a display, a HOME and data folders of its own, and is pinned to the same cores as the
reference it is compared with.

  held keys  a 1,000-page document (a heading and 40 text lines a page): once it has settled,
             Page_Down is pressed every 20 ms for two seconds; measured are the time from the
             release to the view's last movement (the page area's last scroll; the last scroll of
             any element, such as the thumbnails following the current page, is shown beside it),
             the time from then pressing Home to page 1 shown and drawn, how long after the release
             the page still received key presses (a queue of key events), and the program's (UI
             process) memory before and after.
  page images  a 5-page text PDF opened from its path, PDF to JPG / PNG at 150 DPI, quality 85:
             once the screen's page cards are drawn (as a person sees them before pressing),
             from pressing "Convert to Images" to the back-end receiving the images to save
             (the folder dialog then shows), against `pdftoppm -jpeg -r 150` on the same file,
             alternating rounds.

Usage: /usr/bin/python3 bench/startup/keys_and_exports.py PROGRAM ROUNDS
PROGRAM is a test shell with the product page (it runs $ZARVO_TEST_SCRIPT in the page)."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))

from documentrounds import Program, process_memory_mb  # noqa: E402
from guitest import CONVERTED_FILES_DIALOG, Session, ask  # noqa: E402
from markedpages import marked_text_pdf  # noqa: E402

# The cores the program and the reference are pinned to.
CPUS = os.environ.get("STARTUP_CPUS", "6,7")
LIMIT_S = 180
HOLD_S = 2.0
REPEAT_MS = 20


class Launch:
    """The program on a display of its own with a fresh HOME, pinned to CPUS, with the probe of
    tests/gui/documentrounds.py in its page."""

    def __init__(self, program, folder, document):
        self.s = Session()
        self.s.start_display()
        self.app = Program(self.s, program, folder, wrap=("taskset", "-c", CPUS))
        self.inbox = self.app.inbox
        self.app.start([document])
        self.proc = self.app.proc

    def close(self):
        self.s.close()

    def reports(self, kind):
        return [r for r in self.s.reports() if r.get("kind") == kind]

    def opened(self):
        """Waits for page 1 drawn and the page settled."""
        self.app.wait_view(lambda v: v["atLine"] == 1 and v["drawn"] and not v["loading"], LIMIT_S, "page 1")
        self.app.quiet(3.0, LIMIT_S)
        self.app.focus()


def held_keys(program, folder, document):
    launch = Launch(program, folder, document)
    app = launch.app
    try:
        launch.opened()
        # A click on the page first, as a person does before paging through it.
        app.click_page()
        ui_before = process_memory_mb(launch.proc.pid)[0]
        before = app.view()
        repeats, t_press, t_release = app.hold_key("Page_Down", HOLD_S, REPEAT_MS)
        ui_after = process_memory_mb(launch.proc.pid)[0]
        # The view has stopped once every press has reached the page and is shown, and nothing scrolled
        # for 3 s.
        deadline = time.time() + LIMIT_S
        while True:
            v = app.view()
            latest = max(v["lastScroll"], v["lastKey"]) / 1000.0
            if v["keys"] - before["keys"] >= repeats and not v["keyScroll"] and time.time() - max(latest, t_release) >= 3.0:
                break
            if time.time() > deadline:
                raise RuntimeError("the view did not stop")
            ui_after = max(ui_after, process_memory_mb(launch.proc.pid)[0])
            time.sleep(0.1)
        stopped = app.view()
        t_home = time.time()
        launch.s.xdotool("key", "Home")
        home = app.wait_view(lambda v: v["page"] == 1 and v["atLine"] == 1 and v["drawn"] and not v["loading"]
                             and v["at"] / 1000.0 > t_home, LIMIT_S, "Home")
        return {
            "stop_s": max(0.0, stopped["lastViewScroll"] / 1000.0 - t_release),
            "any_scroll_s": max(0.0, stopped["lastScroll"] / 1000.0 - t_release),
            "home_s": home["at"] / 1000.0 - t_home,
            "key_lag_s": max(0.0, stopped["lastKey"] / 1000.0 - t_release),
            "keys_sent": repeats,
            "keys_seen": stopped["keys"] - before["keys"],
            "hold_s": t_release - t_press,
            "page_at_release": stopped["page"],
            "ui_mb": (round(ui_before), round(ui_after)),
        }
    finally:
        launch.close()


def export_images(program, folder, document):
    """PDF to JPG / PNG of the opened document by the page's own buttons (export_probe.js presses
    them): seconds from pressing "Convert to Images" to the back-end receiving the images to save,
    the names of the images, and the statuses the screen showed meanwhile."""
    s = Session()
    try:
        s.start_display()
        env = {"ZARVO_TEST_SCRIPT": os.path.join(HERE, "export_probe.js")}
        proc = s.start(program, [document], cwd=folder, extra_env=env, wrap=("taskset", "-c", CPUS))
        deadline = time.time() + LIMIT_S

        def step(name):
            for r in s.reports():
                if r.get("kind") == "export" and r.get("step") == "failed":
                    raise RuntimeError(r["error"])
                if r.get("kind") == "export" and r.get("step") == name:
                    return r
            if time.time() > deadline or proc.poll() is not None:
                raise RuntimeError(f"the export did not reach {name}")
            return None

        while (clicked := step("clicked")) is None:
            time.sleep(0.02)
        while not s.calls("save_converter_outputs"):
            step("saved")
            time.sleep(0.02)
        received = time.time()
        names = [f["name"] for f in s.calls("save_converter_outputs")[0]["args"]["files"]]
        # The folder dialog is dismissed once it is shown; the screen then goes idle.
        s.press_in_dialog(s.file_dialog(CONVERTED_FILES_DIALOG, max(1, deadline - time.time())), "Escape")
        while (done := step("done")) is None:
            time.sleep(0.02)
        return {"export_s": received - clicked["at"] / 1000.0, "names": names, "statuses": done.get("statuses", [])}
    finally:
        s.close()


def pdftoppm(document, out):
    t0 = time.time()
    subprocess.run(["taskset", "-c", CPUS, "pdftoppm", "-jpeg", "-jpegopt", "quality=85", "-r", "150", document,
                    os.path.join(out, "page")], check=True)
    return time.time() - t0


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    program, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3
    folder = tempfile.mkdtemp(prefix="zarvo-keys-exports-")
    long_doc = os.path.join(folder, "held-keys-1000.pdf")
    short_doc = os.path.join(folder, "text-5.pdf")
    with open(long_doc, "wb") as f:
        f.write(marked_text_pdf(1000))
    with open(short_doc, "wb") as f:
        f.write(marked_text_pdf(5))

    exports, references = [], []
    for i in range(rounds):
        out = tempfile.mkdtemp(dir=folder)
        references.append(pdftoppm(short_doc, out))
        r = export_images(program, folder, short_doc)
        exports.append(r["export_s"])
        shown = ", ".join(f"{x['text']} @{x['ms']}" for x in r["statuses"])
        print(f"page images round {i + 1}: program {r['export_s']:.2f} s, pdftoppm {references[-1]:.2f} s; "
              f"{len(r['names'])} images {r['names'][:2]}...; shown (ms after the press): {shown}", flush=True)

    keys = []
    for i in range(rounds):
        r = held_keys(program, folder, long_doc)
        keys.append(r)
        print(f"held keys round {i + 1}: stop {r['stop_s']:.2f} s after release (any element {r['any_scroll_s']:.2f} s), Home {r['home_s']:.2f} s, "
              f"last key {r['key_lag_s']:.2f} s after release, keys sent {r['keys_sent']} seen {r['keys_seen']} "
              f"in {r['hold_s']:.2f} s, page {r['page_at_release']} when stopped, UI process {r['ui_mb'][0]} -> {r['ui_mb'][1]} MB",
              flush=True)

    print(f"page images: program median {median(exports):.2f} s, pdftoppm median {median(references):.2f} s")
    print(f"RATIO jpg_export_vs_pdftoppm {median(exports) / median(references):.2f}")
    print(f"RATIO held_key_stop_s {median([k['stop_s'] for k in keys]):.2f}")
    print(f"RATIO home_after_held_keys_s {median([k['home_s'] for k in keys]):.2f}")


if __name__ == "__main__":
    main()
