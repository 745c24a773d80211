#!/usr/bin/env python3
"""Start-up, big-catalogue and at-rest figures of the real program (build/tulvitv).

Each case starts build/tulvitv on the display (under xvfb-run when none is set; the script
starts it itself) with folders and a profile of its own, against build/fake_provider on
127.0.0.1 where a provider is needed, and prints one line: wall time, CPU time (user + system
of the whole process) and peak resident memory, then the case's own figures and its goals.

    python3 scripts/measure.py                      # every case, ten idle minutes each
    python3 scripts/measure.py --cases startup,big-1280 --repeat 3
    python3 scripts/measure.py --cases rest-big --idle 120

Cases:
  startup        --demo, from exec to the first frame presented (the second frame's log line,
                 before the check run's picture is encoded): CPU and peak memory then.
  first-request  a saved account whose server is a listener of this script: the time from exec
                 to the first request received.
  big-1920, big-1280, big-tv
                 a saved account on a provider of --channels channels in --categories groups with
                 a guide of --guide-days days, `--screen live` at that size (big-tv: 1920 x 1080
                 with KESTO_TV): the longest frame of UI-thread CPU from start until the lists
                 and the guide are in, and when the Live snapshot reached the disk.
  first-play     --demo on Watch TV at --size (1920 x 1080), with a fresh shader cache, every
                 channel playing build/fake_provider's live stream (320 x 180 MPEG-TS) from
                 127.0.0.1: the pointer moves (the player's library loads), the window rests
                 3 s, then Enter plays the first channel full-window: the UI-thread CPU of the
                 frame that drew the stream's first picture (the frame log's count of video
                 pictures), the longest frame from the key on, and the time from the key to the
                 first picture (goal: the first picture's frame <= 50 ms).
  search         a provider of --channels channels whose names are lengthened to --name-bytes
                 bytes (0: the provider's own short names): once on Watch TV, once on Search
                 typing a query found in no name (so every key from the third runs the guessing
                 pass too), each after its lists and guide are in: the longest frame of UI-thread
                 CPU and the longest time between two frames while typing, and the peak memory of
                 both runs (goal: no frame over 50 ms while typing, Search's peak within 1.5 times
                 Watch TV's).
  rest-big, rest-demo
                 the program outside the check mode, left alone once its lists and guide are in
                 (big) or once shown (demo): resident memory at rest, CPU over --idle seconds
                 (and over the stretches of it in which no frame ran: the goal of 0 % when
                 nothing moves is judged there, as Home's page turns move), and memory sampled
                 every --sample seconds (first, last, largest); from the frame
                 log, the frames run while idle, how many of them drew anything and how many
                 screens' worth of pixels they drew anew.

Figures are CPU seconds and MiB; wall times are noisy on a shared machine, CPU and memory less
so. The process's CPU and memory are read from /proc while it runs.
"""
import argparse
import bisect
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TICK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")

# The maker's services are never reached: each points at nothing (or at a closed loopback port).
# The partner guide and lists stay unset: set at all, they would make the loopback provider a
# partner, whose guide comes from the maker instead of its own XMLTV; unset, only a partner's
# server (never 127.0.0.1) would use them.
MAKER_SERVICES = ["KESTO_ICONS_URL", "KESTO_SCHEDULE_URL", "KESTO_CHANGELOG_URL", "KESTO_SHARED_GUIDE",
                  "KESTO_GEO_URL"]


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def free_port():
    return closed_port()


# ---- /proc readings ---------------------------------------------------------------------------

def cpu_secs(pid):
    """User + system CPU of the whole process (threads that ended included), in seconds."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, IndexError, ValueError):
        return None


def cpu_split(pid):
    """(user s, system s, minor page faults) of the whole process so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) / TICK, int(fields[12]) / TICK, int(fields[7])
    except (OSError, IndexError, ValueError):
        return None


def mem_kib(pid):
    """(resident, peak resident) in KiB."""
    rss = hwm = None
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
    except OSError:
        pass
    return rss, hwm


def mib(kib):
    return kib / 1024 if kib is not None else float("nan")


# ---- Runs ---------------------------------------------------------------------------------

