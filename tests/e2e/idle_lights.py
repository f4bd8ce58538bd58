#!/usr/bin/env python3
"""Lights off while the desktop is locked or idle, from outside.

Runs the built program on a virtual keyboard of its own, inside a private D-Bus session bus that
carries a stand-in org.freedesktop.ScreenSaver, with a second private bus as the system bus that
carries a stand-in logind (Manager and one Session object). The stand-ins send what a desktop
sends; the keyboard's memory (`brindle-kbdsim ctl dump`) must go dark, and come back byte for byte.

    tests/e2e/idle_lights.py --bin build/bin

A missing tool is a failure: tools/install-deps.sh installs every one of them.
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

DEBIAN_PYTHON = "/usr/bin/python3"
DEADLINE = 20.0  # seconds for the program to follow the desktop on a loaded 2-core machine
SESSION_ID = "31"
SESSION_PATH = "/org/freedesktop/login1/session/_" + SESSION_ID
BRIGHTNESS = 1  # the byte of each 42-byte lighting block


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def ensure_environment():
    """Re-runs this script with Debian's python (python3-dbus is built for it) inside a private
    D-Bus session bus; fails when a tool is missing."""
    for tool in ("dbus-run-session", "dbus-daemon"):
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed (tools/install-deps.sh installs it)")
    try:
        import dbus  # noqa: F401
        from gi.repository import GLib  # noqa: F401
    except ImportError:
        if sys.executable != DEBIAN_PYTHON and os.path.exists(DEBIAN_PYTHON):
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
        fail("python3-dbus or python3-gi is not installed (tools/install-deps.sh installs them)")
    if os.environ.get("BRINDLE_IDLE_BUS") != "1":
        env = dict(os.environ, BRINDLE_IDLE_BUS="1")
        result = subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env,
                                stderr=subprocess.PIPE)
        for line in result.stderr.decode(errors="replace").splitlines():
            if not line.startswith("dbus-daemon["):
                print(line, file=sys.stderr)
        sys.exit(result.returncode)


# ---- the stand-ins: a process of their own, told what to send on standard input -----------------

def run_stand_ins():
    """Owns org.freedesktop.ScreenSaver on the session bus and org.freedesktop.login1 on the bus
    in DBUS_SYSTEM_BUS_ADDRESS. Commands, one a line, each answered "ok":
    saver 1|0 (ActiveChanged), lock, unlock (the Session's signals), hint 1|0 (LockedHint set and
    PropertiesChanged sent), asked (answered "ok N": how often a program asked the screen saver
    whether it runs and logind whether the session is locked; it listens once it has asked)."""
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    session_bus = dbus.SessionBus()
    system_bus = dbus.bus.BusConnection(os.environ["DBUS_SYSTEM_BUS_ADDRESS"])

    class ScreenSaver(dbus.service.Object):
        def __init__(self):
            super().__init__(session_bus, "/org/freedesktop/ScreenSaver")
            self.active = False

        @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
        def GetActive(self):
            asked["count"] += 1
            return self.active

        @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
        def ActiveChanged(self, active):
            pass

    class Session(dbus.service.Object):
        def __init__(self):
            super().__init__(system_bus, SESSION_PATH)
            self.locked = False

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                             out_signature="v")
        def Get(self, interface, name):
            if interface == "org.freedesktop.login1.Session" and name == "LockedHint":
                asked["count"] += 1
                return dbus.Boolean(self.locked)
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")

        @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s",
                             out_signature="a{sv}")
        def GetAll(self, interface):
            return {"LockedHint": dbus.Boolean(self.locked)}

        @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
        def PropertiesChanged(self, interface, changed, invalidated):
            pass

        @dbus.service.signal("org.freedesktop.login1.Session")
        def Lock(self):
            pass

        @dbus.service.signal("org.freedesktop.login1.Session")
        def Unlock(self):
            pass

    class Manager(dbus.service.Object):
        def __init__(self):
            super().__init__(system_bus, "/org/freedesktop/login1")

        @dbus.service.method("org.freedesktop.login1.Manager", in_signature="s", out_signature="o")
        def GetSession(self, session_id):
            if session_id != SESSION_ID:
                raise dbus.exceptions.DBusException(
                    "no such session", name="org.freedesktop.login1.NoSuchSession")
            return dbus.ObjectPath(SESSION_PATH)

        @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
        def GetSessionByPID(self, pid):
            return dbus.ObjectPath(SESSION_PATH)

    asked = {"count": 0}
    saver = ScreenSaver()
    session = Session()
    manager = Manager()  # noqa: F841 (kept alive on the bus)
    names = [dbus.service.BusName("org.freedesktop.ScreenSaver", session_bus),
             dbus.service.BusName("org.freedesktop.login1", system_bus)]  # noqa: F841
    loop = GLib.MainLoop()

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["saver"]:
            saver.active = words[1] == "1"
            saver.ActiveChanged(dbus.Boolean(saver.active))
        elif words == ["lock"]:
            session.Lock()
        elif words == ["unlock"]:
            session.Unlock()
        elif words[:1] == ["hint"]:
            session.locked = words[1] == "1"
            session.PropertiesChanged("org.freedesktop.login1.Session",
                                      {"LockedHint": dbus.Boolean(session.locked)},
                                      dbus.Array([], signature="s"))
        if words == ["asked"]:
            print(f"ok {asked['count']}", flush=True)
        else:
            print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    print("ready", flush=True)
    loop.run()


# ---- the test ----------------------------------------------------------------------------------

def wait_for(what, probe, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def stop_process(process, timeout=10):
    if process is not None and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Desktop:
    """A folder of its own with the virtual keyboard, the system bus, the stand-ins and the
    program; everything goes with it."""

    def __init__(self, bin_dir):
        self.bin = bin_dir
        self.folder = tempfile.mkdtemp(prefix="brindle-idle-")
        self.processes = []
        self.program = None
        self.socket = os.path.join(self.folder, "k.sock")
        self.keyboard = self.spawn([self.tool("brindle-kbdsim"), "serve", "--socket", self.socket,
                                    "--state", os.path.join(self.folder, "state.bin")],
                                   stdout=subprocess.DEVNULL)
        wait_for("the virtual keyboard", lambda: os.path.exists(self.socket), 10)
        system_bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                 "--address=unix:path=" + os.path.join(self.folder, "system")],
                                stdout=subprocess.PIPE, text=True)
        self.system_address = system_bus.stdout.readline().strip()
        if not self.system_address:
            raise AssertionError("the private system bus did not start")
        self.stand_ins = self.spawn([sys.executable, os.path.abspath(__file__), "--stand-ins"],
                                    env=dict(os.environ,
                                             DBUS_SYSTEM_BUS_ADDRESS=self.system_address),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.stand_ins.stdout.readline().strip() != "ready":
            raise AssertionError("the stand-in screen saver and logind did not start")

    def spawn(self, words, **options):
        process = subprocess.Popen(words, **options)
        self.processes.append(process)
        return process

    def tool(self, name):
        return os.path.join(self.bin, name)

    def environment(self, session_id=SESSION_ID):
        home = self.folder
        env = dict(
            os.environ,
            HOME=home,
            XDG_RUNTIME_DIR=home,
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_DATA_HOME=os.path.join(home, "data"),
            QT_QPA_PLATFORM="offscreen",
            BRINDLE_DEVICE="sim:" + self.socket,
            DBUS_SYSTEM_BUS_ADDRESS=self.system_address,
            LANG="C",
        )
        # In a sanitizer build QtDBus now and then leaves a few hundred bytes of its own at exit
        # (no frame of ours in the stack): leaks are the unit tests' business, every other
        # finding still ends the program with another exit code than 0.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                     "detect_leaks=0"]))
        env.pop("XDG_SESSION_ID", None)
        if session_id:
            env["XDG_SESSION_ID"] = session_id
        return env

    def send(self, command):
        """Has the stand-ins send a signal; returns once it is on the bus."""
        self.stand_ins.stdin.write(command + "\n")
        self.stand_ins.stdin.flush()
        answer = self.stand_ins.stdout.readline().split()
        if answer[:1] != ["ok"]:
            raise AssertionError(f"the stand-ins did not take '{command}'")
        return answer[1:]

    def asked(self):
        return int(self.send("asked")[0])

    def ctl(self, *args):
        result = subprocess.run([self.tool("brindlectl"), "--device", "sim:" + self.socket]
                                + list(args), env=self.environment(), capture_output=True,
                                text=True, timeout=30)
        assert result.returncode == 0, f"brindlectl {' '.join(args)}: {result.stderr}"
        return result.stdout

    def dump(self, what, *args):
        result = subprocess.run([self.tool("brindle-kbdsim"), "ctl", "--socket", self.socket,
                                 "dump", what] + list(args), capture_output=True, text=True,
                                timeout=30)
        assert result.returncode == 0, result.stderr
        data = bytearray()
        for line in result.stdout.splitlines():
            _, _, hexes = line.partition(":")
            data.extend(int(h, 16) for h in hexes.split())
        return bytes(data)

    def keys_and_macros(self):
        return [self.dump("keytable", str(p)) for p in range(3)] + [self.dump("macros")]

    def start(self, session_id=SESSION_ID):
        """Starts the program and returns once it listens to both stand-ins: it asks each for
        the state it is in after it has subscribed to its signals."""
        before = self.asked()
        self.log = open(os.path.join(self.folder, "brindle.log"), "a")
        self.program = self.spawn([self.tool("brindle"), "/Start"],
                                  env=self.environment(session_id), stdout=self.log,
                                  stderr=subprocess.STDOUT)

        def listening():
            assert self.program.poll() is None, "the program ended: " + self.read_log()
            return self.asked() >= before + 2

        wait_for("the program to listen to the screen saver and logind", listening)

    def end_program(self, sig=signal.SIGTERM):
        """Ends the program; SIGTERM ends it as /Kill does, with exit code 0 (a sanitizer's
        finding at exit would make it another)."""
        self.program.send_signal(sig)
        code = self.program.wait(30)
        self.log.close()
        if sig == signal.SIGTERM:
            assert code == 0, f"the program ended with {code}: " + self.read_log()

    def read_log(self):
        with open(os.path.join(self.folder, "brindle.log")) as log:
            return log.read()

    def stop(self):
        if self.stand_ins.poll() is None:
            self.stand_ins.stdin.close()
        for process in reversed(self.processes):
            stop_process(process)
        shutil.rmtree(self.folder, ignore_errors=True)


def brightness(lighting):
    return [lighting[p * 42 + BRIGHTNESS] for p in range(3)]


def dark_except_brightness(lit, now):
    """The lighting `now` is `lit` with only the three brightness bytes at 0."""
    expected = bytearray(lit)
    for p in range(3):
        expected[p * 42 + BRIGHTNESS] = 0
    return now == bytes(expected)


def lighting_of_three_profiles(desktop):
    """Each profile lit differently, so a byte put back into the wrong place shows."""
    desktop.ctl("lighting", "set", "brightness", "3", "colour", "12AB34", "--profile", "0")
    desktop.ctl("lighting", "set", "brightness", "5", "speed", "1", "--profile", "1")
    desktop.ctl("lighting", "set", "brightness", "1", "colour", "FF00C0", "--profile", "2")
    lit = desktop.dump("lighting")
    assert brightness(lit) == [3, 5, 1], brightness(lit)
    return lit


def goes_dark_and_back(desktop, lit, darken, lighten, what):
    desktop.send(darken)
    wait_for(f"the keyboard to go dark after {what}",
             lambda: dark_except_brightness(lit, desktop.dump("lighting")))
    desktop.send(lighten)
    wait_for(f"the lighting to come back byte for byte after {what}",
             lambda: desktop.dump("lighting") == lit)


def journey_lock_and_screen_saver(desktop):
    lit = lighting_of_three_profiles(desktop)
    keys = desktop.keys_and_macros()
    assert desktop.ctl("idle-lights", "on").strip() == "on"
    desktop.start()

    goes_dark_and_back(desktop, lit, "saver 1", "saver 0", "ActiveChanged")
    goes_dark_and_back(desktop, lit, "lock", "unlock", "logind's Lock and Unlock")
    goes_dark_and_back(desktop, lit, "hint 1", "hint 0", "logind's LockedHint")
    assert desktop.keys_and_macros() == keys, "the key tables or the macros were written"

    # Ended while dark (a logout ends it so): the next start brings it back.
    desktop.send("saver 1")
    wait_for("the keyboard to go dark", lambda: dark_except_brightness(lit, desktop.dump("lighting")))
    desktop.end_program()
    desktop.send("saver 0")  # nobody listens now
    assert dark_except_brightness(lit, desktop.dump("lighting"))
    desktop.start(session_id=None)  # this time the session is found by the program's pid
    wait_for("the lighting to come back after a restart", lambda: desktop.dump("lighting") == lit)
    # ... and that start follows the desktop as the first did.
    goes_dark_and_back(desktop, lit, "lock", "unlock", "a restart")

    # Switched off (read again at each change): the desktop locks and the keyboard stays lit.
    # Nothing shows that the program has heard the lock, so it is given a while to go wrong.
    assert desktop.ctl("idle-lights", "off").strip() == "off"
    desktop.send("hint 1")
    desktop.send("saver 1")
    time.sleep(2)
    assert desktop.dump("lighting") == lit, "the lighting went dark with the setting off"
    desktop.end_program()


JOURNEYS = [journey_lock_and_screen_saver]


def main():
    if "--stand-ins" in sys.argv:
        run_stand_ins()
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("journeys", nargs="*")
    options = parser.parse_args()
    ensure_environment()
    failed = 0
    for journey in JOURNEYS:
        if options.journeys and journey.__name__ not in options.journeys:
            continue
        desktop = Desktop(os.path.abspath(options.bin))
        try:
            journey(desktop)
            print(f"PASS {journey.__name__}")
        except Exception:
            failed += 1
            print(f"FAIL {journey.__name__}")
            traceback.print_exc()
            if desktop.program is not None:
                print(desktop.read_log())
        finally:
            desktop.stop()
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
