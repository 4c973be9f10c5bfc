#!/usr/bin/python3
"""Loopback peers of the share-link tests.

Usage: share_peers.py ROOT MAKE_PKI_SCRIPT ROUTER

Makes a test PKI in ROOT/pki, then starts, each on a free loopback port:
  - "php": PHP's built-in server with the test router (tests/zip_share/router.php) behind the TLS
    front, so the script sees HTTPS set; its requests are recorded in ROOT/requests.log;
  - "plain": the same sites over plain HTTP, where the script does not see HTTPS;
  - "limited": the same sites in a PHP server whose files cannot grow past 3000 bytes
    (RLIMIT_FSIZE), to make writes of the script fail;
  - stunnel4 with the TLS fronts: "https" (the test CA's certificate for localhost) and
    "limited" in front of those servers, "rogue" (a certificate of a CA the tests never trust)
    and "other_name" (the test CA's certificate for another host name) in front of "php";
  - "silent": a port that accepts connections and never answers.
Run as root, the PHP servers run as the user nobody, as on a web host, so that permission
failures are real. Prints "READY " and a JSON object of the ports when everything listens, and
stops everything when its standard input ends.
"""
import json
import os
import pwd
import resource
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

ROOT, MAKE_PKI, ROUTER = sys.argv[1:4]
PKI = os.path.join(ROOT, "pki")
SITES = os.path.join(ROOT, "sites")
FSIZE_LIMIT = 3000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, proc, name):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            sys.exit(f"{name} ended with {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"{name} did not listen on {port}")


def fake_replies():
    """Canned replies of the "fake" site, by script file name: [status, content type, body]."""
    token = "0123456789abcdef" * 4

    def js(status, value):
        return [status, "application/json", json.dumps(value)]

    return {
        "not-json.php": [200, "text/plain", "hello"],
        "other-protocol.php": js(200, {"protocol": "zarvo-zip/2", "pdf": True}),
        "no-protocol.php": js(200, {"pdf": True}),
        "protocol-list.php": js(200, ["zarvo-zip/1"]),
        "no-pdf.php": js(200, {"protocol": "zarvo-zip/1", "maxBytes": 100000000}),
        "pdf-as-text.php": js(200, {"protocol": "zarvo-zip/1", "pdf": "true"}),
        "ok-200.php": js(200, {"protocol": "zarvo-zip/1", "pdf": True, "token": token}),
        "upper-token.php": js(201, {"token": token.upper()}),
        "short-token.php": js(201, {"token": token[:63]}),
        "numeric-token.php": js(201, {"token": 12345}),
        "server-error.php": js(500, {"error": "Broken."}),
    }


def main():
    subprocess.run(["/bin/sh", MAKE_PKI, PKI], check=True)
    web_user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None

    def owned_folder(path, mode=0o755):
        os.makedirs(path, exist_ok=True)
        if web_user:
            os.chown(path, web_user.pw_uid, web_user.pw_gid)
        os.chmod(path, mode)
        return path

    os.chmod(ROOT, 0o755)
    owned_folder(SITES)
    # The servers' user may not reach the source tree; they get their own copy of the router.
    router = shutil.copy(ROUTER, os.path.join(ROOT, "router.php"))
    os.chmod(router, 0o644)
    ports = {name: free_port() for name in
             ["php", "plain", "limited_php", "https", "limited", "rogue", "other_name", "silent"]}
    https_base = f"https://localhost:{ports['https']}"

    def site(name, docroot=None, storage=None):
        folder = owned_folder(os.path.join(SITES, name))
        www = owned_folder(os.path.join(folder, "www"))
        entry = {"scripts": www, "docroot": docroot or www}
        if storage is not None:
            entry["storage"] = storage
        return entry

    sites = {
        "main": site("main"),
        "inside": site("inside", storage=os.path.join(SITES, "inside", "www", "private")),
        "equal": site("equal", storage=os.path.join(SITES, "equal", "www")),
        "cased": site("cased", storage=os.path.join(SITES, "cased", "WWW", "data")),
        # Storage folders not made yet that would lie inside the web root: through a link to it,
        # and in a folder that differs from it only in letter case.
        "insidelink": site("insidelink", storage=os.path.join(SITES, "insidelink", "alias", "private")),
        "casednew": site("casednew", storage=os.path.join(SITES, "casednew", "WWW", "new")),
        "rootdoc": site("rootdoc", docroot="/"),
        "nodoc": site("nodoc", docroot=os.path.join(SITES, "nodoc", "missing")),
        "nostorage": site("nostorage", storage=os.path.join(SITES, "nostorage", "missing", "store")),
        "readonly": site("readonly", storage=owned_folder(os.path.join(SITES, "readonly", "store"), 0o500)),
        "writeonly": site("writeonly", storage=owned_folder(os.path.join(SITES, "writeonly", "store"), 0o200)),
        "redirect": {"kind": "redirect", "target": f"{https_base}/main/zarvo-zip-share.php"},
        "fake": {"kind": "fake", "replies": fake_replies()},
    }
    owned_folder(os.path.join(SITES, "cased", "WWW"))
    owned_folder(os.path.join(SITES, "cased", "WWW", "data"), 0o700)
    os.symlink("www", os.path.join(SITES, "insidelink", "alias"))
    owned_folder(os.path.join(SITES, "casednew", "WWW"))
    config_path = os.path.join(ROOT, "router.json")
    with open(config_path, "w") as f:
        json.dump({"sites": sites}, f)
    os.chmod(config_path, 0o644)

    procs = []

    def server_file(path):
        open(path, "a").close()
        if web_user:
            os.chown(path, web_user.pw_uid, web_user.pw_gid)
        return path

    def start_php(port, front, router, log=None, fsize=None, errors=None):
        env = {"PATH": "/usr/bin:/bin", "ZARVO_TEST_ROUTER_CONFIG": config_path, "ZARVO_TEST_FRONT": front}
        if log:
            env["ZARVO_TEST_ROUTER_LOG"] = server_file(log)
        # Errors, warnings and notices of the script go to their own file (never into a reply).
        error_settings = ["-d", "log_errors=1", "-d", "error_log=" + server_file(os.path.join(ROOT, errors))] \
            if errors else ["-d", "log_errors=0"]

        def prepare():
            if fsize is not None:
                # A write past the limit then fails with EFBIG instead of ending the server.
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
            if web_user:
                os.setgroups([])
                os.setgid(web_user.pw_gid)
                os.setuid(web_user.pw_uid)

        proc = subprocess.Popen(
            ["/usr/bin/php", "-n", "-d", "post_max_size=110M", "-d", "memory_limit=512M",
             "-d", "display_errors=0", "-d", "error_reporting=-1", *error_settings,
             "-S", f"127.0.0.1:{port}", "-t", SITES, router],
            cwd=SITES, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=prepare, restore_signals=False)
        procs.append(proc)
        return proc

    log = os.path.join(ROOT, "requests.log")
    php = start_php(ports["php"], "tls", router, log=log, errors="php-errors.log")
    plain = start_php(ports["plain"], "plain", router, log=log, errors="php-errors.log")
    limited = start_php(ports["limited_php"], "tls", router, fsize=FSIZE_LIMIT)

    def service(name, accept, connect, cert):
        return (f"[{name}]\naccept = 127.0.0.1:{accept}\nconnect = 127.0.0.1:{connect}\n"
                f"cert = {PKI}/{cert}.crt\nkey = {PKI}/{cert}.key\n")

    stunnel_conf = os.path.join(ROOT, "stunnel.conf")
    with open(stunnel_conf, "w") as f:
        f.write(f"foreground = yes\npid =\noutput = {ROOT}/stunnel.log\ndebug = 4\n")
        f.write(service("https", ports["https"], ports["php"], "server"))
        f.write(service("limited", ports["limited"], ports["limited_php"], "server"))
        f.write(service("rogue", ports["rogue"], ports["php"], "rogue-server"))
        f.write(service("other_name", ports["other_name"], ports["php"], "other-name"))
    stunnel = subprocess.Popen(["/usr/bin/stunnel4", stunnel_conf], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(stunnel)

    silent = socket.socket()
    silent.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    silent.bind(("127.0.0.1", ports["silent"]))
    silent.listen(16)
    held = []

    def hold():
        while True:
            try:
                conn, _ = silent.accept()
            except OSError:
                return
            held.append(conn)

    threading.Thread(target=hold, daemon=True).start()

    try:
        for name, proc in [("php", php), ("plain", plain), ("limited_php", limited)]:
            wait_listening(ports[name], proc, name)
        for name in ["https", "limited", "rogue", "other_name"]:
            wait_listening(ports[name], stunnel, "stunnel4")
        print("READY " + json.dumps(ports), flush=True)
        sys.stdin.read()
    finally:
        silent.close()
        for conn in held:
            conn.close()
        for proc in procs:
            if proc.poll() is None:
                proc.terminate()
        for proc in procs:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


main()
