"""Test peers of the mail tests, on loopback only.

Starts a private dovecot instance (IMAP over TLS, one password-file user, a Sent folder and a folder
with a non-ASCII name) and four aiosmtpd servers (implicit TLS or STARTTLS, with or without AUTH),
prints READY and runs until its standard input closes; then it stops everything it started.

Usage: /usr/bin/python3 mail_peers.py WORKDIR PKI_DIR
"""

import asyncio
import json
import os
import pwd
import grp
import shutil
import socket
import ssl
import subprocess
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

HOST = "127.0.0.1"
IMAP_PORT = 18301
SMTP_TLS_AUTH = 18310
SMTP_STARTTLS_AUTH = 18311
SMTP_STARTTLS_OPEN = 18312
SMTP_TLS_OPEN = 18313

USER = "tester"
# A quote and a backslash make sure the IMAP client quotes the password correctly.
PASSWORD = 'pa"ss\\word 1'
SIZE_LIMIT = 40 * 1024 * 1024


def wait_port(port, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection((HOST, port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"port {port} did not open")


def start_dovecot(work, pki):
    base = os.path.join(work, "dovecot")
    home = os.path.join(base, "home")
    os.makedirs(os.path.join(base, "run"))
    os.makedirs(os.path.join(base, "state"))
    os.makedirs(home)
    for f in ("server.crt", "server.key"):
        shutil.copy(os.path.join(pki, f), base)
    if os.geteuid() == 0:
        mail_user, mail_group = "nobody", "nogroup"
        os.chown(home, pwd.getpwnam(mail_user).pw_uid, grp.getgrnam(mail_group).gr_gid)
        # The mail user must reach its home below this private folder.
        for d in (work, base):
            os.chmod(d, 0o711)
        users = ""
    else:
        mail_user = pwd.getpwuid(os.getuid()).pw_name
        mail_group = grp.getgrgid(os.getgid()).gr_name
        users = (f"default_internal_user = {mail_user}\ndefault_login_user = {mail_user}\n"
                 f"default_internal_group = {mail_group}\n")
    with open(os.path.join(base, "passwd"), "w") as f:
        f.write(f"{USER}:{{PLAIN}}{PASSWORD}::::::\n")
    conf = os.path.join(base, "dovecot.conf")
    with open(conf, "w") as f:
        f.write(f"""instance_name = zarvo-mail-test-{os.getpid()}
base_dir = {base}/run
state_dir = {base}/state
log_path = {base}/dovecot.log
{users}protocols = imap
listen = {HOST}
ssl = required
ssl_cert = <{base}/server.crt
ssl_key = <{base}/server.key
ssl_min_protocol = TLSv1.2
auth_mechanisms = plain login
auth_failure_delay = 0
mail_location = maildir:{home}/%u/Maildir
mail_save_crlf = yes
first_valid_uid = 1
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {base}/passwd
}}
userdb {{
  driver = static
  args = uid={mail_user} gid={mail_group} home={home}/%u
}}
namespace inbox {{
  inbox = yes
  separator = /
  mailbox Sent {{
    special_use = \\Sent
    auto = create
  }}
  mailbox "Entw\u00fcrfe" {{
    auto = create
  }}
}}
service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    address = {HOST}
    port = {IMAP_PORT}
    ssl = yes
  }}
}}
""")
    proc = subprocess.Popen(["/usr/sbin/dovecot", "-F", "-c", conf], stdin=subprocess.DEVNULL)
    try:
        wait_port(IMAP_PORT)
    except Exception:
        proc.terminate()
        raise
    return proc


class Recorder:
    """Keeps every accepted message as the exact bytes received, with its envelope. A message to a
    "slow" recipient is held before its answer until the test lets it go: the server notes
    "held-PORT-N" in the folder and answers once the test has removed that note (after a minute at
    the most)."""

    def __init__(self, folder, port):
        self.folder = folder
        self.port = port
        self.count = 0
        self.held = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("reject"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(a.startswith("slow") for a in envelope.rcpt_tos):
            await self.hold()
        self.count += 1
        name = os.path.join(self.folder, f"{self.port}-{self.count}")
        with open(name + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(name + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
        return "250 Message accepted"


    async def hold(self):
        self.held += 1
        note = os.path.join(self.folder, f"held-{self.port}-{self.held}")
        open(note, "w").close()
        deadline = time.monotonic() + 60
        while os.path.exists(note) and time.monotonic() < deadline:
            await asyncio.sleep(0.02)


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == USER.encode()
          and auth_data.password == PASSWORD.encode())
    return AuthResult(success=ok, handled=False)


def start_smtp(work, pki):
    folder = os.path.join(work, "smtp")
    os.makedirs(folder)
    server_ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    server_ctx.load_cert_chain(os.path.join(pki, "server.crt"), os.path.join(pki, "server.key"))
    controllers = []
    for port, implicit, auth in ((SMTP_TLS_AUTH, True, True), (SMTP_STARTTLS_AUTH, False, True),
                                 (SMTP_STARTTLS_OPEN, False, False), (SMTP_TLS_OPEN, True, False)):
        kwargs = dict(hostname=HOST, port=port, server_hostname="localhost", data_size_limit=SIZE_LIMIT)
        if implicit:
            kwargs["ssl_context"] = server_ctx
            # aiosmtpd only counts STARTTLS as TLS; this connection is TLS from its first byte.
            kwargs["auth_require_tls"] = False
        else:
            kwargs["tls_context"] = server_ctx
            kwargs["require_starttls"] = True
        if auth:
            kwargs["authenticator"] = authenticator
            kwargs["auth_required"] = True
        c = Controller(Recorder(folder, port), **kwargs)
        c.start()
        controllers.append(c)
    return controllers


def main():
    work, pki = sys.argv[1], sys.argv[2]
    dovecot = start_dovecot(work, pki)
    controllers = []
    try:
        controllers = start_smtp(work, pki)
        print("READY", flush=True)
        sys.stdin.read()
    finally:
        for c in controllers:
            c.stop()
        dovecot.terminate()
        try:
            dovecot.wait(10)
        except subprocess.TimeoutExpired:
            dovecot.kill()


if __name__ == "__main__":
    main()
