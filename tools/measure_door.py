#!/usr/bin/env python3
"""Measures the real door as a remote caller meets it.

tumbrx runs on a fresh copy of the demo board with a PCBOARD.SYS for a remote
caller (the demo's sysop record, ANSI on), its line on a socket pair
(HVKCOM1=fd:N) and no local console (HVKCONSOLE=none), or for the console
figures a local console on a pseudo-terminal the script owns (HVKCONSOLE=its
path, TERM=xterm, 80 by 25), whose output the script reads all the time and
on whose keyboard it presses the sysop's keys. The script plays the caller
(and the sysop) and reports:

  start-up     time from starting the program to the first byte of the title
               (several runs: the median and the fastest)
  idle         processor time the door used while the caller sat at a prompt,
               from the process's own utime+stime (/proc/PID/stat) and its
               scheduler run time (/proc/PID/schedstat), with its wake-ups a
               second (voluntary context switches, /proc/PID/status): at the
               menu, at a digit prompt of an attempt, at a More prompt, and
               for many doors at the menu at once (--doors, summed); then
               with the local console on: at the menu, and during a sysop
               chat (F10 on the console's keyboard, ended with Esc), for one
               door and for --doors doors at once; beside them the plain
               poll() loops of bench/idle_floor over the menu's seconds, one
               with a 10 ms bound and one with no time-out
  echo         time from a key sent to its echo arriving, over a few hundred
               keys at the menu prompt, each followed by a Backspace so the
               line stays short (median, 99th percentile, worst)
  memory       peak resident memory: the kernel's high-water mark VmHWM,
               read until the door has ended (ru_maxrss of the child would
               carry the launching Python's own pages across the exec)

Usage: tools/measure_door.py [--door BUILD/tumbrx] [--idle 30] [--keys 300]
                             [--starts 10] [--doors 32] [--chat-doors 32]
                             [--json FILE]
"""

import argparse
import fcntl
import json
import os
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE_PROMPT = b"Press (Enter) to continue:"
MENU_PROMPT = b"Your Command, SYSOP? "
DIGIT_PROMPT = b"Enter digit number one   : "
MORE_PROMPT = b"More:"
# The sysop's keys as an xterm sends them: F10 starts a chat, a lone Esc (the
# console takes it as Esc once 50 ms pass without a byte after it) ends it.
KEY_F10 = b"\x1b[21~"
KEY_ESC = b"\x1b"
CHAT_NOTICE = b"exit chat mode"
CONSOLE_ROWS, CONSOLE_COLUMNS = 25, 80
# Lines added to the board copy's help screen, so that it stops at a More prompt.
LONG_HELP = b"".join(b"@X0BLine %d of the longer help screen.\r\n" % n for n in range(1, 61))
CLOCK_TICK = os.sysconf("SC_CLK_TCK")


def field(text, size):
    return (text.encode("latin-1") + b" " * size)[:size]


def pcboard_sys():
    """PCBOARD.SYS for the demo board's record 1 calling in with ANSI."""
    rec = bytearray(b" " * 144)

    def put(offset, data):
        rec[offset:offset + len(data)] = data

    now = time.localtime()
    minute = now.tm_hour * 60 + now.tm_min
    put(0, b"-1")     # display on
    put(2, b" 0")     # printer off
    put(4, b" 0")     # page bell off
    put(6, b"-1")     # caller alarm on
    put(8, b" ")      # sysop flag
    put(9, b"-1")     # error corrected
    put(11, b"Y")     # graphics
    put(13, field("14400", 5))
    put(18, field("14400", 5))
    put(23, struct.pack("<H", 1))
    put(25, field("SYSOP", 15))
    put(52, struct.pack("<h", minute))
    put(54, struct.pack("<h", 0))
    put(56, b"%02d:%02d" % (now.tm_hour, now.tm_min))
    put(61, struct.pack("<h", 1440))
    put(63, struct.pack("<h", 1024))
    put(76, struct.pack("<h", 0))
    put(78, struct.pack("<h", 0))
    put(80, b"    ")
    put(84, field("SYSOP", 25))
    put(109, struct.pack("<h", 60))
    put(142, struct.pack("<h", 0))
    return bytes(rec)


