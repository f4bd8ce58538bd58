// Loaded into KWin by Brindle while it follows the focused window for per-application profiles:
// reports each newly active window to Brindle over the session bus. Brindle unloads it again.
var service = "io.github.keyweave.Brindle.FocusWatcher";
var path = "/io/github/keyweave/Brindle/FocusWatcher";
var iface = "io.github.keyweave.Brindle.FocusWatcher";

function text(value) {
    return value === undefined || value === null ? "" : String(value);
}

// The resource class and name (WM_CLASS on X11, the app id on Wayland), the desktop file name
// and the process id; all empty when no window is active.
function report(window) {
    if (!window) {
        callDBus(service, path, iface, "WindowActivated", "", "", "", 0);
        return;
    }
    callDBus(service, path, iface, "WindowActivated", text(window.resourceClass),
             text(window.resourceName), text(window.desktopFileName), window.pid || 0);
}

// Plasma 6 names the signal windowActivated and the property activeWindow; Plasma 5 used
// clientActivated and activeClient.
if (workspace.windowActivated !== undefined) {
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else {
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
