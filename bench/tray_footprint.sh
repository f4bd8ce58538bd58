#!/bin/sh
# Brindle's footprint in the tray beside the smallest Qt tray program (bench/tray_bare: an
# application, a hidden window, a tray icon), both measured in the same run:
#
#   - start to tray-ready, offscreen: from starting the process to its "tray-ready" line on
#     standard error (written with BRINDLE_TRAY_READY set, once the tray step has run and the
#     window is hidden);
#   - resident memory hidden in the tray, offscreen, one second after tray-ready (Brindle has a
#     virtual keyboard attached and has read it by then);
#   - resident memory hidden and shown under Xvfb (X11): the window shown by a second start of
#     the program (Brindle) or the command "show" (the bare program), measured 1.5 s later; then
#     hidden again where the program can be told to (the bare program), for reference.
#
#   bench/tray_footprint.sh [BUILD_FOLDER] [RUNS]      (default build, 5 runs; medians)
#
# Builds what it needs (brindle, brindle-kbdsim, bare_tray) in BUILD_FOLDER first. Goals:
# start <= 2 x, hidden memory <= 1.5 x, shown memory <= 2.5 x.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
cmake --build "$BUILD" --target brindle brindle-kbdsim HidServ bare_tray program_data default_skin \
    program_icons >/dev/null
exec python3 - "$BUILD" "$RUNS" <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

build, runs = sys.argv[1], int(sys.argv[2])
bin_dir = build + "/bin"
bare = build + "/bench/bare_tray"
root = tempfile.mkdtemp(prefix="brindle-footprint-")
for name in ("config", "data", "run", "home/Documents"):
    os.makedirs(os.path.join(root, name), exist_ok=True)
os.chmod(os.path.join(root, "run"), 0o700)
base_env = dict(os.environ, XDG_CONFIG_HOME=root + "/config", XDG_DATA_HOME=root + "/data",
                XDG_RUNTIME_DIR=root + "/run", HOME=root + "/home", BRINDLE_TRAY_READY="1")
base_env.pop("DISPLAY", None)
sock = root + "/run/kbd.sock"
keyboard = subprocess.Popen([bin_dir + "/brindle-kbdsim", "serve", "--socket", sock,
                             "--state", root + "/kbd.state"], env=base_env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
while not os.path.exists(sock):
    time.sleep(0.005)
base_env["BRINDLE_DEVICE"] = "sim:" + sock


def jpeg_size(path):
    """Width and height from a JPEG's start-of-frame marker."""
    with open(path, "rb") as f:
        data = f.read()
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        length = (data[i + 2] << 8) | data[i + 3]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return ((data[i + 7] << 8) | data[i + 8], (data[i + 5] << 8) | data[i + 6])
        i += 2 + length
    return (640, 480)


window_size = "%dx%d" % jpeg_size(bin_dir + "/Skins/main_normal.jpg")


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def wait_line(process, text, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line:
            sys.exit("%s ended before '%s' (code %s)" % (process.args[0], text, process.wait()))
        if line.decode(errors="replace").strip() == text:
            return
    sys.exit("no '%s' from %s" % (text, process.args[0]))


class Brindle:
    name = "brindle"

    def __init__(self, env):
        self.env = env
        self.start = time.perf_counter()
        self.p = subprocess.Popen([bin_dir + "/brindle", "/Start"], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        wait_line(self.p, "tray-ready")
        self.ready_ms = (time.perf_counter() - self.start) * 1000.0

    def show(self):
        # A second start wakes the running instance, which shows its window.
        subprocess.run([bin_dir + "/brindle"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def hide(self):
        return False  # nothing outside the window hides it again

    def stop(self):
        subprocess.run([bin_dir + "/brindle", "/Kill"], env=self.env, check=True)
        self.p.wait(timeout=10)


class Bare:
    name = "bare"

    def __init__(self, env):
        self.start = time.perf_counter()
        self.p = subprocess.Popen([bare, window_size], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_line(self.p, "tray-ready")
        self.ready_ms = (time.perf_counter() - self.start) * 1000.0

    def command(self, text):
        self.p.stdin.write((text + "\n").encode())
        self.p.stdin.flush()
        wait_line(self.p, "done")

    def show(self):
        self.command("show")

    def hide(self):
        self.command("hide")
        return True

    def stop(self):
        self.command("quit")
        self.p.wait(timeout=10)


def measure(kind, env, shown):
    program = kind(env)
    try:
        time.sleep(1.0)
        figures = {"ready": program.ready_ms, "hidden": rss_mb(program.p.pid)}
        if shown:
            program.show()
            time.sleep(1.5)
            figures["shown"] = rss_mb(program.p.pid)
            if program.hide():
                time.sleep(1.0)
                figures["hidden again"] = rss_mb(program.p.pid)
        return figures
    finally:
        program.stop()


def series(env, shown):
    results = {Brindle: [], Bare: []}
    for _ in range(runs):
        for kind in (Bare, Brindle):  # interleaved, so both see the same machine load
            results[kind].append(measure(kind, env, shown))
    return {kind: {key: statistics.median(r[key] for r in rows if key in r)
                   for key in rows[0]} for kind, rows in results.items()}


xvfb = None
try:
    offscreen = series(dict(base_env, QT_QPA_PLATFORM="offscreen"), shown=False)
    x11 = None
    if shutil.which("Xvfb"):
        display = ":%d" % (90 + os.getpid() % 400)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1600x1000x24", "-nolisten",
                                 "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        x11 = series(dict(base_env, QT_QPA_PLATFORM="xcb", DISPLAY=display), shown=True)
finally:
    if xvfb:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait()
    keyboard.terminate()
    keyboard.wait()
    shutil.rmtree(root, ignore_errors=True)

print("runs: %d (medians), window %s, load average %.2f" % (runs, window_size, os.getloadavg()[0]))
print("%-34s %10s %10s %8s %6s" % ("", "brindle", "bare Qt", "ratio", "goal"))


def row(label, table, key, unit, goal):
    a, b = table[Brindle][key], table[Bare][key]
    ratio = a / b
    verdict = "ok" if ratio <= goal else "MISSED"
    print("%-34s %7.1f %-2s %7.1f %-2s %7.2fx %5.1fx %s" % (label, a, unit, b, unit, ratio, goal,
                                                            verdict))


row("start to tray-ready (offscreen)", offscreen, "ready", "ms", 2.0)
row("resident hidden (offscreen)", offscreen, "hidden", "MB", 1.5)
if x11:
    row("resident hidden (X11)", x11, "hidden", "MB", 1.5)
    row("resident shown (X11)", x11, "shown", "MB", 2.5)
    print("%-34s %10s %7.1f MB" % ("bare hidden again (X11)", "-", x11[Bare]["hidden again"]))
else:
    print("Xvfb not found: shown memory not measured")
PY
