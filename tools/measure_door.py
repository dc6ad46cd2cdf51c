#!/usr/bin/env python3
"""Measures the real door as a remote caller meets it.

tumbrx runs on a fresh copy of the demo board with a PCBOARD.SYS for a remote
caller (the demo's sysop record, ANSI on), its line on a socket pair
(HVKCOM1=fd:N) and no local console (HVKCONSOLE=none). The script plays the
caller and reports:

  start-up     time from starting the program to the first byte of the title
               (several runs: the median and the fastest)
  idle         processor time the door used while the caller sat at the menu
               prompt, from the process's own utime+stime (/proc/PID/stat)
               and its scheduler run time (/proc/PID/schedstat), with the
               wake-ups (voluntary context switches) per second
  echo         time from a key sent to its echo arriving, over a few hundred
               keys at the menu prompt, each followed by a Backspace so the
               line stays short (median, 99th percentile, worst)
  memory       peak resident memory: the kernel's high-water mark VmHWM,
               read until the door has ended (ru_maxrss of the child would
               carry the launching Python's own pages across the exec)

Usage: tools/measure_door.py [--door BUILD/tumbrx] [--idle 30] [--keys 300]
                             [--starts 10] [--json FILE]
"""

import argparse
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
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TITLE_PROMPT = b"Press (Enter) to continue:"
MENU_PROMPT = b"Your Command, SYSOP? "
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
    """One run of the door with the caller's end of its line."""

    def __init__(self, program, work):
        self.board = tempfile.mkdtemp(prefix="board-", dir=work)
        shutil.copytree(os.path.join(TOP, "demo", "board"), self.board, dirs_exist_ok=True)
        with open(os.path.join(self.board, "PCBOARD.SYS"), "wb") as f:
            f.write(pcboard_sys())
        caller, door_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        env = dict(os.environ, HVKCOM1="fd:%d" % door_end.fileno(), HVKCONSOLE="none")
        for name in ("HVKDEBUG", "HVKCHARSET", "CAPFILE"):
            env.pop(name, None)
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

    def pump(self, timeout):
        """Reads what has arrived, waiting at most timeout seconds for it."""
        r, _, _ = select.select([self.caller], [], [], max(0.0, timeout))
        if not r:
            return False
        data = self.caller.recv(65536)
        if not data:
            raise EOFError("the door closed the line")
        if self.first_byte_at is None:
            self.first_byte_at = time.perf_counter()
        self.received += data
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


def measure_session(program, work, idle_seconds, keys, floor=None):
    d = Door(program, work)
    result = {}
    try:
        end = d.wait_for(TITLE_PROMPT, 0)
        result["title_ms"] = (d.first_byte_at - d.started) * 1000.0
        d.send(b"\r")
        d.wait_for(MENU_PROMPT, end)
        d.drain(0.5)  # the colour after the prompt, then quiet

        # The plainest wait runs over the same seconds, so both meet the
        # same load on the machine.
        plain = None
        if floor:
            plain = subprocess.Popen([floor, "%.3f" % idle_seconds], stdout=subprocess.PIPE)
        cpu0, run0 = d.cpu_seconds()
        switches0 = d.status_value("voluntary_ctxt_switches")
        t0 = time.perf_counter()
        d.drain(idle_seconds)
        elapsed = time.perf_counter() - t0
        cpu1, run1 = d.cpu_seconds()
        switches1 = d.status_value("voluntary_ctxt_switches")
        if plain:
            out, _ = plain.communicate(timeout=idle_seconds + 10)
            cpu, run, wakeups = (float(v) for v in out.split())
            result["floor_cpu_percent"] = cpu
            result["floor_run_percent"] = run
            result["floor_wakeups_per_second"] = wakeups
        result["idle_seconds"] = elapsed
        result["idle_cpu_percent"] = 100.0 * (cpu1 - cpu0) / elapsed
        result["idle_run_percent"] = 100.0 * (run1 - run0) / elapsed
        result["idle_wakeups_per_second"] = (switches1 - switches0) / elapsed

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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--door", default=os.path.join(TOP, "build-bench", "tumbrx"))
    ap.add_argument("--idle", type=float, default=30.0, help="seconds at the menu prompt")
    ap.add_argument("--keys", type=int, default=300, help="keys echoed")
    ap.add_argument("--starts", type=int, default=10, help="runs timed to the title")
    ap.add_argument("--json", help="also write the figures to this file")
    ap.add_argument("--floor", help="the plainest idle wait (bench/idle_floor), run beside the door "
                    "at its prompt; default: idle_floor in bench/ beside the door's build")
    args = ap.parse_args()
    args.door = os.path.abspath(args.door)
    if args.floor is None:
        guess = os.path.join(os.path.dirname(args.door), "bench", "idle_floor")
        args.floor = guess if os.access(guess, os.X_OK) else None
    if not os.access(args.door, os.X_OK):
        sys.exit("no door program at %s (build it first)" % args.door)

    work = tempfile.mkdtemp(prefix="tumbrx-measure-")
    try:
        starts = measure_start(args.door, work, args.starts)
        s = measure_session(args.door, work, args.idle, args.keys, args.floor)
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
        "echo_ms_median": statistics.median(echo),
        "echo_ms_p99": percentile(echo, 99),
        "echo_ms_worst": max(echo),
        "rubout_ms_median": statistics.median(rubout),
        "rubout_ms_p99": percentile(rubout, 99),
        "peak_rss_kib": s["vm_hwm_kib"],
        "whole_run_cpu_seconds": s["total_cpu_seconds"],
        "exit_status": s["exit_status"],
    }
    print("tumbrx measured as a remote caller meets it (%s)" % args.door)
    print("  start to title      median %7.2f ms   fastest %7.2f ms   (%d runs)"
          % (figures["start_to_title_ms_median"], figures["start_to_title_ms_fastest"], len(starts)))
    print("  idle at the prompt  %7.3f %% of a core (utime+stime), %7.3f %% (run time), "
          "%.0f wake-ups/s over %.1f s"
          % (figures["idle_cpu_percent"], figures["idle_run_percent"],
             figures["idle_wakeups_per_second"], s["idle_seconds"]))
    if figures["floor_cpu_percent"] is not None:
        print("   plain poll() loop  %7.3f %% of a core (utime+stime), %7.3f %% (run time), "
              "%.0f wake-ups/s, beside it"
              % (figures["floor_cpu_percent"], figures["floor_run_percent"],
                 figures["floor_wakeups_per_second"]))
    print("  key to echo         median %7.3f ms   p99 %7.3f ms   worst %7.3f ms   (%d keys)"
          % (figures["echo_ms_median"], figures["echo_ms_p99"], figures["echo_ms_worst"], len(echo)))
    print("  Backspace to rubout median %7.3f ms   p99 %7.3f ms"
          % (figures["rubout_ms_median"], figures["rubout_ms_p99"]))
    print("  peak memory         %d KiB (VmHWM, %.2f MiB)"
          % (figures["peak_rss_kib"], figures["peak_rss_kib"] / 1024.0))
    print("  whole run           %.3f s of processor time (utime+stime)" % figures["whole_run_cpu_seconds"])
    print("  exit status         %d" % figures["exit_status"])
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2)
    return 0 if figures["exit_status"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