class Door:
    """One run of the door with the caller's end of its line, and with the
    sysop's end of a local console when console is set."""

    def __init__(self, program, work, console=False):
        self.board = tempfile.mkdtemp(prefix="board-", dir=work)
        shutil.copytree(os.path.join(TOP, "demo", "board"), self.board, dirs_exist_ok=True)
        with open(os.path.join(self.board, "TUMBRX.HLP"), "ab") as f:
            f.write(LONG_HELP)
        with open(os.path.join(self.board, "PCBOARD.SYS"), "wb") as f:
            f.write(pcboard_sys())
        caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        env = dict(os.environ, HVKCOM1="fd:%d" % door_end.fileno(), HVKCONSOLE="none")
        for name in ("HVKDEBUG", "HVKCHARSET", "CAPFILE"):
            env.pop(name, None)
        self.console = None
        self.console_received = bytearray()
        if console:
            # The door opens the terminal by its path; the script keeps both
            # ends until the door has ended, so the door never meets a hang-up.
            self.console, self.console_end = os.openpty()
            fcntl.ioctl(self.console, termios.TIOCSWINSZ,
                        struct.pack("HHHH", CONSOLE_ROWS, CONSOLE_COLUMNS, 0, 0))
            os.set_blocking(self.console, False)
            env["HVKCONSOLE"] = os.ttyname(self.console_end)
            env["TERM"] = "xterm"
        self.caller = caller
        self.received = bytearray()
        self.started = time.perf_counter()
        self.proc = subprocess.Popen([program, "TUMBRX.CNF", "."], cwd=self.board, env=env,
                                     pass_fds=[door_end.fileno()], stdin=subprocess.DEVNULL)
        door_end.close()
        self.first_byte_at = None
        self.exit_status = None
        self.rusage = None
        self.peak_kib = 0

    def fds(self):
        return [self.caller] + ([self.console] if self.console is not None else [])

    def take(self, ready):
        """Reads what the ready descriptors of this door have."""
        if self.console is not None and self.console in ready:
            try:
                self.console_received += os.read(self.console, 65536)
            except (BlockingIOError, OSError):
                pass  # EIO once the door has closed the terminal: nothing to read
        if self.caller in ready:
            data = self.caller.recv(65536)
            if not data:
                raise EOFError("the door closed the line")
            if self.first_byte_at is None:
                self.first_byte_at = time.perf_counter()
            self.received += data

    def pump(self, timeout):
        """Reads what has arrived on the line and the console, waiting at
        most timeout seconds for it."""
        r, _, _ = select.select(self.fds(), [], [], max(0.0, timeout))
        if not r:
            return False
        self.take(r)
        return True

    def wait_for(self, marker, start, timeout=10.0):
        """Waits until marker arrives at or after offset start; its end offset."""
        deadline = time.perf_counter() + timeout
        while True:
            at = self.received.find(marker, start)
            if at >= 0:
                return at + len(marker)
            left = deadline - time.perf_counter()
            if left <= 0:
                raise TimeoutError("no %r from the door; it sent %r" % (marker, bytes(self.received[-300:])))
            self.pump(left)

    def drain(self, seconds):
        end = time.perf_counter() + seconds
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                return
            self.pump(left)

    def send(self, data):
        self.caller.sendall(data)

    def press(self, data):
        """Types data on the local console's keyboard."""
        os.write(self.console, data)

    def wait_for_console(self, marker, start, timeout=10.0):
        """Waits until marker is on the console's output at or after start."""
        deadline = time.perf_counter() + timeout
        while True:
            at = self.console_received.find(marker, start)
            if at >= 0:
                return at + len(marker)
            left = deadline - time.perf_counter()
            if left <= 0:
                raise TimeoutError("no %r on the console; it showed %r"
                                   % (marker, bytes(self.console_received[-300:])))
            self.pump(left)

    def cpu_seconds(self):
        """utime + stime of the door, and its scheduler run time, in seconds."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            parts = f.read().rsplit(")", 1)[1].split()
        ticks = int(parts[11]) + int(parts[12])  # fields 14 and 15
        with open("/proc/%d/schedstat" % self.proc.pid) as f:
            run_ns = int(f.read().split()[0])
        return ticks / CLOCK_TICK, run_ns / 1e9

    def status_value(self, name):
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith(name + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def note_peak(self):
        hwm = self.status_value("VmHWM")
        if hwm:
            self.peak_kib = max(self.peak_kib, hwm)

    def finish(self, timeout=10.0):
        """Waits for the door to end and keeps its exit status and rusage."""
        deadline = time.perf_counter() + timeout
        while True:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                self.exit_status = os.waitstatus_to_exitcode(status)
                self.proc.returncode = self.exit_status
                self.rusage = usage
                break
            self.note_peak()  # gone with the process once it has exited
            if time.perf_counter() > deadline:
                self.proc.kill()
                pid, status, usage = os.wait4(self.proc.pid, 0)
                self.exit_status = os.waitstatus_to_exitcode(status)
                self.proc.returncode = self.exit_status
                self.rusage = usage
                break
            try:
                self.pump(0.002)
            except EOFError:
                time.sleep(0.001)
        self.caller.close()
        if self.console is not None:
            os.close(self.console)
            os.close(self.console_end)
            self.console = None

    def kill(self):
        if self.proc.returncode is None:
            self.proc.kill()
            self.finish()


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100.0
    lo = int(k)
    hi = min(lo + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def measure_start(program, work, runs):
    """Start to the first byte of the title, over several runs."""
    times = []
    for _ in range(runs):
        d = Door(program, work)
        try:
            d.wait_for(b"\x1b[2J", 0)
            times.append((d.first_byte_at - d.started) * 1000.0)
        finally:
            d.kill()
    return times


def sample(d):
    """The door's processor time, run time and wake-ups so far."""
    cpu, run = d.cpu_seconds()
    return cpu, run, d.status_value("voluntary_ctxt_switches")


