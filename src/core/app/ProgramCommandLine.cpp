/*
 * Keeps the windowed program's arguments in one list that both the help text and the manual page
 * read from. Adding an argument to the list therefore shows it in both. The help text pads each
 * name to a fixed column. The manual page builds its description, option, environment and see-also
 * sections and returns them in that order.
 */
#include "core/app/ProgramCommandLine.h"

namespace brindle {

const std::vector<ProgramArgument>& ProgramArguments() {
    // A function-local static is built once on first use, and the language makes that
    // initialisation safe across threads. The list's order is the order of both the help text and
    // the manual's options.
    static const std::vector<ProgramArgument> arguments = {
        {"/Start", "start in the tray without showing the window (as the autostart entry does)"},
        {"/Kill", "end the running copy"},
        {"--demo", "run on a virtual keyboard of its own instead of the real one"},
        {"--help", "show this text and end (also -h)"},
        {"--man", "print the manual page brindle(1) in roff and end"},
    };
    return arguments;
}

std::string ProgramHelpText() {
    std::string text = "usage: brindle [--demo] [/Start] [/Kill]\n\n"
                       "The keyboard's settings program. It runs once per user, in the tray; "
                       "starting it\nagain shows the running copy's window.\n\n";
    for (const ProgramArgument& a : ProgramArguments()) {
        std::string line = std::string("  ") + a.name;
        // Pads "  " plus the name to 12 characters, so "  /Start" gains 4 spaces and every summary
        // starts at column 14. A name longer than 10 characters would be cut off by this resize.
        line.resize(12, ' ');
        text += line + " " + a.summary + "\n";
    }
    // These lines end the help text after the argument list.
    text += "\nBRINDLE_DEVICE=sim:SOCKET chooses a virtual keyboard; brindlectl does every action "
            "from\nscripts.\n";
    return text;
}

ManPage ProgramManual(const std::string& version) {
    ManPage page;
    page.name = "brindle";
    // The version given by the caller goes into the page's source field.
    page.source = "Brindle " + version;
    page.manual = "User Commands";
    page.summary = "set up the keyboard: keys, macros, lighting and its three profiles";
    page.synopsis = {"brindle [--demo] [/Start] [/Kill]"};
    // The section is named here and filled afterwards through its paragraphs field.
    ManSection description{"DESCRIPTION", {}, {}};
    description.paragraphs = {
        "Brindle is the window and tray icon for the USB keyboard 0C45:5204 with on-board memory. "
        "It shows one button per key, re-assigns keys, records macros, sets the lighting and the "
        "report rate, and switches the keyboard's three on-board profiles.",
        "Only one Brindle runs per user: started again, it shows the running copy's window.",
        "The keyboard's hidraw nodes are given to the logged-in user by the udev rule "
        "70-brindle.rules; no administrator rights are needed."};
    ManSection options{"OPTIONS", {}, {}};
    // Each argument becomes one entry, with its name as the term and its summary as the text.
    for (const ProgramArgument& a : ProgramArguments())
        options.entries.push_back({a.name, a.summary});
    ManSection environment{"ENVIRONMENT", {}, {}};
    environment.entries = {
        {"BRINDLE_DEVICE", "hidraw (the default) for the real keyboard, sim:PATH for the virtual "
                           "keyboard listening on the socket PATH"},
        {"XDG_CONFIG_HOME", "where the settings and the autostart entry are kept (default "
                            "~/.config)"},
        {"XDG_RUNTIME_DIR", "the private folder of the instance lock and mailbox"}};
    ManSection seeAlso{"SEE ALSO", {"brindlectl(1)"}, {}};
    // The sections appear on the page in this order.
    page.sections = {description, options, environment, seeAlso};
    return page;
}

} // namespace brindle
