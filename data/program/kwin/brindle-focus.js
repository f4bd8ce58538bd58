// Loaded into KWin by Brindle while it follows the focused window for per-application profiles:
// reports each newly active window to Brindle over the session bus. Brindle unloads it again.
var service = "io.github.keyweave.Brindle.FocusWatcher";
var path = "/io/github/keyweave/Brindle/FocusWatcher";
var iface = "io.github.keyweave.Brindle.FocusWatcher";

function text(value) {
    if (value === undefined || value === null)
        return "";
    // KWin 5 hands its byte-array properties (resourceClass, resourceName) over as ArrayBuffer.
    if (typeof ArrayBuffer !== "undefined" && value instanceof ArrayBuffer)
        return String.fromCharCode.apply(null, new Uint8Array(value));
    return String(value);
}

// The resource class and name (WM_CLASS on X11, the app id on Wayland), the desktop file name
// and the process id, all as strings (a number could reach the bus as a double or an integer);
// all empty when no window is active.
function report(window) {
    if (!window) {
        callDBus(service, path, iface, "WindowActivated", "", "", "", "");
        return;
    }
    callDBus(service, path, iface, "WindowActivated", text(window.resourceClass),
             text(window.resourceName), text(window.desktopFileName), text(window.pid));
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
