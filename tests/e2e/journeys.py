#!/usr/bin/env python3
"""Journeys through the real program as a user (or a screen reader) meets it.

Each journey starts the built program on a virtual keyboard of its own, under a private X server,
a private D-Bus session bus and the accessibility registry, finds the window's controls on the
accessibility bus by role and name, works them there or with the keyboard, and compares what the
window then shows with the virtual keyboard's memory (`brindle-kbdsim ctl dump`).

    tests/e2e/journeys.py --bin build/bin [JOURNEY ...]

Exit code 77 (a skip for CTest) when Xvfb, dbus-run-session, xdotool, gdbus or pyatspi is missing.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
DEBIAN_PYTHON = "/usr/bin/python3"


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def import_pyatspi():
    try:
        import pyatspi  # noqa: F401

        return True
    except ImportError:
        return False


def ensure_environment():
    """Re-runs this script with Debian's python (pyatspi is built for it) inside a private
    D-Bus session bus, or exits with SKIP when a tool is missing."""
    for tool in ("Xvfb", "dbus-run-session", "xdotool", "gdbus"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (tools/install-deps.sh installs it)")
    if not import_pyatspi():
        if sys.executable != DEBIAN_PYTHON and os.path.exists(DEBIAN_PYTHON):
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
        skip("python3-pyatspi is not installed (tools/install-deps.sh installs it)")
    if os.environ.get("BRINDLE_E2E_BUS") != "1":
        env = dict(os.environ, BRINDLE_E2E_BUS="1")
        # The registry is started on demand by the bus; a fresh bus has none.
        result = subprocess.run(
            ["dbus-run-session", "--", sys.executable] + sys.argv, env=env, stderr=subprocess.PIPE
        )
        # The bus daemon's own chatter (service activation) is no test output.
        for line in result.stderr.decode(errors="replace").splitlines():
            if not line.startswith("dbus-daemon["):
                print(line, file=sys.stderr)
        sys.exit(result.returncode)


ensure_environment()

import pyatspi  # noqa: E402

DEADLINE = 20.0  # seconds for anything the window does after a press (a loaded 2-core machine)


def wait_for(what, probe, timeout=DEADLINE):
    """Polls `probe` until it returns something true; fails with `what` after `timeout`."""
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # an object that went away while it was read
            last_error = error
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


class Xserver:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,),
            stderr=subprocess.DEVNULL,
        )
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 1)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        stop_process(self.process)


def stop_process(process, timeout=10):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Program:
    """The virtual keyboard and the program on it, in a private folder that goes with them."""

    def __init__(self, bin_dir, display):
        self.bin = bin_dir
        self.display = display
        self.folder = tempfile.mkdtemp(prefix="brindle-e2e-")
        self.socket = os.path.join(self.folder, "k.sock")
        self.keyboard = subprocess.Popen(
            [self.tool("brindle-kbdsim"), "serve", "--socket", self.socket,
             "--state", os.path.join(self.folder, "state.bin")],
            stdout=subprocess.DEVNULL,
        )
        wait_for("the virtual keyboard", lambda: os.path.exists(self.socket), 10)
        self.window = None
        self.app = None

    def tool(self, name):
        return os.path.join(self.bin, name)

    def environment(self):
        home = self.folder
        return dict(
            os.environ,
            HOME=home,
            XDG_RUNTIME_DIR=home,
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_DATA_HOME=os.path.join(home, "data"),
            DISPLAY=self.display,
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            QT_ACCESSIBILITY="1",
            BRINDLE_DEVICE="sim:" + self.socket,
        )

    def ctl(self, *args):
        """brindlectl on this keyboard; its output."""
        result = subprocess.run([self.tool("brindlectl"), "--device", "sim:" + self.socket] + list(args),
                                env=self.environment(), capture_output=True, text=True, timeout=30)
        assert result.returncode == 0, f"brindlectl {' '.join(args)}: {result.stderr}"
        return result.stdout

    def ctl_with_input(self, text, *args):
        """brindlectl on this keyboard, `text` on its standard input."""
        result = subprocess.run([self.tool("brindlectl"), "--device", "sim:" + self.socket] + list(args),
                                env=self.environment(), input=text, capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 0, f"brindlectl {' '.join(args)}: {result.stderr}"
        return result.stdout

    def ctl_keyboard(self, *args):
        """`brindle-kbdsim ctl` on this keyboard (a press of its keys, a plug)."""
        result = subprocess.run([self.tool("brindle-kbdsim"), "ctl", "--socket", self.socket] + list(args),
                                capture_output=True, text=True, timeout=30)
        assert result.returncode == 0, result.stderr

    def dump(self, what, *args):
        """The keyboard's memory: `brindle-kbdsim ctl dump WHAT` as bytes."""
        result = subprocess.run([self.tool("brindle-kbdsim"), "ctl", "--socket", self.socket,
                                 "dump", what] + list(args), capture_output=True, text=True, timeout=30)
        assert result.returncode == 0, result.stderr
        data = bytearray()
        for line in result.stdout.splitlines():
            _, _, hexes = line.partition(":")
            data.extend(int(h, 16) for h in hexes.split())
        return bytes(data)

    def active_profile(self):
        return self.dump("settings")[10]

    def report_rate(self, profile):
        return self.dump("lighting")[profile * 42 + 15]

    def start(self):
        self.log = open(os.path.join(self.folder, "brindle.log"), "w")
        self.window = subprocess.Popen([self.tool("brindle")], env=self.environment(),
                                       stdout=self.log, stderr=subprocess.STDOUT)
        pid = self.window.pid

        def find_app():
            assert self.window.poll() is None, "the program ended: " + self.read_log()
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == pid:
                    return app
            return None

        self.app = wait_for("the program on the accessibility bus", find_app)
        # The window is there once the keyboard's state is shown: one profile button checked.
        wait_for("the main window showing a profile", lambda: self.checked_profile() is not None)
        return self

    def read_log(self):
        with open(os.path.join(self.folder, "brindle.log")) as log:
            return log.read()

    def stop(self):
        if self.window is not None:
            stop_process(self.window)
            self.log.close()
        stop_process(self.keyboard)
        shutil.rmtree(self.folder, ignore_errors=True)

    # ---- the window as the accessibility bus shows it ------------------------------------------

    def main_window(self):
        for child in self.app:
            if child is not None and child.name == "Brindle" and showing(child):
                return child
        return None

    def controls(self, role=None, name=None, root=None):
        """Every control below `root` (the main window) of `role` and `name`, in tree order."""
        root = root or self.main_window()
        found = []

        def walk(node):
            for child in node:
                if child is None:
                    continue
                if (role is None or child.getRoleName() == role) and (name is None or child.name == name):
                    found.append(child)
                walk(child)

        if root is not None:
            walk(root)
        return found

    def control(self, role, name, root=None):
        matches = [c for c in self.controls(role, name, root) if showing(c)]
        assert matches, f"no {role} named {name!r} is shown"
        return matches[0]

    def checked_profile(self):
        window = self.main_window()
        if window is None:
            return None
        checked = [n for n in range(3) if is_checked(self.control("push button", f"Profile {n + 1}", window))]
        return checked[0] if len(checked) == 1 else None

    def checked_rate(self):
        rates = [c for c in self.controls("radio button") if showing(c) and c.name.startswith("Report rate")]
        assert len(rates) == 4, [c.name for c in rates]
        checked = [n for n, c in enumerate(rates) if is_checked(c)]
        return checked[0] if len(checked) == 1 else None

    def key(self, name):
        return self.control("push button", name)

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.environment(), check=True, timeout=30)

    def x_windows(self, title):
        """The program's shown X windows titled `title`."""
        found = []
        for window_id in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                         str(self.window.pid), "--name", title],
                                        env=self.environment(), capture_output=True, text=True,
                                        timeout=30).stdout.split():
            name = subprocess.run(["xdotool", "getwindowname", window_id], env=self.environment(),
                                  capture_output=True, text=True, timeout=30).stdout.strip()
            if name == title:
                found.append(window_id)
        return found

    def focus_window(self, title="Brindle"):
        """Gives the window the keyboard, as a click on its title bar would."""
        ids = wait_for(f"an X window titled {title}", lambda: self.x_windows(title))
        self.xdotool("windowfocus", "--sync", ids[0])
        wait_for(f"{title} active", lambda: any(
            c is not None and c.name == title and states(c).contains(pyatspi.STATE_ACTIVE)
            for c in self.app))

    def focus_dialog(self, dialog):
        """Gives the keyboard to the X window that shows `dialog` (found by its place on screen:
        the dialogs share the program's title)."""
        x, y, width, height = dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

        def matching():
            for window_id in self.x_windows_of_program():
                shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id],
                                       env=self.environment(), capture_output=True, text=True,
                                       timeout=30).stdout
                geometry = dict(line.split("=", 1) for line in shell.split())
                place = [int(geometry.get(k, -99)) for k in ("X", "Y", "WIDTH", "HEIGHT")]
                if all(abs(a - b) <= 2 for a, b in zip(place, (x, y, width, height))):
                    return window_id
            return None

        self.xdotool("windowfocus", "--sync", wait_for("the dialog's X window", matching))
        wait_for("the dialog active", lambda: states(dialog).contains(pyatspi.STATE_ACTIVE))

    def x_windows_of_program(self):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.window.pid),
                               "--name", ""], env=self.environment(), capture_output=True,
                              text=True, timeout=30).stdout.split()

    def leave_window(self):
        """Takes the keyboard away from the program, as a click on the desktop would."""
        root = subprocess.run(["xdotool", "search", "--maxdepth", "0", "--name", ""],
                              env=self.environment(), capture_output=True, text=True,
                              timeout=30).stdout.split()
        assert root, "no root window"
        self.xdotool("windowfocus", root[0])
        wait_for("the program inactive", lambda: not any(
            c is not None and states(c).contains(pyatspi.STATE_ACTIVE) for c in self.app))


