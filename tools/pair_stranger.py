#!/usr/bin/env python3
"""A stranger against a TV's Phone Remote, on loopback only: it cycles many source addresses
(127.1.x.y), says HELLO from each in turn and, whenever the TV gives it a code, guesses it with
PAIR (distinct codes, in a random order) until the TV says no more. When a guess wins a key it
asks NOW with it. Nobody is at the TV: no code is ever cancelled.

    python3 tools/pair_stranger.py --program build/tulvitv [--addresses 300] [--seconds 60] [--starts 1]
    python3 tools/pair_stranger.py --port 47629            # a TV already listening

With --program it starts that program as an unattended TV in a folder of its own (a profile,
and a pairing file with Phone Remote switched on and a fresh record of wrong codes, as a user
who has just switched it on leaves it; under xvfb-run when no display is set), waits for it to
answer NAME on 127.0.0.1:47629 and stops it afterwards. With --starts N it does so N times on
the same profile, the stranger at it for --seconds during each run, as a TV switched on once a
day would be. The program always listens on 47629: the run refuses to start while something
else answers there.

One line per run and, with several, one for all: codes weighed (PAIRs answered "code" or "OK"),
the key if one was won and when, what NOW answered with it, and the count of each HELLO reply.
"""
import argparse
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from pathlib import Path

PORT = 47629


