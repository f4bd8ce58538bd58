#!/usr/bin/env python3
"""Runs every test function of a Qt Test program on its own, one process each.

A test function that only passes after another one ran (a window an earlier function opened, a
keyboard an earlier function wrote) fails here. So does any process a run leaves behind: this
script adopts the orphans of the programs it starts (a child subreaper), so a server that a test
program started and did not end (an X server, a window manager, a virtual keyboard) is found
after the program exits, whichever way it exited, and is ended and reported. The function list
itself (-functions) is such a run too.

Usage: run-each-test-function.py PROGRAM [FUNCTION ...]
Without FUNCTION names, every function that `PROGRAM -functions` lists.
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
# A function's own limit; the window tests wait at most 20 s for anything.
FUNCTION_TIMEOUT = 180
# How long ended servers may take to go after the program exits (they get SIGTERM then).
LEFTOVER_GRACE = 10.0


def adopted_children():
    """Pids whose parent is this process, other than the ones it is running right now."""
    me = os.getpid()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        fields = text[text.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == me and fields[0] != "Z":
            found.append(int(entry))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def command_name(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def leftovers():
    """Processes a run left behind, once they had their grace time; each is killed."""
    deadline = time.monotonic() + LEFTOVER_GRACE
    while True:
        reap()
        left = adopted_children()
        if not left or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    names = []
    for pid in left:
        names.append(f"{pid} {command_name(pid)}")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    time.sleep(0.05)
    reap()
    return names


def run(program, arguments):
    """(exit code, output) of one run; -1 when it went past its time. The output goes through a
    file, not a pipe: a server left running would hold a pipe open and the run would not end."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen([program] + arguments, stdout=output, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            code = process.wait(timeout=FUNCTION_TIMEOUT)
            note = ""
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            code, note = -1, "\n(timed out)"
        output.seek(0)
        return code, output.read().decode(errors="replace") + note


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("cannot adopt orphaned processes (prctl PR_SET_CHILD_SUBREAPER)")
    program = sys.argv[1]
    name = os.path.basename(program)
    failed = []

    code, output = run(program, ["-functions"])
    left = leftovers()
    if code != 0 or left:
        print(output)
        for process in left:
            print(f"FAIL {name} -functions left a process running: {process}")
        failed.append("-functions")
    functions = sys.argv[2:] or [line.strip().removesuffix("()") for line in output.splitlines()
                                 if line.strip().endswith("()")]
    if not functions:
        print(f"FAIL {name}: -functions listed no test function")
        return 1

    passed = 0
    for function in functions:
        started = time.monotonic()
        code, output = run(program, [function])
        seconds = time.monotonic() - started
        left = leftovers()
        if code == 0 and not left:
            passed += 1
            print(f"ok   {name} {function} ({seconds:.1f} s)")
            continue
        failed.append(function)
        print(output.rstrip())
        print(f"FAIL {name} {function} alone: exit code {code} ({seconds:.1f} s)")
        for process in left:
            print(f"FAIL {name} {function} left a process running: {process}")
    print(f"{passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