def states(accessible):
    return accessible.getState()


def showing(accessible):
    return states(accessible).contains(pyatspi.STATE_SHOWING)


def is_checked(accessible):
    return states(accessible).contains(pyatspi.STATE_CHECKED)


def is_focused(accessible):
    return states(accessible).contains(pyatspi.STATE_FOCUSED)


def press(accessible):
    """The control's first action (press, or toggle for a check box), as a screen reader does it."""
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert names and names[0] in ("Press", "Toggle", "press", "toggle"), names
    action.doAction(0)


# ---- the journeys ---------------------------------------------------------------------------------


def journey_first_start_shows_the_keyboard(program):
    """What the keyboard holds before the program starts is what the window shows on first start:
    the active profile, the assigned keys (with what they do) and the report rate."""
    program.ctl("assign", "A", "key", "B")
    program.ctl("assign", "F5", "key", "Tab")
    program.ctl("lighting", "set", "rate", "250", "brightness", "3", "speed", "1")
    program.start()
    active = program.active_profile()
    assert active == 0
    assert program.checked_profile() == active
    assert program.checked_rate() == program.report_rate(active) == 2
    for name in ("A", "F5"):
        wait_for(f"{name} shown as assigned", lambda name=name: is_checked(program.key(name)))
    assert "B" in program.key("A").description, program.key("A").description
    assert "Tab" in program.key("F5").description
    for name in ("B", "C", "F6"):
        assert not is_checked(program.key(name)), name
        assert program.key(name).description == ""
    # The lighting panel's sliders read the keyboard's brightness and speed as their values.
    lighting = program.dump("lighting")[active * 42:]
    # The colour buttons tell their colour as text (bytes 5..7: the effect colour).
    colours = [c.description for c in program.controls("push button", "Color")]
    assert "#%02x%02x%02x" % tuple(lighting[5:8]) in colours, colours
    # The keyboard keeps the speed as a delay (0 fastest); the slider puts fast to the right.
    for name, shown in (("Brightness", lighting[1]), ("Speed", 4 - lighting[2])):
        value = program.control("slider", name).queryValue().currentValue
        assert value == shown, (name, value, shown)
    assert (lighting[1], 4 - lighting[2]) == (3, 1)

    # Every push button, check box, radio button, slider and combo box of the window has a name.
    unnamed = []
    counted = 0
    for role in ("push button", "check box", "radio button", "slider", "combo box"):
        for control in program.controls(role):
            if not showing(control):
                continue
            counted += 1
            if not control.name.strip():
                unnamed.append((role, control.getIndexInParent()))
    assert counted > 150, counted
    assert not unnamed, f"controls without a name: {unnamed}"


