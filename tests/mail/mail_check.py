"""Independent readers for the mail tests: Python's email, imaplib and csv modules.

  mail_check.py inspect FILE        the message's tree, headers and decoded parts as JSON
  mail_check.py fetch CA PORT MAILBOX OUT
                                    signs in to the test dovecot, writes the newest message of
                                    MAILBOX to OUT and prints the mailbox's message count
  mail_check.py csv FILE            the rows of a CSV file (byte-order mark removed) as JSON
"""

import csv
import email
import email.header
import email.policy
import hashlib
import imaplib
import io
import json
import ssl
import sys

import mail_peers


def inspect(path):
    with open(path, "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    out = {
        "header_names": list(msg.keys()),
        "headers": {k: str(v) for k, v in msg.items()},
        "tree": [],
        "plain": None,
        "html": None,
        "images": [],
        "attachments": [],
        "defects": [],
        "max_line": max(len(line) for line in raw.split(b"\r\n")),
        "seven_bit": all(b < 128 for b in raw),
        "from_display": msg["From"].addresses[0].display_name if msg["From"] else None,
        # The From field decoded by the RFC 2047 rules alone: the newer header parser puts a
        # blank between adjacent encoded words of a display name, which the RFC says to drop.
        "from_rfc2047": str(email.header.make_header(email.header.decode_header(
            email.message_from_bytes(raw, policy=email.policy.compat32)["From"]))),
    }
    for part in msg.walk():
        out["tree"].append(part.get_content_type())
        out["defects"] += [type(d).__name__ for d in part.defects]
        ctype = part.get_content_type()
        if part.is_multipart():
            continue
        disposition = part.get_content_disposition()
        if ctype == "text/plain" and disposition is None:
            out["plain"] = part.get_content()
            out["plain_charset"] = part.get_content_charset()
        elif ctype == "text/html" and disposition is None:
            out["html"] = part.get_content()
        elif ctype.startswith("image/"):
            data = part.get_content()
            out["images"].append({"type": ctype, "cid": part["Content-ID"], "disposition": disposition,
                                  "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
        else:
            data = part.get_content()
            out["attachments"].append({"type": ctype, "filename": part.get_filename(),
                                       "disposition": disposition,
                                       "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
    print(json.dumps(out))


def fetch(ca, port, mailbox, out_path):
    ctx = ssl.create_default_context(cafile=ca)
    m = imaplib.IMAP4_SSL(mail_peers.HOST, int(port), ssl_context=ctx)
    m.login(mail_peers.USER, mail_peers.PASSWORD)
    typ, data = m.select(mailbox, readonly=True)
    count = int(data[0])
    if count > 0:
        typ, data = m.fetch(str(count), "(BODY.PEEK[])")
        with open(out_path, "wb") as f:
            f.write(data[0][1])
    m.logout()
    print(json.dumps({"count": count}))


def read_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    bom = raw.startswith(b"\xef\xbb\xbf")
    text = raw.decode("utf-8-sig")
    rows = list(csv.reader(io.StringIO(text, newline="")))
    print(json.dumps({"bom": bom, "rows": rows}))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "inspect":
        inspect(sys.argv[2])
    elif cmd == "fetch":
        fetch(*sys.argv[2:6])
    elif cmd == "csv":
        read_csv(sys.argv[2])
    else:
        sys.exit("unknown command")