def rates(before, after, elapsed):
    """% of a core (utime+stime), % (run time), wake-ups a second."""
    return (100.0 * (after[0] - before[0]) / elapsed, 100.0 * (after[1] - before[1]) / elapsed,
            (after[2] - before[2]) / elapsed)


def start_floors(floor, seconds):
    """The plain poll() loops, a 10 ms bound and no time-out, over the same seconds."""
    if not floor:
        return []
    return [subprocess.Popen([floor, "%.3f" % seconds, bound], stdout=subprocess.PIPE)
            for bound in ("10", "-1")]


def floor_figures(plain, seconds, result):
    for proc, name in zip(plain, ("floor", "floor_no_timeout")):
        out, _ = proc.communicate(timeout=seconds + 10)
        cpu, run, wakeups = (float(v) for v in out.split())
        result[name + "_cpu_percent"] = cpu
        result[name + "_run_percent"] = run
        result[name + "_wakeups_per_second"] = wakeups


def drain_all(doors, seconds):
    """Reads whatever any of the doors sends, on its line and its console,
    for seconds: a console's terminal never fills, so no door blocks on it."""
    owner = {}
    for d in doors:
        for fd in d.fds():
            owner[fd] = d
    end = time.perf_counter() + seconds
    while True:
        left = end - time.perf_counter()
        if left <= 0:
            return
        r, _, _ = select.select(list(owner), [], [], left)
        for d in {owner[fd] for fd in r}:
            d.take(r)


def idle_at(doors, seconds):
    """Sits at the prompt the doors show for seconds; their summed figures."""
    drain_all(doors, 0.3)  # the colour after the prompt, then quiet
    before = [sample(d) for d in doors]
    t0 = time.perf_counter()
    drain_all(doors, seconds)
    elapsed = time.perf_counter() - t0
    after = [sample(d) for d in doors]
    summed = [0.0, 0.0, 0.0]
    for b, a in zip(before, after):
        for i, v in enumerate(rates(b, a, elapsed)):
            summed[i] += v
    return elapsed, summed