def journey_profile_button_switches_the_keyboard(program):
    """Pressing "Profile 2" makes profile 1 (0-based) the keyboard's active profile and the
    window marks it; then the keyboard alone, with Tab to "Profile 3" and Enter."""
    program.start()
    assert program.active_profile() == 0
    press(program.control("push button", "Profile 2"))
    wait_for("the keyboard on profile 2", lambda: program.active_profile() == 1)
    wait_for("the window marking profile 2", lambda: program.checked_profile() == 1)
    assert program.checked_rate() == program.report_rate(1)

    # Without a mouse: focus "Profile 2", Tab to the next control ("Profile 3") and press Enter.
    program.focus_window()
    second = program.control("push button", "Profile 2")
    second.queryComponent().grabFocus()
    wait_for("the focus on Profile 2", lambda: is_focused(program.control("push button", "Profile 2")))
    program.xdotool("key", "Tab")
    wait_for("Tab moving to Profile 3", lambda: is_focused(program.control("push button", "Profile 3")))
    program.xdotool("key", "Return")
    wait_for("the keyboard on profile 3", lambda: program.active_profile() == 2)
    wait_for("the window marking profile 3", lambda: program.checked_profile() == 2)
    program.xdotool("key", "shift+Tab")
    wait_for("Shift+Tab moving back to Profile 2",
             lambda: is_focused(program.control("push button", "Profile 2")))
    program.xdotool("key", "space")
    wait_for("the keyboard on profile 2 again", lambda: program.active_profile() == 1)


