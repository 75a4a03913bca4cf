#!/usr/bin/env python3
"""Start-up time of the real program under Xvfb, read from its boot log: from the first line a
start writes ("wWinMain entered: ...") to "first frame; showing the window". One run warms the
caches (GStreamer's registry, fonts, the page cache) and is not counted; then --runs warm runs,
each closed as a window manager closes a window (WM_DELETE_WINDOW) before the next starts.
Prints every run and the median. A benchmark to run by hand, never a test.

    bench/boot_time.py [--build build] [--runs 10]
"""

import argparse
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

FIRST_FRAME = "first frame; showing the window"
LINE = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d\d\d) \[native/(\d+)\] (.*)$")
# Bounds of a loaded machine, far above a normal start; nothing waits longer.
START_LIMIT_S = 120
CLOSE_LIMIT_S = 30
DAY_MS = 24 * 3600 * 1000


class X11:
    """Just enough of Xlib to find a process's windows and ask them to close."""

    CLIENT_MESSAGE = 33
    XEVENT_SIZE = 192  # sizeof(XEvent) on 64-bit: 24 longs

    def __init__(self, display):
        self.lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                           ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = lib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open the X display {display}")
        self.root = lib.XDefaultRootWindow(self.display)
        self.pid_atom = lib.XInternAtom(self.display, b"_NET_WM_PID", 0)
        self.protocols = lib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        self.delete = lib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def _pid_of(self, window):
        kind, size = ctypes.c_ulong(), ctypes.c_int()
        count, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        cardinal = 6  # XA_CARDINAL
        status = self.lib.XGetWindowProperty(self.display, window, self.pid_atom, 0, 1, 0, cardinal,
                                             ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count),
                                             ctypes.byref(after), ctypes.byref(data))
        pid = None
        if status == 0 and data and count.value == 1 and size.value == 32:
            pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        if data:
            self.lib.XFree(data)
        return pid

    def windows_of(self, pid):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.lib.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value) if self._pid_of(children[i]) == pid]
        if children:
            self.lib.XFree(children)
        return found

    def ask_to_close(self, window):
        event = (ctypes.c_long * (self.XEVENT_SIZE // 8))()
        # XClientMessageEvent: type, serial, send_event, display, window, message_type, format, data.l[5]
        ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] = self.CLIENT_MESSAGE
        event[4] = window
        event[5] = self.protocols
        ctypes.cast(ctypes.byref(event, 6 * 8), ctypes.POINTER(ctypes.c_int))[0] = 32
        event[7] = self.delete
        event[8] = 0  # CurrentTime
        self.lib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.display)


def start_xvfb():
    server = shutil.which("Xvfb")
    if not server:
        sys.exit("boot_time: Xvfb is missing (scripts/setup installs it)")
    read_end, write_end = os.pipe()
    # -noreset: the server would otherwise reset whenever its last client leaves.
    process = subprocess.Popen([server, "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], START_LIMIT_S)
    number = os.read(read_end, 64).decode().strip() if ready else ""
    os.close(read_end)
    if not number:
        process.kill()
        sys.exit("boot_time: Xvfb did not open a display")
    return process, ":" + number


def milliseconds(match):
    hours, minutes, seconds, millis = (int(match.group(i)) for i in range(1, 5))
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis


def boot_span(log_path, pid):
    """Milliseconds from the start's first line to the first frame, or None while not there yet."""
    try:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            lines = [LINE.match(line.rstrip("\n")) for line in log]
    except FileNotFoundError:
        return None
    own = [m for m in lines if m and int(m.group(5)) == pid]
    frame = next((m for m in own if m.group(6) == FIRST_FRAME), None)
    if not own or not frame:
        return None
    span = milliseconds(frame) - milliseconds(own[0])
    return span + DAY_MS if span < 0 else span  # across midnight


def run_once(program, env, log_path, x11):
    process = subprocess.Popen([program], env=env, cwd=os.path.dirname(program),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + START_LIMIT_S
        span = None
        while span is None:
            if process.poll() is not None:
                raise RuntimeError(f"the program ended with {process.returncode} before its first frame")
            if time.monotonic() > deadline:
                raise RuntimeError("no first frame within the limit")
            time.sleep(0.02)
            span = boot_span(log_path, process.pid)
        # The window exists once the line is written; it may be mapped a moment later.
        deadline = time.monotonic() + CLOSE_LIMIT_S
        while process.poll() is None and time.monotonic() < deadline:
            for window in x11.windows_of(process.pid):
                x11.ask_to_close(window)
            try:
                process.wait(timeout=0.5)
            except subprocess.TimeoutExpired:
                pass
        if process.poll() is None:
            raise RuntimeError("the window did not close when asked")
        if process.returncode != 0:
            raise RuntimeError(f"the program exited with {process.returncode} when closed")
        return span
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGKILL)
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=10)
    options = parser.parse_args()
    program = os.path.abspath(os.path.join(options.build, "runner", "orvane_cloud"))
    if not os.access(program, os.X_OK):
        sys.exit(f"boot_time: {program} is not built (scripts/build)")
    if options.runs < 1:
        sys.exit("boot_time: --runs takes a number from 1 up")

    server, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="boot-time-")
    x11 = None
    try:
        x11 = X11(display)
        env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
        env.update(HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   GST_REGISTRY=os.path.join(home, "gst-registry.bin"), GST_DEBUG="0")
        log_path = os.path.join(home, ".local", "share", "RozorOdive", "rozorodive-boot.log")
        spans = []
        for run in range(options.runs + 1):
            span = run_once(program, env, log_path, x11)
            if run == 0:
                print(f"warm-up: {span} ms (not counted)")
            else:
                spans.append(span)
                print(f"run {run}: {span} ms")
        print(f"median of {len(spans)} warm runs: {statistics.median(spans):.0f} ms "
              f"(min {min(spans)}, max {max(spans)})")
    except RuntimeError as error:
        sys.exit(f"boot_time: {error}")
    finally:
        if x11:
            x11.close()
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
