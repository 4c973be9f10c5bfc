"""Cold opens and a hand-over open in the installed program against Evince, on the screen (run.sh
runs it). Every launch is pinned to the same cores, gets a fresh HOME and starts from a black
display; the time runs from the process start to the first page's red marker on screen.
Usage: /usr/bin/python3 bench/startup/startup_bench.py PROGRAM DOCUMENT-FOLDER ROUNDS"""

import os
import sys

from common import CPUS, Launch, ScreenWatch, load_average, median, write_documents

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
from guitest import Session  # noqa: E402

LIMIT_S = 120


def cold(display, screen, command):
    launch = Launch(display, screen)
    try:
        return launch.first_page(command, LIMIT_S)
    finally:
        launch.close()


def handover(display, screen, program, path):
    """Seconds from a second start with the file to its first page in the running program."""
    launch = Launch(display, screen)
    try:
        launch.start([program])
        if not screen.wait_settled():
            raise RuntimeError("the program's window did not settle")
        return launch.first_page([program, path], LIMIT_S)
    finally:
        launch.close()


def main():
    program, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    docs = write_documents(folder)
    session = Session()
    try:
        session.start_display()
        display = session.display
        screen = ScreenWatch(display)
        cases = [(case, who, [program if who == "program" else "evince", docs[case]])
                 for case in ("text", "images", "image1") for who in ("program", "evince")]
        # One launch of each before the rounds, so that every file and library is in the page cache.
        for _, _, command in cases:
            cold(display, screen, command)
        times, loads = {}, [load_average()]
        for r in range(1, rounds + 1):
            for case, who, command in cases:
                took = cold(display, screen, command)
                times.setdefault((case, who), []).append(took)
                print(f"round {r}: {case:8s} {who:7s} {took:6.2f} s", file=sys.stderr)
            took = handover(display, screen, program, docs["text"])
            times.setdefault(("handover", "program"), []).append(took)
            print(f"round {r}: handover program {took:6.2f} s", file=sys.stderr)
            loads.append(load_average())
        for (case, who), values in sorted(times.items()):
            print(f"{case} {who}: median {median(values):.2f} s of {', '.join(f'{v:.2f}' for v in values)}",
                  file=sys.stderr)
        print(f"pinned to cores {CPUS}; machine load average (1 min) during the rounds: "
              f"{min(loads):.1f} to {max(loads):.1f}", file=sys.stderr)

        def ratio(case):
            return median(times[(case, "program")]) / median(times[(case, "evince")])

        print(f"RATIO cold_open_text_vs_evince {ratio('text'):.2f}")
        print(f"RATIO cold_open_images_vs_evince {ratio('images'):.2f}")
        print(f"RATIO cold_open_image_page_vs_evince {ratio('image1'):.2f}")
        print(f"RATIO handover_open_s {median(times[('handover', 'program')]):.2f}")
    finally:
        session.close()


if __name__ == "__main__":
    main()