def journey_brindlectl_changes_are_shown(program):
    """A profile switch and a report rate written by brindlectl while the window is open show in
    the window."""
    program.start()
    assert program.checked_profile() == 0
    program.focus_window()
    program.leave_window()
    program.ctl("profile", "2")
    assert program.active_profile() == 2
    # The user comes back to the window: it reads the keyboard's profile again.
    program.focus_window()
    wait_for("the window following the keyboard to profile 3", lambda: program.checked_profile() == 2)
    program.ctl("lighting", "set", "rate", "500", "--profile", "2")
    assert program.report_rate(2) == 1
    press(program.control("push button", "Profile 1"))
    wait_for("the keyboard on profile 1", lambda: program.active_profile() == 0)
    press(program.control("push button", "Profile 3"))
    wait_for("the window showing profile 3's report rate",
             lambda: program.checked_profile() == 2 and program.checked_rate() == 1)


def journey_report_rate_and_lighting_switch(program):
    """The report-rate buttons read as radio buttons and write the keyboard at once; the
    brightness slider moves with the arrow keys and writes at once; the lighting switch reads as
    a check box that follows its state."""
    program.start()
    press(program.control("radio button", "Report rate 500 Hz"))
    wait_for("the keyboard's report rate", lambda: program.report_rate(0) == 1)
    assert program.checked_rate() == 1
    # Brightness from the keyboard: focus on the slider, one step with the arrow key.
    program.focus_window()
    brightness = program.control("slider", "Brightness")
    was = program.dump("lighting")[1]
    brightness.queryComponent().grabFocus()
    wait_for("the focus on Brightness", lambda: is_focused(brightness))
    program.xdotool("key", "Left" if was > 0 else "Right")

    def changed():
        value = program.dump("lighting")[1]
        return (value,) if value != was else None  # a tuple: 0 is a brightness too

    (now,) = wait_for("the keyboard's brightness", changed)
    assert abs(now - was) == 1, (was, now)
    assert brightness.queryValue().currentValue == now

    switch = program.control("check box", "Lighting")
    assert not is_checked(switch)
    press(switch)
    wait_for("the lighting switch checked", lambda: is_checked(program.control("check box", "Lighting")))
    press(program.control("check box", "Lighting"))
    wait_for("the lighting switch unchecked",
             lambda: not is_checked(program.control("check box", "Lighting")))


def journey_tab_walks_the_whole_window(program):
    """Tab visits every focusable control of the window once, in reading order, and comes back."""
    program.start()
    program.focus_window()
    focusable = [c for c in program.controls()
                 if showing(c) and states(c).contains(pyatspi.STATE_FOCUSABLE)
                 and states(c).contains(pyatspi.STATE_SENSITIVE)
                 and c.getRoleName() in ("push button", "check box", "radio button", "slider", "combo box")]
    assert len(focusable) > 140, len(focusable)
    first = program.control("push button", "Profile 1")
    first.queryComponent().grabFocus()
    wait_for("the focus on Profile 1", lambda: is_focused(program.control("push button", "Profile 1")))
    start = focusable.index(next(c for c in focusable if is_focused(c)))
    visited = []
    position = start
    for _ in range(len(focusable) + 5):
        program.xdotool("key", "Tab")

        def focused_now():
            # Most often the next control in reading order has it; otherwise look at every one.
            for offset in range(len(focusable)):
                candidate = (position + 1 + offset) % len(focusable)
                if is_focused(focusable[candidate]):
                    return candidate + 1  # 0 would read as "not yet"
            return None

        position = wait_for("a control with the focus after Tab", focused_now, 5) - 1
        if position == start:
            break
        visited.append(position)
    assert position == start, "Tab never came back to where it started"
    assert len(visited) == len(set(visited)), "Tab visited a control twice in one round"
    assert len(visited) + 1 == len(focusable), (len(visited) + 1, len(focusable))
    # Reading order: down the window, and left to right along a row.
    places = [focusable[i].queryComponent().getPosition(pyatspi.DESKTOP_COORDS) for i in [start] + visited]
    backwards = [(a, b) for a, b in zip(places, places[1:]) if b[1] < a[1] - 8 and b != places[0]]
    assert len(backwards) <= 1, f"Tab went up the window: {backwards[:5]}"


