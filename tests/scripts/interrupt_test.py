#!/usr/bin/env python3
"""A stop is a stop, at any moment: SIGINT, SIGTERM and SIGHUP to the run
command, the unattended run command and the test command, at the moments of
a table, one row each.

Each row starts its command as a terminal would (a session and process group
of its own, SIGINT as usual), waits for its moment (seconds after the start,
or a process of the command's that shows how far it has got) and sends its
signal:
  INT   to the command's process group, as Ctrl-C does;
  TERM  to the command's own process alone, as `kill PID` does;
  HUP   by closing the pseudo-terminal the command runs in (its controlling
        terminal), as closing a terminal window does.
Each row checks the seconds to stop (within STOP_BOUND) and the exit code
(128 + the signal), that it said it was interrupted (not after HUP: its
terminal is gone), that no process of it is left (in its session, or
carrying its mark in the environment, which every command adds to), that
nothing new is in its TMPDIR or in build/, no half-copied prefix, and for the
unattended rows that the earlier file at the JSON's path is byte for byte as
it was (and that the program, where it ran, ended as a closed window ends it:
exit code 4).

The check is itself a command that starts commands: asked to stop, it ends
the row that runs (its session and everything with its mark) and its
temporary folder goes. Two rows check that from outside.

Usage: tests/scripts/interrupt_test.py [--rows REGEX] [--list]
Run last by the test command (scripts/test.sh), when nothing else uses the
build folders.
"""
import argparse
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build")
# A stop takes a few seconds: the program is asked to close for up to
# QUELMO_CLOSE_SECONDS (8), then ended. Generous, for a loaded machine.
STOP_BOUND = 25
# How long a row may take to reach its moment.
REACH_BOUND = 300
EARLIER = b"an earlier file\n"
# Wine's process of the program names it first (the scripts that start it
# name it after themselves).
PROGRAM = r"^[^ ]*quelmo-eval\.exe"

RUN = ["bash", "scripts/run.sh"]
UNATTENDED = ["bash", "scripts/run.sh", "--json", "{json}"]
TEST = ["bash", "scripts/test.sh", "--only", "^win(32|64)/e2e_(about|shell)$"]
BROWSER = ["bash", "scripts/test.sh", "--only", "^fleet_page$"]
CHECK = [sys.executable, os.path.abspath(__file__), "--rows", "^unattended_during_program_int$"]


@dataclass
class Row:
    name: str
    command: list
    signal: str  # INT, TERM or HUP
    after: float = 0  # seconds after the start, or after `when` is seen
    when: str = ""  # a pattern of a marked process's command line
    unattended: bool = False
    program_ran: bool = False  # the program surely ran: it ended with exit code 4


def at(seconds):
    return {"after": seconds}


def on(pattern, seconds=0):
    return {"when": pattern, "after": seconds}


# Each signal at several moments of each command: from its first second
# (the bootstrap, the build, Wine's start, the prefix's copy) to the run of
# the program, the test command's builds, suites and browser test, and the
# commands that this check itself starts.
SUITES = r"^[^ ]*e2e_(about|shell)\.exe"
# Chromium or its driver (named first: the bootstrap asks dpkg about them too).
BROWSER_RUNS = r"^[^ ]*chrom"
ROWS = [
    Row("unattended_0s_int", UNATTENDED, "INT", unattended=True, **at(0)),
    Row("unattended_1s_term", UNATTENDED, "TERM", unattended=True, **at(1)),
    Row("unattended_2s_hup", UNATTENDED, "HUP", unattended=True, **at(2)),
    Row("unattended_4s_int", UNATTENDED, "INT", unattended=True, **at(4)),
    Row("unattended_8s_term", UNATTENDED, "TERM", unattended=True, **at(8)),
    Row("unattended_8s_hup", UNATTENDED, "HUP", unattended=True, **at(8)),
    Row("unattended_during_program_int", UNATTENDED, "INT", unattended=True, program_ran=True, **on(PROGRAM, 3)),
    Row("unattended_during_program_term", UNATTENDED, "TERM", unattended=True, program_ran=True, **on(PROGRAM, 3)),
    Row("unattended_during_program_hup", UNATTENDED, "HUP", unattended=True, **on(PROGRAM, 3)),
    Row("run_0s_hup", RUN, "HUP", **at(0)),
    Row("run_1s_int", RUN, "INT", **at(1)),
    Row("run_2s_term", RUN, "TERM", **at(2)),
    Row("run_4s_hup", RUN, "HUP", **at(4)),
    Row("run_8s_int", RUN, "INT", **at(8)),
    Row("run_during_program_term", RUN, "TERM", **on(PROGRAM, 3)),
    Row("run_during_program_hup", RUN, "HUP", **on(PROGRAM, 3)),
    Row("test_during_builds_int", TEST, "INT", **on(r"^cmake --build")),
    Row("test_during_suites_term", TEST, "TERM", **on(SUITES, 2)),
    Row("test_during_suites_hup", TEST, "HUP", **on(SUITES, 2)),
    Row("test_during_browser_int", BROWSER, "INT", **on(BROWSER_RUNS, 2)),
    Row("test_during_browser_hup", BROWSER, "HUP", **on(BROWSER_RUNS, 2)),
    # The check's own inner commands, reached when the check is stopped (as
    # the test command's stop reaches it).
    Row("check_during_its_inner_command_term", CHECK, "TERM", **on(PROGRAM, 2)),
    Row("check_during_its_inner_command_hup", CHECK, "HUP", **on(PROGRAM, 2)),
]

