"""Document transfers through the real program (bench/core/run.sh runs it): a file of SIZE MB read
with read_pdf_path and saved with save_pdf_path by the page of zarvo-pdf-testshell (the program
with a test page) under Xvfb with the web process sandbox on, once through the descriptor
carriage and once through the scheme carriage alone, each in a fresh program; against cp + sync
of the same file. Times are medians of three rounds. A memory peak is the most one round trip
raised a process above its level just before it (VmHWM, reset through /proc/PID/clear_refs,
against VmRSS), in file sizes: memory the page has let go of but not yet collected from earlier
rounds is not counted again.
Usage: /usr/bin/python3 bench/core/transfer_bench.py PROGRAM [SIZE_MB]"""

import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))

from guitest import Session  # noqa: E402

ROUNDS = 3


def status_kb(pid, field):
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def cp_sync_ms(src, dst):
    times = []
    for _ in range(ROUNDS):
        if os.path.exists(dst):
            os.unlink(dst)
        subprocess.run(["sync"], check=True)
        t = time.monotonic()
        subprocess.run(["cp", src, dst], check=True)
        subprocess.run(["sync"], check=True)
        times.append((time.monotonic() - t) * 1000)
    os.unlink(dst)
    return statistics.median(times)


def run_mode(program, mode, src, out, size):
    s = Session()
    s.start_display()
    try:
        inbox = os.path.join(s.root, "inbox")
        os.mkdir(inbox)
        script = os.path.join(HERE, "transfer_bench.js")
        p = s.start(program, [], extra_env={"ZARVO_TEST_SCRIPT": script, "ZARVO_TEST_INBOX": inbox})
        s.wait_report(lambda r: r.get("kind") == "checks", timeout=120)
        time.sleep(1)  # start-up settles
        web = s.web_processes(p.pid)

        sent = [0]

        def write_step(step):
            sent[0] += 1
            path = os.path.join(inbox, "%06d.json" % sent[0])
            with open(path + ".part", "w", encoding="utf-8") as f:
                json.dump(step, f)
            os.rename(path + ".part", path)

        write_step({"mode": mode, "path": src, "out": out, "rounds": ROUNDS})
        ui_peak, web_peak, ui_base = 0, 0, 0
        for i in range(ROUNDS):
            s.wait_report(lambda r: r.get("kind") == "round" and r.get("round") == i, timeout=900)
            base = {}
            for pid in [p.pid, *web]:
                with open(f"/proc/{pid}/clear_refs", "w") as f:
                    f.write("5")  # the peak starts again from the current level
                base[pid] = status_kb(pid, "VmRSS")
            write_step({"go": i})
            s.wait_report(lambda r: (r.get("kind") == "round" and r.get("round") == i + 1) or r.get("kind") == "bench",
                          timeout=900)
            ui_peak = max(ui_peak, status_kb(p.pid, "VmHWM") - base[p.pid])
            web_peak = max([web_peak] + [status_kb(w, "VmHWM") - base[w] for w in web])
            ui_base = base[p.pid]
        result = s.wait_report(lambda r: r.get("kind") == "bench", timeout=900)
        if "error" in result:
            raise SystemExit(f"{mode}: the page failed: {result['error']}")
        if sha256_file(out) != sha256_file(src):
            raise SystemExit(f"{mode}: the saved file differs from the one read")
        return {
            "read": statistics.median(result["times"]["read"]),
            "save": statistics.median(result["times"]["save"]),
            "ui_base": ui_base * 1024 / size,
            "ui_peak": ui_peak * 1024 / size,
            "web_peak": web_peak * 1024 / size,
        }
    finally:
        s.close()


def main():
    program = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 100) * 1000 * 1000
    work = tempfile.mkdtemp(prefix="zarvo-transfer-bench-", dir="/var/tmp")
    try:
        src = os.path.join(work, "large.pdf")
        with open(src, "wb") as f:
            f.write(b"%PDF-1.7\n")
            left = size - 9
            while left > 0:
                n = min(left, 1 << 24)
                f.write(os.urandom(n))
                left -= n
        out = os.path.join(work, "saved.pdf")
        with open(out, "wb") as f:
            f.write(b"%PDF-1.7\n%%EOF\n")
        cp = cp_sync_ms(src, os.path.join(work, "copy.pdf"))
        results = {mode: run_mode(program, mode, src, out, size) for mode in ("descriptor", "scheme")}
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"file: {size / 1e6:.0f} MB; cp + sync {cp:.0f} ms (median of {ROUNDS})")
    for mode, r in results.items():
        print(f"{mode:>10}: read_pdf_path {r['read']:.0f} ms, save_pdf_path {r['save']:.0f} ms, "
              f"round trip {(r['read'] + r['save']) / cp:.2f}x cp + sync; UI process peak {r['ui_peak']:.2f}x "
              f"file above its {r['ui_base']:.2f}x; web process peak {r['web_peak']:.2f}x file above its "
              f"level before a round trip")
    d, sch = results["descriptor"], results["scheme"]
    print(f"RATIO round_trip_vs_cp_sync {(d['read'] + d['save']) / cp:.2f}")
    print(f"RATIO ui_peak_above_base {d['ui_peak']:.2f}")
    print(f"RATIO web_peak {d['web_peak']:.2f}")
    print(f"RATIO scheme_round_trip_vs_cp_sync {(sch['read'] + sch['save']) / cp:.2f}")
    print(f"RATIO scheme_ui_peak_above_base {sch['ui_peak']:.2f}")
    print(f"RATIO scheme_web_peak {sch['web_peak']:.2f}")


if __name__ == "__main__":
    main()