def journey_escape_closes_a_dialog(program):
    """The profile manager opens from its button and Esc closes it."""
    program.start()
    manager = [c for c in program.controls("push button") if showing(c) and c.name.startswith("Current profile")]
    assert manager, "no profile manager button"
    press(manager[0])

    def dialog():
        return [c for c in program.app if c is not None and showing(c) and c.name != "Brindle"
                and c.getRoleName() in ("dialog", "frame", "window")]

    opened = wait_for("the profile manager", dialog)
    buttons = [c for c in program.controls(root=opened[0])
               if showing(c) and c.getRoleName() in ("push button", "check box", "combo box")]
    assert len(buttons) >= 5, [c.name for c in buttons]
    assert all(c.name.strip() for c in buttons), [c.name for c in buttons]
    program.focus_window(opened[0].name)
    program.xdotool("key", "Escape")
    wait_for("the profile manager closed by Esc", lambda: not dialog())
    assert program.main_window() is not None


def journey_language_change_renames_the_controls(program):
    """Français chosen from the menu button's menu, with the keyboard alone: the controls go by
    their French names at once, and they still work under them."""
    program.start()
    program.focus_window()
    # The keyboard's Menu key and the program's menu button go by names of their own.
    assert len([c for c in program.controls("push button", "Menu") if showing(c)]) == 1
    menu_button = program.control("push button", "Program menu")
    menu_button.queryComponent().grabFocus()
    wait_for("the focus on the menu button", lambda: is_focused(menu_button))
    # The menus are popups, which the accessibility bus does not list: each one is seen come up
    # as an X window of its own. The language list's order is the program's business: the
    # journey goes down it until the window speaks French ("Appliquer" is French alone).
    windows = len(program.x_windows_of_program())
    for entry in range(9):
        menu_button.queryComponent().grabFocus()
        wait_for("the focus on the menu button", lambda: is_focused(menu_button))
        program.xdotool("key", "space")
        wait_for("the menu", lambda: len(program.x_windows_of_program()) > windows)
        # Up wraps to the last entry, "Language"; Right opens its list at the first language.
        program.xdotool("key", "Up")
        program.xdotool("key", "Right")
        wait_for("the language list", lambda: len(program.x_windows_of_program()) > windows + 1)
        for _ in range(entry):
            program.xdotool("key", "Down")
        program.xdotool("key", "Return")
        wait_for("the menus closed", lambda: len(program.x_windows_of_program()) == windows)
        try:
            wait_for("the window in French", lambda: program.controls("push button", "Appliquer"), 2)
            break
        except AssertionError:
            continue
    wait_for("the window in French", lambda: program.controls("push button", "Profil 2"))
    names = {c.name for c in program.controls() if showing(c)}
    for french in ("Profil 1", "Éclairage", "Taux d'interrogation 1000 Hz", "Verr. Maj", "Appliquer"):
        assert french in names, french
    for english in ("Profile 1", "Lighting", "Report rate 1000 Hz", "Apply"):
        assert english not in names, english
    press(program.control("push button", "Profil 3"))
    wait_for("the keyboard on profile 3", lambda: program.active_profile() == 2)
    wait_for("Profil 3 checked", lambda: is_checked(program.control("push button", "Profil 3")))
    assert not is_checked(program.control("push button", "Profil 1"))


def open_key_dialog(program, key):
    """Presses `key` in the keyboard picture; the key dialog that opens."""
    press(program.key(key))
    return wait_for("the key dialog", lambda: [c for c in program.app
                                               if c is not None and c.name == "Key Assignment"
                                               and showing(c)])[0]


def close_dialog_with_ok_and_apply(program, dialog):
    """OK in the dialog, then Apply in the window once it is enabled."""
    press(program.control("push button", "OK", dialog))
    wait_for("the dialog closed", lambda: not showing(dialog))
    apply = program.control("push button", "Apply")
    wait_for("Apply enabled", lambda: states(apply).contains(pyatspi.STATE_SENSITIVE))
    press(apply)


def assign_in_dialog(program, key, typed, shown):
    """Presses `key`, types `typed` into the key dialog (which keeps the keyboard while it
    captures) until the field shows `shown`, and presses OK: an edit waiting for Apply."""
    dialog = open_key_dialog(program, key)
    program.focus_dialog(dialog)
    program.xdotool("key", typed)
    field = [c for c in program.controls("text", root=dialog) if showing(c)][0]
    wait_for(f"{shown} in the key field", lambda: field.queryText().getText(0, -1) == shown)
    press(program.control("push button", "OK", dialog))
    wait_for("the key dialog closed", lambda: not showing(dialog))
    apply = program.control("push button", "Apply")
    wait_for("Apply enabled", lambda: states(apply).contains(pyatspi.STATE_SENSITIVE))


