#!/usr/bin/env python3
"""Runs a command so that everything it starts stays in reach, and ends what it leaves.

    run_reaped.py [--timeout SECONDS] [--left FILE] COMMAND [ARG...]   (0 seconds: no timeout)

This process becomes a child subreaper: a process the command starts stays below it even when
it leaves its parent (a daemon that forks twice, a process group of its own). When the command
ends, by itself, at the timeout or because this process was asked to stop, whatever of its
descendants is still running a few seconds later is ended by its id (SIGTERM, then SIGKILL),
never by its name, so nobody else's copy of a program is touched. FILE gets one line for each
process that was left ("PID NAME"); it is empty when the command cleaned up after itself.

Exit status: the command's; 124 when the timeout ended it; 128+N when a signal N did.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
GRACE_SECONDS = 5  # what is already ending (a speech module after its server) gets this long


def usage():
    print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
    sys.exit(2)


def descendants(root):
    """The live descendants of `root`: process id -> name."""
    parents = {}
    names = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        # "pid (name) state ppid ...": the name may hold spaces and parentheses.
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2 :].split()
        if fields[0] == "Z":
            continue
        parents[int(entry)] = int(fields[1])
        names[int(entry)] = name
    found = {}
    frontier = [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found[pid] = names[pid]
                frontier.append(pid)
    return found


def reap():
    """Collects every ended child, so that an ended process is not counted as running."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def wait_until_gone(seconds):
    deadline = time.monotonic() + seconds
    while True:
        reap()
        left = descendants(os.getpid())
        if not left or time.monotonic() >= deadline:
            return left
        time.sleep(0.1)


def end(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def main():
    args = sys.argv[1:]
    timeout = None
    left_file = None
    while args and args[0].startswith("--"):
        if args[0] == "--timeout" and len(args) > 1:
            timeout = float(args[1]) if float(args[1]) > 0 else None
        elif args[0] == "--left" and len(args) > 1:
            left_file = args[1]
        else:
            usage()
        args = args[2:]
    if not args:
        usage()

    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("run_reaped: this system cannot keep a command's processes in reach", file=sys.stderr)
        return 1

    stop = []

    def asked_to_stop(signum, _frame):
        stop.append(signum)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, asked_to_stop)

    pid = os.fork()
    if pid == 0:
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_DFL)
        try:
            os.execvp(args[0], args)
        except OSError as e:
            print(f"run_reaped: {args[0]}: {e.strerror}", file=sys.stderr)
            os._exit(127)

    deadline = None if timeout is None else time.monotonic() + timeout
    status = None
    while status is None:
        try:
            done, raw = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            break
        if done:
            status = os.waitstatus_to_exitcode(raw)
            status = 128 - status if status < 0 else status
            break
        if stop or (deadline is not None and time.monotonic() >= deadline):
            # Asked to stop, every process of the command is: a shell waiting for its child
            # would not act on the signal before that child ends.
            end(descendants(os.getpid()), signal.SIGTERM)
            status = 128 + stop[0] if stop else 124
            break
        time.sleep(0.1)

    left = wait_until_gone(GRACE_SECONDS)
    if left:
        end(left, signal.SIGTERM)
        still = wait_until_gone(GRACE_SECONDS)
        end(still, signal.SIGKILL)
        wait_until_gone(GRACE_SECONDS)
    if left_file:
        with open(left_file, "w", encoding="utf-8") as f:
            for p, name in sorted(left.items()):
                f.write(f"{p} {name}\n")
    return status if status is not None else 1


if __name__ == "__main__":
    sys.exit(main())