class Run:
    """One start of the program in a folder of its own."""

    def __init__(self, build, args, profile=None, extra_env=None, check=True, frame_log=False):
        self.dir = Path(tempfile.mkdtemp(prefix="tulvitv-measure-"))
        self.frame_log = self.dir / "frames.log"
        env = {k: v for k, v in os.environ.items()
               if not (k.startswith("KESTO_") or k.startswith("XDG_") or k in ("HOME", "TMPDIR"))}
        env.update({
            "HOME": str(self.dir),
            "XDG_CONFIG_HOME": str(self.dir / "config"),
            "XDG_CACHE_HOME": str(self.dir / "cache"),
            "XDG_RUNTIME_DIR": str(self.dir),
            "KESTO_DATA": str(self.dir / "data.json"),
            "KESTO_GEO": "{}",
            "KESTO_REMOTE_SWEEP": "127.0.0",
        })
        for name in ("KESTO_UPDATE_URL", "KESTO_ANNOUNCE_URL", "KESTO_HANDOFF"):
            env[name] = f"http://127.0.0.1:{closed_port()}/"
        for name in MAKER_SERVICES:
            env[name] = ""
        if check or frame_log:
            env["KESTO_FRAME_LOG"] = str(self.frame_log)
        env.update(extra_env or {})
        if profile is not None:
            (self.dir / "data.json").write_text(json.dumps(profile))
        self.err = open(self.dir / "stderr.txt", "wb")
        self.start = time.monotonic()
        self.start_wall = time.time()
        args = [x.replace("@DIR@", str(self.dir)) for x in args]
        self.proc = subprocess.Popen([str(build / "tulvitv"), *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.err)
        self.pid = self.proc.pid
        self.rusage = None

    def frames(self):
        """[(clock ms, UI ms)] of the frame log so far."""
        return [(at, ui) for at, ui, _ in self.frame_lines()]

    def frame_lines(self):
        """[(clock ms, UI ms, pixels redrawn)] of the frame log so far (the clock is the monotonic
        one, as time.monotonic() reads it)."""
        out = []
        try:
            with open(self.frame_log) as f:
                for line in f:
                    p = line.split()
                    if len(p) >= 2 and line.endswith("\n"):
                        out.append((float(p[0]), float(p[1]), int(p[4]) if len(p) >= 5 else -1))
        except OSError:
            pass
        return out

    def alive(self):
        return self.proc.poll() is None

    def stop(self, timeout=30):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
        try:
            _, status, self.rusage = os.wait4(self.pid, 0)
            self.proc.returncode = status
        except ChildProcessError:
            pass
        self.err.close()

    def cleanup(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def wait_for(cond, limit, step=0.001):
    until = time.monotonic() + limit
    while time.monotonic() < until:
        v = cond()
        if v:
            return v
        time.sleep(step)
    return None


def account_profile(server):
    return {"account": {"server": server, "username": "user", "password": "pass"},
            "appearance_v2": True, "theme": "OLED"}


def line(name, wall, cpu, peak_kib, rest):
    print(f"{name:<14} wall {wall:6.2f} s  cpu {cpu:6.2f} s  peak {mib(peak_kib):6.0f} MiB  {rest}", flush=True)


def verdict(ok):
    return "ok" if ok else "MISSED"


# ---- Cases ---------------------------------------------------------------------------------

def at_first_frame(run, limit=60):
    """Wall, CPU and peak memory at the moment the second frame's log line appears: the first
    frame was presented by then, and the check run's picture (after the third) not begun."""
    got = {}

    def second_frame():
        fr = run.frames()
        if len(fr) >= 2:
            got["cpu"] = cpu_secs(run.pid)
            got["split"] = cpu_split(run.pid)
            got["peak"] = mem_kib(run.pid)[1]
            got["wall"] = fr[1][0] / 1000 - run.start
            return True
        return not run.alive()

    wait_for(second_frame, limit, step=0.0005)
    return got


def case_startup(a):
    run = Run(a.build, ["--demo", "--size", "1280x720", "--frames", "3", "--screenshot", "@DIR@/shot.png"], check=True)
    try:
        got = at_first_frame(run)
        run.stop()
        if "cpu" not in got:
            print("startup        the program showed no frame", flush=True)
            return False
        ok = got["cpu"] <= 0.6 and mib(got["peak"]) <= 150
        # The system share is mostly page faults, whose price depends much on the machine (a
        # virtual machine's can be ten times a bare one's): the count tells the two apart.
        split = ""
        if got.get("split"):
            user, system, faults = got["split"]
            split = f"user {user:.2f} s, system {system:.2f} s, {faults} page faults; "
        line("startup", got["wall"], got["cpu"], got["peak"],
             f"({split}to the first frame presented; goal cpu <= 0.60 s, peak <= 150 MiB) {verdict(ok)}")
        return ok
    finally:
        run.cleanup()


def case_first_request(a):
    # A listener that notes when the first request arrives and answers nothing useful.
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(64)
    srv.settimeout(0.2)
    first = {}
    stop = threading.Event()

    def serve():
        while not stop.is_set():
            try:
                c, _ = srv.accept()
            except OSError:
                continue
            try:
                c.settimeout(2)
                if c.recv(1) and "at" not in first:
                    first["at"] = time.monotonic()
                c.sendall(b"HTTP/1.1 503 Busy\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            c.close()

    th = threading.Thread(target=serve, daemon=True)
    th.start()
    server = f"http://127.0.0.1:{srv.getsockname()[1]}"
    run = Run(a.build, ["--size", "1280x720", "--frames", "3", "--screenshot", "@DIR@/shot.png"],
              profile=account_profile(server), check=True)
    try:
        got = at_first_frame(run)
        wait_for(lambda: "at" in first, 10, step=0.005)
        run.stop()
        stop.set()
        th.join()
        srv.close()
        if "at" not in first:
            print("first-request  no request arrived", flush=True)
            return False
        req = first["at"] - run.start
        ok = req <= 0.3
        line("first-request", req, got.get("cpu", float("nan")), got.get("peak"),
             f"(exec to the first provider request {req:.3f} s; goal <= 0.30 s) {verdict(ok)}")
        return ok
    finally:
        run.cleanup()


class Provider:
    def __init__(self, a, port, small=False, name_bytes=0):
        self.port = port
        sizes = (["--channels", "4", "--categories", "1", "--films", "0", "--series", "0", "--guide-days", "1"]
                 if small else
                 ["--channels", str(a.channels), "--categories", str(a.categories), "--films", str(a.films),
                  "--series", str(a.series), "--guide-days", str(a.guide_days), "--name-bytes", str(name_bytes)])
        self.proc = subprocess.Popen(
            [str(a.build / "fake_provider"), "--port", str(port), *sizes],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        up = wait_for(self.answers, 30, step=0.05)
        if not up:
            raise SystemExit("fake_provider did not start")

    def answers(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
            return True
        except OSError:
            return False

    @property
    def base(self):
        return f"http://127.0.0.1:{self.port}"

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def cache_files(run, folder, suffix):
    d = run.dir / folder  # the caches live beside the profile (KESTO_DATA)
    try:
        return [p for p in d.iterdir() if p.name.endswith(suffix) and ".tmp" not in p.name]
    except OSError:
        return []


def snapshot_at(run, seen):
    """Notes once the three snapshots (channels, films, series) are on disk, and when the biggest
    of them (the channels') was finished: its time of last change, after exec."""
    files = cache_files(run, "catalog-snapshots-main-v1", ".json")
    if "snapshot" not in seen and len(files) >= 3:
        try:
            biggest = max(files, key=lambda p: p.stat().st_size)
            seen["snapshot"] = biggest.stat().st_mtime - run.start_wall
        except OSError:
            pass
    return seen.get("snapshot")


def loaded(run, seen):
    """True once the snapshot and a guide day are on disk and the frames went on for 3 s more."""
    snapshot_at(run, seen)
    if "guide" not in seen and cache_files(run, "guide-days-v1", ".xml.gz"):
        seen["guide"] = time.monotonic()
    return "snapshot" in seen and "guide" in seen and time.monotonic() - seen["guide"] > 3


def case_big(a, name, provider):
    size, extra = {"big-1920": ("1920x1080", {}), "big-1280": ("1280x720", {}),
                   "big-tv": ("1920x1080", {"KESTO_TV": "1"})}[name]
    run = Run(a.build, ["--screen", "live", "--size", size, "--script", "1:wait:idle", "--frames", "1000000",
                        "--screenshot", "@DIR@/shot.png"], profile=account_profile(provider.base), extra_env=extra)
    try:
        seen = {}
        done = wait_for(lambda: loaded(run, seen) or not run.alive(), 120, step=0.005)
        wall = time.monotonic() - run.start
        peak = mem_kib(run.pid)[1]
        # The frames up to now: the one that handles the stop below saves the profile and lets
        # the lists go, which is the end of the run rather than a frame the user waits on.
        frames = run.frames()
        run.stop()
        if not done or "guide" not in seen:
            print(f"{name:<14} the lists or the guide did not come in", flush=True)
            return False
        cpu = (run.rusage.ru_utime + run.rusage.ru_stime) if run.rusage else float("nan")
        worst = max((ui for _, ui in frames), default=float("nan"))
        over = sum(1 for _, ui in frames if ui > 50)
        snap = seen.get("snapshot", float("nan"))
        ok = over == 0 and snap <= 1.5
        line(name, wall, cpu, peak,
             f"(frames {len(frames)}, longest UI {worst:.1f} ms, over 50 ms {over}; snapshot on disk "
             f"{snap:.2f} s after exec; goal no frame over 50 ms, snapshot <= 1.5 s) {verdict(ok)}")
        return ok
    finally:
        run.cleanup()


SEARCH_TYPE_AT = 4   # the script's frame of the first typed key in the search case
SEARCH_QUERY = "sport_news"  # "_" is a space; in none of the provider's names


def script_frames(run):
    """[(clock ms, UI ms, script frame)] of the frame log so far."""
    out = []
    try:
        with open(run.frame_log) as f:
            for ln in f:
                p = ln.split()
                if len(p) >= 4 and ln.endswith("\n"):
                    out.append((float(p[0]), float(p[1]), int(p[3])))
    except OSError:
        pass
    return out


def search_run(a, provider, screen):
    """One run on `screen` (live or search): once the lists and the guide are in, the script
    types SEARCH_QUERY (on Search; on Watch TV the keys go nowhere that searches) and rests.
    Returns (peak KiB, longest UI ms while typing, longest gap ms between frames while typing) or
    None."""
    # A key a frame, as a person types: each key is a new query.
    keys = " ".join(f"{SEARCH_TYPE_AT + i}:type:{ch}" for i, ch in enumerate(SEARCH_QUERY))
    end = SEARCH_TYPE_AT + len(SEARCH_QUERY)
    script = (f"1:wait:idle 2:wait:idle 3:rest:3 {keys} {end}:rest:5"
              if screen == "search" else "1:wait:idle 2:wait:idle 3:rest:3")
    run = Run(a.build, ["--screen", screen, "--size", "1920x1080", "--script", script, "--frames", "1000000",
                        "--screenshot", "@DIR@/shot.png"], profile=account_profile(provider.base))
    try:
        seen = {}
        if not wait_for(lambda: loaded(run, seen) or not run.alive(), 600, step=0.05) or not run.alive():
            return None
        last = end if screen == "search" else 3
        if not wait_for(lambda: any(n > last for _, _, n in script_frames(run)) or not run.alive(), 600, step=0.05):
            return None
        peak = mem_kib(run.pid)[1]
        frames = script_frames(run)
        run.stop()
        typing = [(at, ui) for at, ui, n in frames if SEARCH_TYPE_AT <= n <= end]
        worst = max((ui for _, ui in typing), default=float("nan"))
        gap = max((b - a_ for (a_, _), (b, _) in zip(typing, typing[1:])), default=float("nan"))
        return peak, worst, gap
    finally:
        run.cleanup()


def case_search(a):
    provider = Provider(a, free_port(), name_bytes=a.name_bytes)
    try:
        start = time.monotonic()
        live = search_run(a, provider, "live")
        found = search_run(a, provider, "search")
        wall = time.monotonic() - start
        if not live or not found:
            print("search         the lists or the guide did not come in, or the script did not end", flush=True)
            return False
        ratio = found[0] / live[0]
        ok = found[1] <= 50 and ratio <= 1.5
        line("search", wall, float("nan"), found[0],
             f"({a.channels} channels, names of {a.name_bytes or 'ordinary'} bytes: typing \"{SEARCH_QUERY.replace('_', ' ')}\": "
             f"longest UI {found[1]:.1f} ms, longest between frames {found[2]:.0f} ms; peak {mib(found[0]):.0f} MiB "
             f"against Watch TV's {mib(live[0]):.0f} MiB ({ratio:.2f}x); "
             f"goal no frame over 50 ms, within 1.5x) {verdict(ok)}")
        return ok
    finally:
        provider.close()


QUIET_STEP = 0.25   # seconds between CPU readings at rest
QUIET_MARGIN = 0.25  # seconds around a frame that count as moving: its work starts before its log line


def quiet_share(readings, frames):
    """(CPU s, wall s) summed over the intervals between consecutive `readings` (monotonic s,
    process CPU s) that no frame in `frames` (monotonic s) comes within QUIET_MARGIN of."""
    frames = sorted(frames)
    cpu = wall = 0.0
    for (ta, ca), (tb, cb) in zip(readings, readings[1:]):
        i = bisect.bisect_left(frames, ta - QUIET_MARGIN)
        if i < len(frames) and frames[i] <= tb + QUIET_MARGIN:
            continue
        cpu += cb - ca
        wall += tb - ta
    return cpu, wall


def rest(a, name, args, profile, settle, loaded_when, goal_mib, size):
    # Outside the check mode, with the frame log on: what the idle CPU went to.
    run = Run(a.build, args, profile=profile, check=False, frame_log=True)
    try:
        wait_for(lambda: loaded_when(run) or not run.alive(), 180, step=0.05)
        time.sleep(settle)
        if not run.alive():
            print(f"{name:<14} the program ended early", flush=True)
            return False
        cpu0 = cpu_secs(run.pid)
        t0 = time.monotonic()
        samples = []
        readings = [(t0, cpu0)]  # (monotonic s, process CPU s), every QUIET_STEP
        next_sample = t0
        while time.monotonic() - t0 < a.idle and run.alive():
            if time.monotonic() >= next_sample:
                samples.append(mem_kib(run.pid)[0])
                next_sample += a.sample
            time.sleep(min(QUIET_STEP, max(0.0, a.idle - (time.monotonic() - t0))))
            c = cpu_secs(run.pid)
            if c is not None:
                readings.append((time.monotonic(), c))
        samples.append(mem_kib(run.pid)[0])
        idle_cpu = cpu_secs(run.pid) - cpu0
        t1 = time.monotonic()
        idle_wall = t1 - t0
        lines = run.frame_lines()
        idle_frames = [px for at, _, px in lines if t0 * 1000 <= at <= t1 * 1000]
        drawn = [px for px in idle_frames if px != 0]
        screens = sum(max(px, 0) for px in drawn) / (size[0] * size[1])
        quiet_cpu, quiet_wall = quiet_share(readings, [at / 1000 for at, _, _ in lines])
        wall = time.monotonic() - run.start
        cpu = cpu_secs(run.pid)
        peak = mem_kib(run.pid)[1]
        run.stop()
        pct = 100 * idle_cpu / idle_wall
        # "Nothing moves" is judged where it holds: over the stretches in which no frame ran (a
        # screen that animates, like Home's page turns, spends CPU on what it shows). Where such
        # stretches are too few to tell, the whole idle time is judged.
        judged = 100 * quiet_cpu / quiet_wall if quiet_wall >= idle_wall / 3 else pct
        at_rest = samples[-1]
        growth = samples[-1] - samples[0]
        ok = mib(max(samples)) <= goal_mib and judged < 0.1 and growth <= 2048
        line(name, wall, cpu, peak,
             f"(at rest {mib(at_rest):.0f} MiB, idle {idle_wall:.0f} s: cpu {idle_cpu:.2f} s = {pct:.2f} % of a core, "
             f"{100 * quiet_cpu / quiet_wall if quiet_wall else float('nan'):.2f} % over the {quiet_wall:.0f} s no frame ran; "
             f"frames {len(idle_frames)} ({len(drawn)} drawn, {screens:.2f} screens of pixels), "
             f"memory first {mib(samples[0]):.0f} / last {mib(samples[-1]):.0f} / largest {mib(max(samples)):.0f} MiB "
             f"over {len(samples)} samples; goal <= {goal_mib} MiB, 0 % cpu when nothing moves, flat) {verdict(ok)}")
        return ok
    finally:
        run.cleanup()


def case_rest_big(a, provider):
    seen = {}
    return rest(a, "rest-big", ["--screen", "live", "--size", "1920x1080"], account_profile(provider.base), 10,
                lambda run: loaded(run, seen), 250, (1920, 1080))


def case_rest_demo(a):
    # Home's first page turns (about 5 to 10 s after the start) are the renderer's first partial
    # redraws, and the memory they build is given back 2 s later: the rest starts after them.
    return rest(a, "rest-demo", ["--demo", "--size", "1920x1080"], None, 15, lambda run: True, 120, (1920, 1080))


def case_first_play(a):
    # The demo's channels all play the local provider's endless live stream.
    provider = Provider(a, free_port(), small=True)
    enter = 10
    script = f"2:move:600,400 5:rest:3 {enter}:key:Enter {enter + 1}:rest:8"
    run = Run(a.build, ["--demo", "--screen", "live", "--size", a.size, "--script", script,
                        "--frames", str(enter + 20), "--screenshot", "@DIR@/shot.png"], check=True,
              extra_env={"KESTO_STREAM": f"{provider.base}/live/user/pass/1.ts"})
    try:
        # The check run ends itself after its picture; its own ending gives its resource use.
        def exited():
            r = os.wait4(run.pid, os.WNOHANG)
            return r if r[0] == run.pid else None
        ended = wait_for(exited, 120, step=0.05)
        if ended:
            run.rusage = ended[2]
            run.proc.returncode = ended[1]
            run.err.close()
        else:
            run.stop()
        # (clock ms, UI ms, script frame, video pictures drawn)
        frames = []
        with open(run.frame_log) as f:
            for ln in f:
                p = ln.split()
                if len(p) >= 6 and ln.endswith("\n"):
                    frames.append((float(p[0]), float(p[1]), int(p[3]), int(p[5])))
        after = [fr for fr in frames if fr[2] >= enter]
        if not after:
            print("first-play     the program drew no frame after the key", flush=True)
            return False
        first = next((fr for fr in after if fr[3] > 0), None)
        if first is None:
            print("first-play     no picture of the stream was drawn after the key", flush=True)
            return False
        # The frame log counts a render as a picture once the player knows the picture's size;
        # the frame may reach the renderer only a render later, so the first picture's frame is
        # the longest of those drawn within a second of the first counted one (the frames after
        # it are ordinary video frames).
        first = max((fr for fr in after if first[0] <= fr[0] <= first[0] + 1000), key=lambda fr: fr[1])
        worst = max(ui for _, ui, _, _ in after)
        before = max((ui for _, ui, n, _ in frames if n < enter), default=0.0)
        to_picture = first[0] - after[0][0]
        ok = first[1] <= 50
        ru = run.rusage
        cpu = ru.ru_utime + ru.ru_stime if ru else float("nan")
        line("first-play", time.monotonic() - run.start, cpu, ru.ru_maxrss if ru else None,
             f"(at {a.size}: the first picture's frame {first[1]:.1f} ms, {to_picture:.0f} ms after the key's; "
             f"longest frame from the key on {worst:.1f} ms, before it {before:.1f} ms; "
             f"goal: the first picture's frame <= 50 ms) {verdict(ok)}")
        return ok
    finally:
        run.cleanup()
        provider.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", type=Path, default=ROOT / "build")
    p.add_argument("--cases", default="startup,first-request,first-play,big-1920,big-1280,big-tv,rest-big,rest-demo,search")
    p.add_argument("--repeat", type=int, default=1)
    p.add_argument("--channels", type=int, default=200000)
    p.add_argument("--categories", type=int, default=1000)
    p.add_argument("--films", type=int, default=2000)
    p.add_argument("--series", type=int, default=500)
    p.add_argument("--guide-days", type=int, default=1)
    p.add_argument("--name-bytes", type=int, default=1024, help="channel names' length in the search case (0: ordinary)")
    p.add_argument("--idle", type=float, default=600, help="seconds left idle in the rest cases")
    p.add_argument("--sample", type=float, default=10, help="seconds between memory samples at rest")
    p.add_argument("--size", default="1920x1080", help="the window's size in the first-play case")
    a = p.parse_args()
    a.build = a.build.resolve()

    if not os.environ.get("DISPLAY"):
        if not shutil.which("xvfb-run"):
            raise SystemExit("no display and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable, *sys.argv])

    cases = [c.strip() for c in a.cases.split(",") if c.strip()]
    known = {"startup", "first-request", "first-play", "big-1920", "big-1280", "big-tv", "rest-big", "rest-demo",
             "search"}
    if unknown := [c for c in cases if c not in known]:
        raise SystemExit(f"unknown case(s): {', '.join(unknown)}")
    with open("/proc/loadavg") as f:
        print(f"# load average {' '.join(f.read().split()[:3])} on {os.cpu_count()} cores", flush=True)

    provider = None
    if any(c.startswith("big") or c == "rest-big" for c in cases):
        provider = Provider(a, free_port())
    ok = True
    try:
        for _ in range(a.repeat):
            for c in cases:
                if c == "startup": ok &= case_startup(a)
                elif c == "first-request": ok &= case_first_request(a)
                elif c == "first-play": ok &= case_first_play(a)
                elif c.startswith("big"): ok &= case_big(a, c, provider)
                elif c == "rest-big": ok &= case_rest_big(a, provider)
                elif c == "rest-demo": ok &= case_rest_demo(a)
                elif c == "search": ok &= case_search(a)
    finally:
        if provider:
            provider.close()
    with open("/proc/loadavg") as f:
        print(f"# load average {' '.join(f.read().split()[:3])}", flush=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