def answer_question(program, answer):
    """Presses `answer` ("Yes", "No") in the question the window put up."""
    def question():
        for top in program.app:
            if top is not None and showing(top) and top.name != "Brindle":
                buttons = program.controls("push button", answer, top)
                if buttons:
                    return buttons[0]
        return None

    press(wait_for("the question", question))


def journey_assign_a_key_through_the_dialog(program):
    """A pressed, B typed into the key dialog, OK, Apply: the keyboard's key table holds what
    brindlectl writes for the same assignment, and the window reads A as assigned to B."""
    program.start()
    before = program.dump("keytable", "0")
    assert not states(program.control("push button", "Apply")).contains(pyatspi.STATE_SENSITIVE)
    assign_in_dialog(program, "A", "b", "B")
    apply = program.control("push button", "Apply")
    assert program.dump("keytable", "0") == before, "written before Apply"
    press(apply)
    wait_for("the key table written", lambda: program.dump("keytable", "0") != before)
    written = program.dump("keytable", "0")
    assert sum(a != b for a, b in zip(before, written)) == 1, "more than one byte changed"
    wait_for("A shown as assigned", lambda: is_checked(program.key("A")))
    assert program.key("A").description == "A: Key (B)", program.key("A").description
    program.ctl("assign", "A", "key", "B")
    assert program.dump("keytable", "0") == written, "the window wrote other bytes than brindlectl"


def journey_profile_switch_with_a_pending_edit(program):
    """A profile button pressed while an edit waits for Apply asks first: No drops the edit and
    switches; Yes writes it to the profile it was made on, then switches."""
    program.start()
    table = program.dump("keytable", "0")
    assign_in_dialog(program, "C", "d", "D")
    press(program.control("push button", "Profile 2"))
    answer_question(program, "No")
    wait_for("the keyboard on profile 2", lambda: program.active_profile() == 1)
    wait_for("the window marking profile 2", lambda: program.checked_profile() == 1)
    assert program.dump("keytable", "0") == table, "a dropped edit reached the keyboard"
    assert not states(program.control("push button", "Apply")).contains(pyatspi.STATE_SENSITIVE)

    press(program.control("push button", "Profile 1"))
    wait_for("the keyboard on profile 1", lambda: program.active_profile() == 0)
    wait_for("C shown unassigned", lambda: not is_checked(program.key("C")))
    assign_in_dialog(program, "C", "d", "D")
    press(program.control("push button", "Profile 3"))
    answer_question(program, "Yes")
    wait_for("the keyboard on profile 3", lambda: program.active_profile() == 2)
    written = program.dump("keytable", "0")
    assert sum(a != b for a, b in zip(table, written)) == 1, "the edit was not written to profile 1"
    program.ctl("assign", "C", "key", "D", "--profile", "0")
    assert program.dump("keytable", "0") == written


def journey_record_a_macro(program):
    """B pressed, the macro page, Record, x and y typed, Stop, OK, Apply: the keyboard holds a
    macro of those four key actions, in the bytes brindlectl writes for the same macro, and B
    plays it."""
    program.start()
    macros_before = program.dump("macros")
    dialog = open_key_dialog(program, "B")
    press(program.control("push button", "Macro", dialog))
    record = wait_for("the Record button", lambda: program.control("push button", "Record", dialog))
    press(record)
    wait_for("recording", lambda: program.controls("push button", "Stop", dialog))
    program.focus_dialog(dialog)
    program.xdotool("key", "--delay", "120", "x", "y")
    actions = [c for c in program.controls("table", root=dialog) if showing(c)][0]
    wait_for("four recorded actions", lambda: actions.queryTable().nRows == 4)
    press(program.control("push button", "Stop", dialog))
    wait_for("recording stopped", lambda: program.controls("push button", "Record", dialog))
    close_dialog_with_ok_and_apply(program, dialog)
    wait_for("the macro area written", lambda: program.dump("macros") != macros_before)
    wait_for("B shown as assigned", lambda: is_checked(program.key("B")))

    listed = [line.split() for line in program.ctl("macro", "list").splitlines()[1:]]
    assert len(listed) == 1, listed
    name = " ".join(listed[0][3:])
    exported = program.ctl("macro", "export", name)
    steps = [line.split()[:2] for line in exported.splitlines() if not line.startswith("#")]
    assert steps == [["down", "X"], ["up", "X"], ["down", "Y"], ["up", "Y"]], exported
    # The same macro and assignment written by brindlectl leave every byte as the window wrote it.
    macros = program.dump("macros")
    table = program.dump("keytable", "0")
    program.ctl_with_input(exported, "macro", "set", name, "-")
    program.ctl("assign", "B", "macro", name)
    assert program.dump("macros") == macros, "the window wrote other macro bytes than brindlectl"
    assert program.dump("keytable", "0") == table, "the window assigned B otherwise than brindlectl"