def to_menu(d):
    end = d.wait_for(TITLE_PROMPT, 0)
    d.send(b"\r")
    return d.wait_for(MENU_PROMPT, end)


def measure_session(program, work, idle_seconds, keys, floor=None):
    d = Door(program, work)
    result = {}
    try:
        to_menu(d)
        result["title_ms"] = (d.first_byte_at - d.started) * 1000.0

        # The plainest waits run over the same seconds, so all meet the same
        # load on the machine.
        plain = start_floors(floor, idle_seconds)
        elapsed, (cpu, run, wakeups) = idle_at([d], idle_seconds)
        floor_figures(plain, idle_seconds, result)
        result["idle_seconds"] = elapsed
        result["idle_cpu_percent"] = cpu
        result["idle_run_percent"] = run
        result["idle_wakeups_per_second"] = wakeups

        echo = []
        rubout = []
        for i in range(keys):
            start = len(d.received)
            t = time.perf_counter()
            d.send(b"Z")
            d.wait_for(b"Z", start)
            echo.append((time.perf_counter() - t) * 1000.0)
            start = len(d.received)
            t = time.perf_counter()
            d.send(b"\b")
            d.wait_for(b"\b \b", start)
            rubout.append((time.perf_counter() - t) * 1000.0)
        result["echo_ms"] = echo
        result["rubout_ms"] = rubout

        d.note_peak()
        d.send(b"Q\r")
        d.finish()
        result["exit_status"] = d.exit_status
        result["vm_hwm_kib"] = d.peak_kib
        result["total_cpu_seconds"] = d.rusage.ru_utime + d.rusage.ru_stime
    finally:
        d.kill()
    return result


def measure_prompt(program, work, command, prompt, idle_seconds):
    """A door brought from the menu to another prompt, waiting there."""
    d = Door(program, work)
    try:
        end = to_menu(d)
        d.send(command)
        d.wait_for(prompt, end)
        elapsed, figures = idle_at([d], idle_seconds)
    finally:
        d.kill()
    return figures


def measure_many(program, work, count, idle_seconds):
    """count doors at once, each with its caller at the menu prompt."""
    doors = []
    try:
        for _ in range(count):
            doors.append(Door(program, work))
        for d in doors:
            to_menu(d)
        elapsed, figures = idle_at(doors, idle_seconds)
    finally:
        for d in doors:
            d.kill()
    return figures


def start_chat(d):
    """F10 on the console's keyboard at the menu; returns when the chat runs."""
    d.press(KEY_F10)
    d.wait_for_console(CHAT_NOTICE, 0)


def end_chat(d):
    """Esc on the console's keyboard, then Q from the caller at the menu;
    the door's exit status."""
    start = len(d.received)
    d.press(KEY_ESC)
    d.wait_for(MENU_PROMPT, start)
    d.send(b"Q\r")
    d.finish()
    return d.exit_status


