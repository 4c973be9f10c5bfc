"""Stored mail lists in the real program (bench/mail_lists/run.sh runs it): the product page in the
GUI tests' shell under Xvfb, with list files written into its per-user data folder between steps.
lists_probe.js in the page times, in rounds:
- the answers of a quick command (output_folder) called every 10 ms from the start of a list command
  until that list's answer has reached the page, while the list command reads and answers a 30 MB
  recent-recipients file (email_recipients), a 30 MB contacts file (business_contacts) or a
  100,000-entry sent history (sent_email_history): the worst of them counts; the reference is the
  same command's answer with no list being read; beside it, the longest pause of the program's UI
  thread meanwhile (the test shell's heartbeat) and of the page's own thread (its late timers);
- the press of History to the table shown, with the 100,000-entry history; the reference is the
  same with a history of 15 messages.
The figures of the answers and pauses during a list are the worst of all rounds; the others are
medians.
Usage: /usr/bin/python3 bench/mail_lists/lists_bench.py PROGRAM [ROUNDS]"""

import json
import os
import statistics
import sys
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gui"))

from guitest import Session, ask  # noqa: E402

APP_ID = "com.mirelund.zarurozi.upgradepreview"
BIG = 30 * 1000 * 1000


def history(count):
    """A sent history of `count` messages, newest first, as the program writes it."""
    entries = []
    for i in range(count):
        entries.append({"id": str(uuid.uuid4()), "to": [f"person{i % 500}@example.com"], "cc": [],
                        "subject": f"Quarterly report {i}", "sentAt": 1_700_000_000 + (count - i) * 60,
                        "attachmentName": f"report-{i}.pdf", "pdfPath": f"/home/user/reports/report-{i}.pdf"})
    return json.dumps(entries, separators=(",", ":"))


def padded(address):
    half = " " * (BIG // 2)
    return half + address + half


FILES = {
    "recent-email-recipients.json": lambda: json.dumps(["a@example.com", padded("p@example.com")]),
    "business-contacts.json": lambda: json.dumps([{"name": "Ann", "email": "ann@example.com"},
                                                  {"name": "N" * BIG, "email": "big@example.com"}]),
    "sent-email-history.json": lambda: history(100_000),
}
LISTS = [("email_recipients", "recent-email-recipients.json"), ("business_contacts", "business-contacts.json"),
         ("sent_email_history", "sent-email-history.json")]


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    s = Session()
    s.start_display()
    try:
        data = os.path.join(s.home, "data", APP_ID)
        os.makedirs(data)
        inbox = s.folder("inbox")
        big = {name: make() for name, make in FILES.items()}
        small_history = history(15)

        def put(name, text):
            path = os.path.join(data, name)
            if text is None:
                if os.path.exists(path):
                    os.unlink(path)
                return
            with open(path + ".part", "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(path + ".part", path)

        def clear():
            for name in FILES:
                put(name, None)

        steps = [0]

        def step(request):
            steps[0] += 1
            ask(inbox, {"n": steps[0], **request})
            result = s.wait_report(lambda r: r.get("kind") == "step" and r.get("n") == steps[0], timeout=600)
            if "error" in result:
                raise SystemExit(f"step {request}: the page failed: {result['error']}")
            return result

        s.start(program, [], extra_env={"ZARVO_TEST_SCRIPT": os.path.join(HERE, "lists_probe.js"),
                                        "ZARVO_TEST_INBOX": inbox})
        s.wait_report(lambda r: r.get("kind") == "ready", timeout=180)

        idle, during, list_ms = [], {name: [] for name, _ in LISTS}, {name: [] for name, _ in LISTS}
        ui_gap = {name: [] for name, _ in LISTS}
        page_gap = {name: [] for name, _ in LISTS}
        shown_small, shown_big = [], []
        for _ in range(rounds):
            clear()
            idle.append(step({"kind": "answer", "list": None, "other": "output_folder"})["otherMs"])
            for command, name in LISTS:
                clear()
                put(name, big[name])
                r = step({"kind": "answer", "list": command, "other": "output_folder"})
                during[command].append(r["otherMs"])
                list_ms[command].append(r["listMs"])
                ui_gap[command].append(r["uiGapMs"])
                page_gap[command].append(r["pageGapMs"])
            clear()
            put("sent-email-history.json", small_history)
            r = step({"kind": "history"})
            if r.get("rows") != 15:
                raise SystemExit(f"the small history showed {r}")
            shown_small.append(r["shownMs"])
            put("sent-email-history.json", big["sent-email-history.json"])
            r = step({"kind": "history"})
            if r.get("rows") != 15:
                raise SystemExit(f"the large history showed {r}")
            shown_big.append(r["shownMs"])
    finally:
        s.close()

    med = statistics.median
    print(f"output_folder alone: {med(idle):.0f} ms (median of {rounds})")
    for command, _ in LISTS:
        print(f"output_folder while {command} reads and answers its large file: "
              f"worst {max(during[command]):.0f} ms "
              f"(each round's worst: {', '.join(f'{v:.0f}' for v in during[command])}); "
              f"{command} itself: {med(list_ms[command]):.0f} ms; "
              f"the UI thread's longest pause meanwhile: {max(ui_gap[command]):.0f} ms, "
              f"the page's: {max(page_gap[command]):.0f} ms")
    print(f"History shown: {med(shown_small):.0f} ms with 15 messages, {med(shown_big):.0f} ms with 100,000")
    worst_30mb = max(max(during["email_recipients"]), max(during["business_contacts"]))
    print(f"RATIO answer_during_30mb_list_ms {worst_30mb:.0f}")
    print(f"RATIO answer_during_30mb_list_vs_idle {worst_30mb / max(med(idle), 1):.2f}")
    print(f"RATIO answer_during_100k_history_ms {max(during['sent_email_history']):.0f}")
    print(f"RATIO ui_thread_pause_during_lists_ms {max(max(v) for v in ui_gap.values()):.0f}")
    print(f"RATIO page_pause_during_lists_ms {max(max(v) for v in page_gap.values()):.0f}")
    print(f"RATIO history_100k_shown_s {med(shown_big) / 1000:.2f}")
    print(f"RATIO history_100k_shown_vs_15 {med(shown_big) / med(shown_small):.2f}")


if __name__ == "__main__":
    main()