def journey_undo_gives_back_the_keyboard(program):
    """After an Apply, the menu's "Undo last keyboard write" (asked, Yes) gives the keyboard back
    the bytes it held before, and the window shows them."""
    program.start()
    before = program.dump("keytable", "0")
    assign_in_dialog(program, "A", "b", "B")
    press(program.control("push button", "Apply"))
    wait_for("the key table written", lambda: program.dump("keytable", "0") != before)
    wait_for("A shown as assigned", lambda: is_checked(program.key("A")))

    program.focus_window()
    menu_button = program.control("push button", "Program menu")
    menu_button.queryComponent().grabFocus()
    wait_for("the focus on the menu button", lambda: is_focused(menu_button))
    windows = len(program.x_windows_of_program())
    program.xdotool("key", "space")
    wait_for("the menu", lambda: len(program.x_windows_of_program()) > windows)
    # Restore from File, Back Up to File, Undo last keyboard write.
    program.xdotool("key", "--delay", "100", "Down", "Down", "Down", "Return")
    answer_question(program, "Yes")
    wait_for("the keyboard's key table as before the Apply",
             lambda: program.dump("keytable", "0") == before)
    wait_for("A shown unassigned", lambda: not is_checked(program.key("A")))


def mode_names(program):
    """The effect names of the English language file by their codes."""
    names = {}
    section = None
    with open(os.path.join(program.bin, "Lang0409.ini"), encoding="utf-8-sig") as texts:
        for line in texts:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == "[Mode]" and "=" in line:
                code, _, name = line.partition("=")
                names[name] = int(code)
    return names


def journey_choose_a_lighting_effect(program):
    """The effect list opened from the keyboard (Down), the next effect chosen with Down and
    Enter: the keyboard's lighting block runs that effect, in the bytes brindlectl writes."""
    program.start()
    active = program.active_profile()
    # On Linux a combo box goes by its current text: the effect list by the effect it shows.
    names = mode_names(program)

    def effect_list():
        shown = [c for c in program.controls("combo box") if showing(c) and c.name in names]
        return shown[0] if len(shown) == 1 else None

    effects = wait_for("the effect list", effect_list)
    program.focus_window()
    # A combo box takes no focus from the accessibility bus: Tab from the lighting switch along
    # its row (the switch, the colour controls) to the list, which starts the next row.
    switch = program.control("check box", "Lighting")
    top = switch.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)[1]
    row = [c for c in program.controls() if showing(c)
           and states(c).contains(pyatspi.STATE_FOCUSABLE)
           and abs(c.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)[1] - top) <= 8]
    stops = row + [effects]
    switch.queryComponent().grabFocus()
    wait_for("the focus on the lighting switch", lambda: is_focused(switch))
    at = next(n for n, c in enumerate(stops) if is_focused(c))
    while not is_focused(effects):
        assert at < len(row), "Tab went past the effect list"
        program.xdotool("key", "Tab")
        at = wait_for("Tab moving on", lambda: next(
            (n + 1 for n, c in enumerate(stops) if n > at and is_focused(c)), None)) - 1
    before = program.dump("lighting")
    code_before = before[active * 42]
    windows = len(program.x_windows_of_program())
    program.xdotool("key", "Down")
    wait_for("the effect list open", lambda: len(program.x_windows_of_program()) > windows)
    assert program.dump("lighting") == before, "opening the list changed the lighting"
    program.xdotool("key", "--delay", "100", "Down", "Return")
    wait_for("the list closed", lambda: len(program.x_windows_of_program()) == windows)

    def written():
        code = program.dump("lighting")[active * 42]
        return (code,) if code != code_before else None

    (code,) = wait_for("the keyboard running another effect", written)
    wait_for("the effect list showing the keyboard's effect",
             lambda: names.get(effect_list().name) == code)
    lighting = program.dump("lighting")
    program.ctl("lighting", "set", "mode", str(code), "--profile", str(active))
    assert program.dump("lighting") == lighting, "the window wrote other bytes than brindlectl"