def measure_console(program, work, count, idle_seconds):
    """Doors with a local console: at the menu, then in a sysop chat; their
    summed figures at each, and the exit statuses after the chat ended."""
    doors = []
    try:
        for _ in range(count):
            doors.append(Door(program, work, console=True))
        for d in doors:
            to_menu(d)
            d.wait_for_console(MENU_PROMPT, 0)
        menu = idle_at(doors, idle_seconds)[1]
        for d in doors:
            start_chat(d)
        chat = idle_at(doors, idle_seconds)[1]
        statuses = [end_chat(d) for d in doors]
    finally:
        for d in doors:
            d.kill()
    return menu, chat, statuses


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--door", default=os.path.join(TOP, "build-bench", "tumbrx"))
    ap.add_argument("--idle", type=float, default=30.0, help="seconds at the menu prompt")
    ap.add_argument("--keys", type=int, default=300, help="keys echoed")
    ap.add_argument("--starts", type=int, default=10, help="runs timed to the title")
    ap.add_argument("--doors", type=int, default=32, help="doors waiting at the menu at once")
    ap.add_argument("--chat-doors", type=int, default=None,
                    help="doors with a local console at the menu and then in a sysop chat at once "
                    "(default: --doors; 0 or 1 measures only the one door)")
    ap.add_argument("--json", help="also write the figures to this file")
    ap.add_argument("--floor", help="the plainest idle wait (bench/idle_floor), run beside the door "
                    "at its prompt; default: idle_floor in bench/ beside the door's build")
    args = ap.parse_args()
    args.door = os.path.abspath(args.door)
    if args.chat_doors is None:
        args.chat_doors = args.doors
    if args.floor is None:
        guess = os.path.join(os.path.dirname(args.door), "bench", "idle_floor")
        args.floor = guess if os.access(guess, os.X_OK) else None
    if not os.access(args.door, os.X_OK):
        sys.exit("no door program at %s (build it first)" % args.door)

    work = tempfile.mkdtemp(prefix="tumbrx-measure-")
    try:
        starts = measure_start(args.door, work, args.starts)
        s = measure_session(args.door, work, args.idle, args.keys, args.floor)
        digit = measure_prompt(args.door, work, b"A\r", DIGIT_PROMPT, args.idle)
        more = measure_prompt(args.door, work, b"I\r", MORE_PROMPT, args.idle)
        many = measure_many(args.door, work, args.doors, args.idle)
        console_menu, chat, statuses = measure_console(args.door, work, 1, args.idle)
        if args.chat_doors > 1:
            many_console_menu, many_chat, many_statuses = measure_console(args.door, work, args.chat_doors,
                                                                          args.idle)
            statuses += many_statuses
    finally:
        shutil.rmtree(work, ignore_errors=True)

    echo, rubout = s["echo_ms"], s["rubout_ms"]
    figures = {
        "start_to_title_ms_median": statistics.median(starts),
        "start_to_title_ms_fastest": min(starts),
        "idle_cpu_percent": s["idle_cpu_percent"],
        "idle_run_percent": s["idle_run_percent"],
        "idle_wakeups_per_second": s["idle_wakeups_per_second"],
        "floor_cpu_percent": s.get("floor_cpu_percent"),
        "floor_run_percent": s.get("floor_run_percent"),
        "floor_wakeups_per_second": s.get("floor_wakeups_per_second"),
        "floor_no_timeout_cpu_percent": s.get("floor_no_timeout_cpu_percent"),
        "floor_no_timeout_run_percent": s.get("floor_no_timeout_run_percent"),
        "floor_no_timeout_wakeups_per_second": s.get("floor_no_timeout_wakeups_per_second"),
        "digit_prompt_cpu_percent": digit[0],
        "digit_prompt_run_percent": digit[1],
        "digit_prompt_wakeups_per_second": digit[2],
        "more_prompt_cpu_percent": more[0],
        "more_prompt_run_percent": more[1],
        "more_prompt_wakeups_per_second": more[2],
        "doors_at_once": args.doors,
        "doors_cpu_percent": many[0],
        "doors_run_percent": many[1],
        "doors_wakeups_per_second": many[2],
        "console_menu_cpu_percent": console_menu[0],
        "console_menu_run_percent": console_menu[1],
        "console_menu_wakeups_per_second": console_menu[2],
        "chat_cpu_percent": chat[0],
        "chat_run_percent": chat[1],
        "chat_wakeups_per_second": chat[2],
        "echo_ms_median": statistics.median(echo),
        "echo_ms_p99": percentile(echo, 99),
        "echo_ms_worst": max(echo),
        "rubout_ms_median": statistics.median(rubout),
        "rubout_ms_p99": percentile(rubout, 99),
        "peak_rss_kib": s["vm_hwm_kib"],
        "whole_run_cpu_seconds": s["total_cpu_seconds"],
        "exit_status": s["exit_status"],
        "chat_exit_statuses": statuses,
    }
    if args.chat_doors > 1:
        figures.update({
            "chat_doors_at_once": args.chat_doors,
            "console_doors_menu_cpu_percent": many_console_menu[0],
            "console_doors_menu_run_percent": many_console_menu[1],
            "console_doors_menu_wakeups_per_second": many_console_menu[2],
            "chat_doors_cpu_percent": many_chat[0],
            "chat_doors_run_percent": many_chat[1],
            "chat_doors_wakeups_per_second": many_chat[2],
        })
    print("tumbrx measured as a remote caller meets it (%s)" % args.door)
    print("  start to title      median %7.2f ms   fastest %7.2f ms   (%d runs)"
          % (figures["start_to_title_ms_median"], figures["start_to_title_ms_fastest"], len(starts)))
    line = "  %-19s %7.3f %% of a core (utime+stime), %7.3f %% (run time), %6.1f wake-ups/s"
    print("  idle over %.1f s at each prompt:" % s["idle_seconds"])
    print(line % ("menu prompt", figures["idle_cpu_percent"], figures["idle_run_percent"],
                  figures["idle_wakeups_per_second"]))
    print(line % ("digit prompt", figures["digit_prompt_cpu_percent"], figures["digit_prompt_run_percent"],
                  figures["digit_prompt_wakeups_per_second"]))
    print(line % ("More prompt", figures["more_prompt_cpu_percent"], figures["more_prompt_run_percent"],
                  figures["more_prompt_wakeups_per_second"]))
    print(line % ("%d doors, menu" % args.doors, figures["doors_cpu_percent"], figures["doors_run_percent"],
                  figures["doors_wakeups_per_second"]))
    print(line % ("menu, console on", figures["console_menu_cpu_percent"], figures["console_menu_run_percent"],
                  figures["console_menu_wakeups_per_second"]))
    print(line % ("sysop chat", figures["chat_cpu_percent"], figures["chat_run_percent"],
                  figures["chat_wakeups_per_second"]))
    if args.chat_doors > 1:
        print(line % ("%d, console, menu" % args.chat_doors, figures["console_doors_menu_cpu_percent"],
                      figures["console_doors_menu_run_percent"], figures["console_doors_menu_wakeups_per_second"]))
        print(line % ("%d doors, chat" % args.chat_doors, figures["chat_doors_cpu_percent"],
                      figures["chat_doors_run_percent"], figures["chat_doors_wakeups_per_second"]))
    if figures["floor_cpu_percent"] is not None:
        print(line % ("poll(), 10 ms", figures["floor_cpu_percent"], figures["floor_run_percent"],
                      figures["floor_wakeups_per_second"]))
        print(line % ("poll(), no time-out", figures["floor_no_timeout_cpu_percent"],
                      figures["floor_no_timeout_run_percent"], figures["floor_no_timeout_wakeups_per_second"]))
    print("  key to echo         median %7.3f ms   p99 %7.3f ms   worst %7.3f ms   (%d keys)"
          % (figures["echo_ms_median"], figures["echo_ms_p99"], figures["echo_ms_worst"], len(echo)))
    print("  Backspace to rubout median %7.3f ms   p99 %7.3f ms"
          % (figures["rubout_ms_median"], figures["rubout_ms_p99"]))
    print("  peak memory         %d KiB (VmHWM, %.2f MiB)"
          % (figures["peak_rss_kib"], figures["peak_rss_kib"] / 1024.0))
    print("  whole run           %.3f s of processor time (utime+stime)" % figures["whole_run_cpu_seconds"])
    print("  exit status         %d; after the chats: %s"
          % (figures["exit_status"], " ".join(str(v) for v in sorted(set(statuses)))))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2)
    return 0 if figures["exit_status"] == 0 and all(v == 0 for v in statuses) else 1


if __name__ == "__main__":
    sys.exit(main())