SIGNALS = {"INT": signal.SIGINT, "TERM": signal.SIGTERM, "HUP": signal.SIGHUP}


def marked(mark):
    """Pids of the running processes whose QUELMO_RUN_MARKS holds mark."""
    pids = []
    word = mark.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{entry}/stat", "rb") as f:
                state = f.read().rsplit(b")", 1)[1].split()[0]
        except OSError:
            continue
        if state == b"Z":
            continue
        for var in environ:
            if var.startswith(b"QUELMO_RUN_MARKS=") and word in var[17:].split(b" "):
                pids.append(int(entry))
                break
    return pids


def in_session(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                fields = f.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != b"Z" and int(fields[3]) == sid:
            pids.append(int(entry))
    return pids


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return ""


def describe(pids):
    return "; ".join(f"{p} {cmdline(p)[:100]}" for p in sorted(set(pids))[:6])


def build_listing():
    """Paths under build/, but for what the commands rewrite as they always
    do (the tests' prefixes, logs, CTest's records, the run command's build
    log, make's records of dependencies)."""
    paths = set()
    for top, dirs, files in os.walk(BUILD):
        dirs[:] = [d for d in dirs if d not in ("wineprefixes", "test-logs", "Testing")
                   and not d.startswith("wineprefix-template")]
        for name in dirs + files:
            path = os.path.relpath(os.path.join(top, name), BUILD)
            if not re.fullmatch(r"run-win(32|64)-build\.log", path) and not re.search(
                    r"(^|/)(compiler_depend\.(internal|make|ts)|depend\.(internal|make))$", path):
                paths.add(path)
    return paths


def half_copied(work):
    found = []
    for top in (work, os.path.join(BUILD, "win32", "wineprefixes"), os.path.join(BUILD, "win64", "wineprefixes")):
        if os.path.isdir(top):
            found += [os.path.join(top, n) for n in os.listdir(top) if n.endswith(".copying")]
    return found


def kill_all(sid, mark):
    """Ends what is left of a row (after a failure, or when this check is
    stopped)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = set(in_session(sid)) | set(marked(mark))
        for pid in pids:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        if not pids:
            return
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and (in_session(sid) or marked(mark)):
            time.sleep(0.1)


class Stopped(Exception):
    pass


def on_signal(signum, frame):
    raise Stopped(signum)


def run_row(index, row, work):
    """Runs one row; returns a list of problems and a summary."""
    # Short names: Chromium keeps a socket in TMPDIR, two folders further
    # down, and a socket's path has at most 107 characters.
    rowdir = os.path.join(work, str(index))
    tmpdir = os.path.join(rowdir, "t")
    os.makedirs(tmpdir)
    json_path = os.path.join(rowdir, "out.json")
    with open(json_path, "wb") as f:
        f.write(EARLIER)
    mark = f"interrupt-check-{os.getpid()}-{row.name}"
    env = dict(os.environ)
    env["TMPDIR"] = tmpdir
    env["QUELMO_RUN_MARKS"] = (env.get("QUELMO_RUN_MARKS", "") + " " + mark).strip()
    # The run command in one prepared prefix shared by the rows, so that no
    # row copies a prefix of its own.
    env["WINEPREFIX"] = os.path.join(work, "p")
    argv = [a.format(json=json_path) for a in row.command]
    before = build_listing()
    log_path = os.path.join(rowdir, "log")
    log = open(log_path, "wb")
    master = None

    def child_setup(tty=None):
        os.setsid()
        if tty is not None:
            fcntl.ioctl(tty, termios.TIOCSCTTY, 0)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_DFL)

    if row.signal == "HUP":
        master, slave = os.openpty()
        proc = subprocess.Popen(argv, cwd=ROOT, env=env, stdin=slave, stdout=slave, stderr=slave,
                                preexec_fn=lambda: child_setup(slave))
        os.close(slave)
        os.set_blocking(master, False)
    else:
        proc = subprocess.Popen(argv, cwd=ROOT, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, preexec_fn=child_setup)
    sid = proc.pid
    started = time.monotonic()
    problems = []

    def drain():
        if master is None:
            return
        try:
            while True:
                data = os.read(master, 65536)
                if not data:
                    break
                log.write(data)
        except OSError:
            pass

    try:
        # The moment.
        reached = not row.when
        while not reached and time.monotonic() - started < REACH_BOUND and proc.poll() is None:
            drain()
            if any(re.search(row.when, cmdline(p)) for p in marked(mark)):
                reached = True
                break
            time.sleep(0.05)
        if not reached:
            problems.append(f"it never got as far as /{row.when}/")
        since = time.monotonic()
        while time.monotonic() - since < row.after and proc.poll() is None:
            drain()
            time.sleep(0.05)
        moment = time.monotonic() - started
        if proc.poll() is not None:
            problems.append(f"it had ended (exit code {proc.returncode}) before its moment")
        # The signal.
        sent = time.monotonic()
        if row.signal == "INT":
            os.killpg(sid, signal.SIGINT)
        elif row.signal == "TERM":
            os.kill(proc.pid, signal.SIGTERM)
        else:
            drain()
            os.close(master)
            master = None
        while proc.poll() is None and time.monotonic() - sent < 60:
            drain()
            time.sleep(0.05)
        took = time.monotonic() - sent
        if proc.poll() is None:
            problems.append("it was still running a minute after the signal")
            kill_all(sid, mark)
            proc.wait()
        # What is left the moment it has ended.
        left = set(in_session(sid)) | set(marked(mark))
        drain()
    finally:
        if master is not None:
            os.close(master)
        log.close()
    # 128 + the signal; or ended by the signal itself, which only happens
    # before the command has set up its handlers (and started anything).
    code = proc.returncode
    expected = 128 + SIGNALS[row.signal]
    if code == -SIGNALS[row.signal]:
        code = f"{expected} (ended by the signal)"
    elif code != expected:
        problems.append(f"exit code {code}, not {expected}")
    if took > STOP_BOUND:
        problems.append(f"it took {took:.1f} s to stop (more than {STOP_BOUND})")
    with open(log_path, "rb") as f:
        said = f.read().decode(errors="replace")
    if row.signal != "HUP" and proc.returncode == expected and "interrupted" not in said:
        problems.append("it did not say it was interrupted")
    if left:
        problems.append(f"processes of its are left: {describe(left)}")
        kill_all(sid, mark)
    debris = sorted(os.listdir(tmpdir))
    if debris:
        problems.append(f"left in its TMPDIR: {' '.join(debris[:5])}")
    new = sorted(build_listing() - before)
    if new:
        problems.append(f"new in build/: {' '.join(new[:5])}")
    copying = half_copied(work)
    if copying:
        problems.append(f"a half-copied prefix is left: {' '.join(copying)}")
    if row.unattended:
        with open(json_path, "rb") as f:
            if f.read() != EARLIER:
                problems.append("the earlier JSON file at its path was replaced")
        if row.program_ran and "exited with code 4" not in said:
            problems.append("the program was not ended as a closed window ends it (exit code 4)")
    summary = f"signal at {moment:5.1f} s, stopped in {took:4.1f} s, exit code {code}"
    return problems, summary, said


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", default="", help="only the rows whose names match this pattern")
    parser.add_argument("--list", action="store_true", help="list the rows")
    args = parser.parse_args()
    rows = [r for r in ROWS if re.search(args.rows, r.name)]
    if args.list:
        for r in rows:
            moment = f"{r.after:g} s after /{r.when}/" if r.when else f"{r.after:g} s after the start"
            print(f"{r.name:40} SIG{r.signal:5} {moment:40} {' '.join(r.command)}")
        return 0
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, on_signal)
    work = tempfile.mkdtemp(prefix="qic.")
    failed = []
    current = None
    try:
        print(f"{'row':40} {'signal':7} result")
        for index, row in enumerate(rows):
            current = row
            problems, summary, said = run_row(index, row, work)
            current = None
            if problems:
                failed.append(row.name)
                print(f"{row.name:40} SIG{row.signal:4} FAILED: {summary}")
                for p in problems:
                    print(f"    {p}")
                for line in said.splitlines()[-15:]:
                    print(f"      | {line}")
            else:
                print(f"{row.name:40} SIG{row.signal:4} ok: {summary}, nothing left")
            sys.stdout.flush()
    except Stopped as stop:
        # Asked to stop: the row that runs goes with this check, and so does
        # its folder. After SIGHUP its terminal is gone: nothing is printed.
        signum = stop.args[0]
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        if current is not None:
            kill_all(None, f"interrupt-check-{os.getpid()}-{current.name}")
        shutil.rmtree(work, ignore_errors=True)
        if signum != signal.SIGHUP:
            try:
                print(f"interrupt check: interrupted (SIG{signal.Signals(signum).name[3:]})", flush=True)
            except OSError:
                pass
        os._exit(128 + signum)
    shutil.rmtree(work, ignore_errors=True)
    if failed:
        print(f"interrupt: {len(failed)} of {len(rows)} rows failed: {' '.join(failed)}")
        return 1
    print(f"interrupt: all {len(rows)} rows stop when asked and leave nothing")
    return 0


if __name__ == "__main__":
    sys.exit(main())