def journey_arrow_keys_walk_the_keyboard_picture(program):
    """The arrow keys move the focus across the keyboard picture as it is drawn and change
    nothing; on the chosen report rate they carry the choice to the next rate, which the keyboard
    then runs."""
    program.start()
    table = program.dump("keytable", "0")
    program.focus_window()
    a = program.key("A")
    a.queryComponent().grabFocus()
    wait_for("the focus on A", lambda: is_focused(program.key("A")))
    for arrow, name in (("Right", "S"), ("Up", "W"), ("Left", "Q"), ("Down", "A"), ("Left", "Caps Lock")):
        program.xdotool("key", arrow)
        wait_for(f"{arrow} moving to {name}", lambda name=name: is_focused(program.key(name)))
    assert not [c for c in program.app if c is not None and showing(c) and c.name != "Brindle"], \
        "an arrow key opened a dialog"
    assert program.dump("keytable", "0") == table

    rate = program.checked_rate()
    rates = [c for c in program.controls("radio button") if showing(c) and c.name.startswith("Report rate")]
    rates[rate].queryComponent().grabFocus()
    wait_for("the focus on the chosen rate", lambda: is_focused(rates[rate]))
    arrow, following = ("Left", rate - 1) if rate == 3 else ("Right", rate + 1)
    program.xdotool("key", arrow)
    wait_for("the keyboard on the next report rate",
             lambda: program.report_rate(program.active_profile()) == following)
    wait_for("the window marking it", lambda: program.checked_rate() == following)
def bus_call(program, *words):
    """`gdbus call` on the program's object on the session bus; its output."""
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.brindle.Brindle",
                             "--object-path", "/org/brindle/Brindle"] + list(words),
                            env=program.environment(), capture_output=True, text=True, timeout=30)
    assert result.returncode == 0, f"gdbus call {' '.join(words)}: {result.stderr}"
    return result.stdout.strip()


def bus_active_profile(program):
    return bus_call(program, "--method", "org.freedesktop.DBus.Properties.Get",
                    "org.brindle.Brindle1", "ActiveProfile")


def journey_session_bus_and_brindlectl_through_the_program(program):
    """The program on the session bus: its ActiveProfile follows the keyboard's profile key, a
    call switches the keyboard, and brindlectl writes through the running program, which is the
    keyboard's one writer (the keyboard's socket is moved away meanwhile, so no other process
    could open it); the window follows each at once, without being focused."""
    program.start()
    assert bus_active_profile(program) == "(<1>,)"
    program.ctl_keyboard("profile-key", "1")
    wait_for("the property following the profile key", lambda: bus_active_profile(program) == "(<2>,)")
    wait_for("the window following the profile key", lambda: program.checked_profile() == 1)

    bus_call(program, "--method", "org.brindle.Brindle1.SwitchProfile", "3")
    assert program.active_profile() == 2  # answered once the keyboard has switched
    wait_for("the window on profile 3", lambda: program.checked_profile() == 2)

    moved = program.socket + ".moved"
    os.rename(program.socket, moved)
    try:
        assert program.ctl("profile", "0") == "0\n"
        wait_for("the window following brindlectl", lambda: program.checked_profile() == 0)
        assert bus_active_profile(program) == "(<1>,)"
    finally:
        os.rename(moved, program.socket)
    assert program.active_profile() == 0


JOURNEYS = [
    journey_first_start_shows_the_keyboard,
    journey_profile_button_switches_the_keyboard,
    journey_brindlectl_changes_are_shown,
    journey_report_rate_and_lighting_switch,
    journey_tab_walks_the_whole_window,
    journey_escape_closes_a_dialog,
    journey_language_change_renames_the_controls,
    journey_assign_a_key_through_the_dialog,
    journey_profile_switch_with_a_pending_edit,
    journey_record_a_macro,
    journey_undo_gives_back_the_keyboard,
    journey_choose_a_lighting_effect,
    journey_arrow_keys_walk_the_keyboard_picture,
    journey_session_bus_and_brindlectl_through_the_program,
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of brindle, brindlectl, brindle-kbdsim")
    parser.add_argument("journeys", nargs="*", help="names (or parts of names) of journeys to run")
    options = parser.parse_args()
    bin_dir = os.path.abspath(options.bin)
    chosen = [j for j in JOURNEYS if not options.journeys or any(n in j.__name__ for n in options.journeys)]
    xserver = Xserver()
    passed = failed = 0
    try:
        for journey in chosen:
            began = time.monotonic()
            program = Program(bin_dir, xserver.display)
            try:
                journey(program)
                passed += 1
                print(f"PASS {journey.__name__} ({time.monotonic() - began:.1f} s)", flush=True)
            except Exception:
                failed += 1
                print(f"FAIL {journey.__name__}", flush=True)
                traceback.print_exc()
                if program.window is not None:
                    print("--- program output\n" + program.read_log())
            finally:
                program.stop()
    finally:
        xserver.stop()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
