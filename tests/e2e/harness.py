"""End-to-end harness: the real program in its own X server.

Each Session starts an Xvfb display, a D-Bus session bus with the
accessibility bus on it, and (when asked) a window manager, all private to
the test. The program runs from a folder of its own with a copy of a
database beside it, exactly as a user installs it. Keys and clicks are real
X events (xdotool); what the window shows is read through the accessibility
bus (pyatspi) and screenshots.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


# The sample list is the product's own: it is kept with what the program
# installs (data/ of the source tree), not with the test databases.
SAMPLE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                       "..", "..", "data", "sample.mdb"))


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def wait_until(probe, timeout, what, interval=0.05):
    """Calls `probe` until it returns a true value and returns that value;
    fails the test with `what` and the last value once `timeout` seconds
    have passed."""
    deadline = time.time() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.time() >= deadline:
            raise AssertionError("timed out after %.1f s waiting for %s (last: %r)"
                                 % (timeout, what, value))
        time.sleep(interval)


def wait_equal(probe, expected, timeout, what, interval=0.05):
    """Calls `probe` until it returns `expected`; fails the test with `what`,
    the expected and the last value once `timeout` seconds have passed."""
    deadline = time.time() + timeout
    while True:
        value = probe()
        if value == expected:
            return value
        if time.time() >= deadline:
            raise AssertionError("%s: expected %r, got %r (after %.1f s)"
                                 % (what, expected, value, timeout))
        time.sleep(interval)


def is_sanitized(program):
    """True when `program` was built with AddressSanitizer (it runs slower)."""
    try:
        with open(program, "rb") as f:
            return b"__asan_init" in f.read()
    except OSError:
        return False


class Session:
    """One X display and bus. Use one Session per test process: the
    accessibility client stays bound to the first bus it meets."""

    def __init__(self, program, wm=False, size="1280x1024x24"):
        self.program = program
        # Timeouts are multiplied by this: sanitizer builds run several
        # times slower; ORV_E2E_SLOW overrides.
        self.slow = float(os.environ.get("ORV_E2E_SLOW") or (4 if is_sanitized(program) else 1))
        self.tmp = tempfile.mkdtemp(prefix="orvendal-e2e-")
        self.procs = []
        self.env = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SESSION_MANAGER"):
            self.env.pop(var, None)
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["HOME"] = os.path.join(self.tmp, "home")
        os.makedirs(self.env["HOME"])
        self._start_x(size)
        self._start_bus()
        self.wm = None
        if wm:
            self.start_wm()
        self.app = None

    # --- infrastructure -------------------------------------------------
    def _spawn(self, cmd, **kw):
        p = subprocess.Popen(cmd, env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _start_x(self, size):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size,
                              "-nolisten", "tcp", "-noreset", "+extension", "XTEST"],
                             pass_fds=(w,), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(w)
        self.procs.append(p)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.env["DISPLAY"]

    def _start_bus(self):
        out = subprocess.check_output(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=self.env).decode().split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self.dbus_pid = int(out[1])
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = out[0]
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        time.sleep(0.3)
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.env["QT_ACCESSIBILITY"] = "1"
        self.env["NO_AT_BRIDGE"] = "0"

    def start_wm(self):
        """Starts the window manager (openbox); it frames the windows there
        are and every new one."""
        if self.wm is None:
            self.wm = self._spawn(["openbox", "--sm-disable"])
            time.sleep(0.5)

    def stop_wm(self, timeout=10):
        """Ends the window manager; the program's windows stay, unframed."""
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait(timeout)
        self.wm = None

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
        try:
            os.kill(self.dbus_pid, signal.SIGTERM)
        except (ProcessLookupError, AttributeError):
            pass
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- the program ----------------------------------------------------
    def install(self, database=None, database_bytes=None, name="app"):
        """A program folder with a copy of the program and its database."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder, exist_ok=True)
        target = os.path.join(folder, "Tavrolin")
        shutil.copy2(self.program, target)
        if database is not None:
            shutil.copyfile(database, os.path.join(folder, "Tavrolin.mdb"))
        elif database_bytes is not None:
            with open(os.path.join(folder, "Tavrolin.mdb"), "wb") as f:
                f.write(database_bytes)
        return folder

    def start(self, folder, args=(), env=None, cwd=None):
        """Starts the program of `folder` with the command-line arguments
        `args`, in `cwd` (the session's folder unless given), with the
        session's environment and `env` on top."""
        full = dict(self.env)
        full.update(env or {})
        full["ASAN_OPTIONS"] = full.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.app = subprocess.Popen([os.path.join(folder, "Tavrolin"), *args], env=full,
                                    cwd=cwd or self.tmp,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return self.app

    def wait_exit(self, timeout=30):
        try:
            out, err = self.app.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        if err:
            log(err.decode(errors="replace")[-4000:])
        return self.app.returncode

    def close_window(self, xid, timeout=20, title="^Orvendal$"):
        """Closes the program's window as a user does, with alt+F4 through
        the window manager, and returns the program's exit status (None when
        it did not end in `timeout` seconds, stretched for a slow build). On
        a loaded machine the window manager may not have the window active
        yet and the key goes nowhere: while the window is still there, it is
        activated and the key pressed again. A program that outlives its
        window has its threads' stacks logged."""
        deadline = time.time() + self.timeout(timeout)
        while True:
            if xid in self.find_windows(title):
                self.xdotool("windowactivate", "--sync", xid, check=False)
                self.key("alt+F4", delay=0)
            left = deadline - time.time()
            code = self.wait_exit(max(0.1, min(3.0, left)))
            if code is not None or time.time() >= deadline:
                break
        if code is None and self.app.poll() is None:
            log("still running %s after closing; window there: %s" %
                (self.app.pid, xid in self.find_windows(title)))
            stacks = subprocess.run(
                ["gdb", "-batch", "-p", str(self.app.pid), "-ex", "thread apply all bt"],
                capture_output=True, text=True, timeout=60)
            log(stacks.stdout[-8000:])
        return code

    def press_ok(self, xid, tries=5):
        """Presses Return on the message box `xid` until the program ends
        (OK takes it once the box has the focus, which a loaded machine may
        give late) and returns the exit status, None when it did not end."""
        for _ in range(tries):
            self.xdotool("windowactivate", "--sync", xid, check=False)
            self.key("Return")
            code = self.wait_exit(4 * self.slow)
            if code is not None:
                return code
        return None

    def timeout(self, seconds):
        """`seconds`, stretched for a slow (sanitizer) build."""
        return seconds * self.slow

    # --- X: windows, keys, mouse, pictures --------------------------------
    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True,
                           text=True)
        if check and r.returncode != 0:
            raise RuntimeError("xdotool %s: %s" % (args, r.stderr))
        return r.stdout.strip()

    def find_windows(self, title):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           env=self.env, capture_output=True, text=True)
        return [w for w in r.stdout.split() if w]

    def wait_window(self, title, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            wins = self.find_windows(title)
            if wins:
                return wins[0]
            if self.app and self.app.poll() is not None:
                log("the program ended with status %s before showing a window" %
                    self.app.returncode)
                log(self.app.stderr.read().decode(errors="replace")[-4000:])
                return None
            time.sleep(0.1)
        return None

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return {k: int(v) for k, v in values.items() if v.lstrip("-").isdigit()}

    def _run(self, *cmd):
        r = subprocess.run(list(map(str, cmd)), env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("%s: %s" % (cmd, r.stderr))
        return r.stdout

    def client_geometry(self, window):
        """The window's client area on the screen: x, y, width, height
        (xwininfo; frame and title bar not included)."""
        out = self._run("xwininfo", "-id", window)
        keys = {"Absolute upper-left X": "x", "Absolute upper-left Y": "y",
                "Width": "width", "Height": "height"}
        geo = {}
        for line in out.splitlines():
            k, _, v = line.strip().partition(":")
            if k in keys:
                geo[keys[k]] = int(v)
        return geo

    def is_framed(self, window):
        """True while a window manager has the window in a frame of its own
        (its parent is not the root window)."""
        out = self._run("xwininfo", "-tree", "-id", window)
        parent = next((l for l in out.splitlines() if "Parent window id:" in l), "")
        return bool(parent) and "(the root window)" not in parent

    def window_property(self, window, name):
        """The text xprop gives for one property of the window, after the
        '=' or ':' (empty when unset)."""
        out = self._run("xprop", "-id", window, name)
        if "not found" in out or "no such atom" in out:
            return ""
        head, sep, tail = out.partition("=")
        if not sep:
            head, sep, tail = out.partition(":")
        return tail.strip()

    def net_wm_state(self, window):
        """The window manager's _NET_WM_STATE of the window, as a set of
        short names (MAXIMIZED_HORZ, HIDDEN, ...)."""
        value = self.window_property(window, "_NET_WM_STATE")
        return {a.strip().replace("_NET_WM_STATE_", "") for a in value.split(",") if a.strip()}

    def frame_extents(self, window):
        """The window manager's frame around the client: left, right, top,
        bottom (_NET_FRAME_EXTENTS); zeros without a window manager."""
        value = self.window_property(window, "_NET_FRAME_EXTENTS")
        parts = [int(v) for v in value.replace(",", " ").split() if v.isdigit()]
        return tuple(parts) if len(parts) == 4 else (0, 0, 0, 0)

    def size_hints(self, window):
        """WM_NORMAL_HINTS as xprop words them, e.g. {'program specified
        minimum size': (963, 492)}."""
        out = self._run("xprop", "-id", window, "WM_NORMAL_HINTS")
        hints = {}
        for line in out.splitlines()[1:]:
            k, _, v = line.strip().partition(":")
            words = v.split()
            if len(words) == 3 and words[1] == "by":
                hints[k] = (int(words[0]), int(words[2]))
            else:
                hints[k] = v.strip()
        return hints

    def screen_size(self):
        """(width, height) of the display."""
        w, h = self.xdotool("getdisplaygeometry").split()
        return int(w), int(h)

    def key(self, *keys, delay=0.15):
        for k in keys:
            self.xdotool("key", "--clearmodifiers", k)
            time.sleep(delay)

    def type(self, text, delay=0.15):
        for ch in text:
            self.xdotool("type", "--delay", "30", ch)
            time.sleep(delay)

    def click(self, x, y, delay=0.3):
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("click", "1")
        time.sleep(delay)

    def double_click(self, x, y, delay=0.3):
        self.xdotool("mousemove", x, y)
        time.sleep(0.1)
        self.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(delay)

    def wheel(self, x, y, up=False, clicks=1):
        """Turns the mouse wheel over (x, y): button 4 up, 5 down."""
        self.xdotool("mousemove", x, y)
        self.xdotool("click", "--repeat", clicks, "--delay", "20", "4" if up else "5")

    def drag(self, x0, y0, x1, y1, steps=10, delay=0.3):
        """Presses the left button at (x0, y0), moves in steps to (x1, y1)
        and releases it there."""
        self.xdotool("mousemove", x0, y0)
        time.sleep(0.1)
        self.xdotool("mousedown", "1")
        time.sleep(0.1)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)
        self.xdotool("mouseup", "1")
        time.sleep(delay)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        return path


def artifacts_dir():
    d = os.environ.get("ORV_E2E_ARTIFACTS") or os.path.join(tempfile.gettempdir(),
                                                            "orvendal-e2e-artifacts")
    os.makedirs(d, exist_ok=True)
    return d


class Accessible:
    """The program's window as a screen reader sees it (pyatspi)."""

    def __init__(self, session, timeout=20):
        import pyatspi  # Debian's python3-pyatspi
        self.pyatspi = pyatspi
        self.session = session
        self.app = None
        deadline = time.time() + session.timeout(timeout)
        while time.time() < deadline and self.app is None:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                a = desktop.getChildAtIndex(i)
                try:
                    if a is not None and a.get_process_id() == session.app.pid:
                        self.app = a
                except Exception:
                    pass
            if self.app is None:
                time.sleep(0.3)
        if self.app is None:
            raise RuntimeError("the program is not on the accessibility bus")

    def find(self, name=None, role=None):
        """All accessible objects with that name and/or role name."""
        found = []

        def walk(node, depth=0):
            if node is None or depth > 40:
                return
            try:
                if (name is None or node.name == name) and \
                        (role is None or node.getRoleName() == role):
                    found.append(node)
                for i in range(node.childCount):
                    walk(node.getChildAtIndex(i), depth + 1)
            except Exception:
                pass

        walk(self.app)
        return found

    def one(self, name=None, role=None):
        """The first accessible object with that name and/or role; fails
        the test when there is none."""
        found = self.find(name=name, role=role)
        assert found, "no accessible %s named %r" % (role or "object", name)
        return found[0]

    def extents(self, node):
        """(x, y, width, height) of the object on the screen."""
        e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def has_state(self, node, state):
        try:
            return node.getState().contains(state)
        except Exception:
            return False

    def is_showing(self, node):
        return self.has_state(node, self.pyatspi.STATE_SHOWING)

    def is_focused(self, node):
        return self.has_state(node, self.pyatspi.STATE_FOCUSED)

    def text_of(self, node):
        try:
            t = node.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return node.name

    def field(self, name):
        """The text shown by the text box or combo box named `name`."""
        for node in self.find(name=name):
            role = node.getRoleName()
            if role in ("text", "entry", "editbar"):
                return self.text_of(node)
            if role == "combo box":
                for child in self.find_children(node):
                    if child.getRoleName() in ("text", "entry", "editbar"):
                        return self.text_of(child)
                return node.name
        raise KeyError(name)

    def find_children(self, node):
        out = []
        try:
            for i in range(node.childCount):
                c = node.getChildAtIndex(i)
                out.append(c)
                out.extend(self.find_children(c))
        except Exception:
            pass
        return out

    def list_items(self, name):
        for node in self.find(name=name):
            if node.getRoleName() in ("list", "list box"):
                return [c.name for c in self.find_children(node)
                        if c.getRoleName() in ("list item",)]
        raise KeyError(name)

    def showing(self, name, role=None):
        for node in self.find(name=name, role=role):
            try:
                if node.getState().contains(self.pyatspi.STATE_SHOWING):
                    return True
            except Exception:
                pass
        return False

    def labels(self):
        return [n.name for n in self.find(role="label")]

    def top_levels(self, roles=("alert", "dialog")):
        """The program's showing top-level windows with one of `roles`
        (message boxes are "alert")."""
        out = []
        try:
            for i in range(self.app.childCount):
                c = self.app.getChildAtIndex(i)
                if c is not None and c.getRoleName() in roles and self.is_showing(c):
                    out.append(c)
        except Exception:
            pass
        return out


def main(test, argv=None):
    """Runs `test(program, data_dir)`; exit 0 when it returns, 1 on failure."""
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args(argv)
    try:
        test(a.program, a.data)
    except AssertionError as e:
        log("FAILED:", e)
        raise SystemExit(1)
    log("passed")