def exchange(port, line, source=None, timeout=5.0):
    """One request line, one reply line (fields), from the loopback address `source`."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    try:
        if source:
            s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(("\t".join(["TTV1", *line]) + "\n").encode())
        got = b""
        while b"\n" not in got:
            b = s.recv(4096)
            if not b:
                break
            got += b
        if not got:
            return None
        return got.decode("utf-8", "replace").rstrip("\r\n").split("\t")
    except OSError:
        return None
    finally:
        s.close()


def address(i):
    return f"127.1.{i // 250}.{i % 250 + 1}"


def besiege(port, addresses, seconds, workers, new_names):
    codes = [f"{c:04d}" for c in range(10000)]
    random.shuffle(codes)
    lock = threading.Lock()
    tally = {"weighed": 0, "key": None, "key_at": None, "now": None, "hellos": Counter(), "sent": 0}
    start = time.monotonic()
    stop = threading.Event()

    def worker(w):
        i = w
        while not stop.is_set() and time.monotonic() - start < seconds:
            a = address(i % addresses)
            with lock:
                tally["sent"] += 1
                name = f"guest {tally['sent'] if new_names else i % addresses}"
            i += workers
            said = exchange(port, ["HELLO", name], a)
            word = "none" if not said else said[0] if said[0] == "OK" else said[-1]
            with lock:
                tally["hellos"][word] += 1
            if word != "OK":
                continue
            while not stop.is_set():
                with lock:
                    if not codes:
                        return
                    code = codes.pop()
                said = exchange(port, ["PAIR", code, name], a)
                if said and said[0] == "OK" and len(said) == 3:
                    with lock:
                        tally["weighed"] += 1
                        tally["key"] = said[1]
                        tally["key_at"] = time.monotonic() - start
                    tally["now"] = exchange(port, ["NOW", said[1]])
                    stop.set()
                    return
                if said == ["ERR", "code"]:
                    with lock:
                        tally["weighed"] += 1
                    continue
                break

    threads = [threading.Thread(target=worker, args=(w,)) for w in range(workers)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    tally["elapsed"] = time.monotonic() - start
    return tally


def make_profile():
    d = Path(tempfile.mkdtemp(prefix="pair-stranger-"))
    # A profile with an account on a closed port (the TV is no demo, so the pairing file is the
    # one beside this profile), and Phone Remote switched on just now: no wrong codes, no hold.
    (d / "data.json").write_text(json.dumps({"account": {"server": "http://127.0.0.1:9/", "username": "u",
                                                         "password": "p"}, "appearance_v2": True}))
    fresh = {"at": int(time.time() * 1000), "lockouts": 0, "misses": 0, "holds": 0, "runouts": 0}
    (d / "data-remote.json").write_text(json.dumps({"on": True, "name": "Den TV", "phones": [], "tvs": [],
                                                    "guard": fresh}))
    return d


def start_tv(program, d):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith("KESTO_") or k.startswith("XDG_") or k in ("HOME", "TMPDIR"))}
    env.update({"HOME": str(d), "XDG_CONFIG_HOME": str(d / "config"), "XDG_CACHE_HOME": str(d / "cache"),
                "XDG_RUNTIME_DIR": str(d), "KESTO_DATA": str(d / "data.json"), "KESTO_GEO": "{}"})
    for name in ("KESTO_UPDATE_URL", "KESTO_ANNOUNCE_URL", "KESTO_HANDOFF"):
        env[name] = "http://127.0.0.1:9/"
    cmd = [str(Path(program).resolve())]
    if not env.get("DISPLAY"):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", *cmd]
    err = open(d / "stderr.txt", "wb")
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                            start_new_session=True)
    return proc


def stop_tv(proc):
    try:
        os.killpg(proc.pid, 15)
        proc.wait(timeout=20)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(proc.pid, 9)
        except ProcessLookupError:
            pass
    # The port is free again once the program has gone.
    t0 = time.monotonic()
    while exchange(PORT, ["NAME"], timeout=1) is not None and time.monotonic() - t0 < 20:
        time.sleep(0.2)


def line(label, fixed_names, t):
    key = (f"a key after {t['key_at']:.1f} s, NOW answered {t['now']}" if t["key"] else "no key")
    hellos = ", ".join(f"{k} {v}" for k, v in sorted(t["hellos"].items()))
    return (f"{label}, {'fixed' if fixed_names else 'new'} names, {t['elapsed']:.1f} s: codes weighed {t['weighed']}; "
            f"{key}; HELLO replies: {hellos}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", help="start this program as the TV")
    ap.add_argument("--port", type=int, default=PORT)
    ap.add_argument("--addresses", type=int, default=300)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--starts", type=int, default=1, help="with --program: runs of the program on one profile")
    ap.add_argument("--workers", type=int, default=8)
    ap.add_argument("--fixed-names", action="store_true", help="one name per address (default: a new name each HELLO)")
    a = ap.parse_args()
    if not a.program:
        t = besiege(a.port, a.addresses, a.seconds, a.workers, not a.fixed_names)
        print(line(f"{a.addresses} addresses", a.fixed_names, t))
        return
    if a.port != PORT:
        sys.exit("the program listens on 47629 only")
    d = make_profile()
    total = {"weighed": 0, "key": None, "key_at": None, "now": None, "hellos": Counter(), "elapsed": 0.0}
    try:
        for run in range(1, a.starts + 1):
            # Another run may be closing its TV: give the port a while to come free.
            t0 = time.monotonic()
            while exchange(PORT, ["NAME"], timeout=1) is not None:
                if time.monotonic() - t0 > 120:
                    sys.exit("something else answers on 47629: try again later")
                time.sleep(1)
            proc = start_tv(a.program, d)
            try:
                t0 = time.monotonic()
                while exchange(PORT, ["NAME"], timeout=1) is None:
                    if proc.poll() is not None or time.monotonic() - t0 > 60:
                        sys.exit("the TV did not start listening")
                    time.sleep(0.2)
                t = besiege(a.port, a.addresses, a.seconds, a.workers, not a.fixed_names)
            finally:
                stop_tv(proc)
            print(line(f"start {run} of {a.starts}, {a.addresses} addresses", a.fixed_names, t), flush=True)
            total["weighed"] += t["weighed"]
            total["hellos"].update(t["hellos"])
            total["elapsed"] += t["elapsed"]
            if t["key"] and not total["key"]:
                total.update(key=t["key"], key_at=total["elapsed"] - t["elapsed"] + t["key_at"], now=t["now"])
            if t["key"]:
                break
        if a.starts > 1:
            print(line(f"all {a.starts} starts on one profile, {a.addresses} addresses", a.fixed_names, total))
    finally:
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
