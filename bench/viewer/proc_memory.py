"""Resident memory of a process tree from /proc, for the viewer benchmark's WebKit side: sampled every
50 ms on a thread while the program runs, the peak of the summed proportional set size (Pss, shared
pages split between the processes that map them) and of the summed VmRSS over the program and its
WebKit processes, and the sum of VmHWM when sampling stops."""

import os
import re
import threading


def _read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def _field(text, name):
    m = re.search(rf"^{name}:\s+(\d+)", text, re.M)
    return int(m.group(1)) if m else 0


def _tree(root):
    """The pid and status text of root and every live descendant."""
    status = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            text = _read(f"/proc/{name}/status")
            if text:
                status[int(name)] = text
    out = []
    for pid, text in status.items():
        p = pid
        while p and p != root and p in status:
            p = _field(status[p], "PPid")
        if p == root:
            out.append((pid, text))
    return out


class TreeMemory:
    """Samples the tree of root until stop(), which answers peakPssKb, peakRssKb, hwmKb, processes."""

    def __init__(self, root, interval=0.05):
        self.root = root
        self.interval = interval
        self.peak_pss = 0
        self.peak_rss = 0
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _sample(self):
        tree = _tree(self.root)
        self.peak_pss = max(self.peak_pss, sum(_field(_read(f"/proc/{pid}/smaps_rollup"), "Pss") for pid, _ in tree))
        self.peak_rss = max(self.peak_rss, sum(_field(text, "VmRSS") for _, text in tree))
        return tree

    def _run(self):
        while not self.done.wait(self.interval):
            self._sample()

    def stop(self):
        self.done.set()
        self.thread.join()
        tree = self._sample()
        return {"peakPssKb": self.peak_pss, "peakRssKb": self.peak_rss,
                "hwmKb": sum(_field(text, "VmHWM") for _, text in tree), "processes": len(tree)}
