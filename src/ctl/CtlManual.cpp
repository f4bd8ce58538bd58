/*
 * Writes brindlectl's help text, manual page and bash completion from the command table Commands()
 * and the option table GlobalOptions(). Commands are sorted by name for each use. The usage line,
 * the manual's synopsis and the completion take their options from the same helpers, so the three
 * agree. The completion script is data generated from the tables (command names, each command's
 * options, lighting settings and their values, argument rules). Fixed bash functions come after
 * that data and read those variables when completing.
 */
#include "ctl/CtlManual.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "ctl/CtlCommand.h"
#include "ctl/CtlLightingSettings.h"

namespace brindle::ctl {

namespace {

// Sorts a copy and leaves Commands() in its own order. strcmp compares bytes, so "idle-lights"
// comes before "import".
std::vector<CtlCommand> SortedCommands() {
    std::vector<CtlCommand> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](const CtlCommand& a, const CtlCommand& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    return sorted;
}

// The space is left out when usage is empty, so a command that takes no arguments shows its bare
// name.
std::string CommandLine(const CtlCommand& c) {
    return std::string(c.name) + (c.usage[0] ? " " : "") + c.usage;
}

// Joined the same way as CommandLine: "--device hidraw|sim|sim:PATH", but "--demo" alone.
std::string OptionLine(const CtlGlobalOption& o) {
    return std::string(o.name) + (o.value[0] ? " " : "") + o.value;
}

// "[--device hidraw|sim|sim:PATH] [--demo] ..." for the usage line: the options that change what
// a command does (not --help, --man, --bash-completion, which end at once).
std::string OptionsInUsage() {
    std::string text;
    // Each kept option is bracketed and followed by a space, so callers append "COMMAND" straight
    // after.
    for (const CtlGlobalOption& o : GlobalOptions())
        if (std::strcmp(o.name, "--help") != 0 && std::strcmp(o.name, "--man") != 0 &&
            std::strcmp(o.name, "--bash-completion") != 0)
            text += "[" + OptionLine(o) + "] ";
    return text;
}

// Words completed for a command's arguments. `position` 1 is the first word after the command
// name, 0 any; `after` is the word before ("" any; "@setting": a lighting setting; "@value": the
// value of one). `words` are space-separated, or: @keys key names, @files file names, @settings
// the lighting settings, @values the values of the setting before.
struct ArgumentWords {
    const char* command; // "" = every command
    // Counted from the command word, as the script's COMP_CWORD - first; 0 passes the script's
    // position test at any position.
    int position;
    const char* after;
    const char* words;
};

// Copied in this order into _brindlectl_rules, where the first matching rule wins. After `lighting
// set brightness `, prev "brightness" is a setting, so the @setting rule offers 0-5. After
// `brightness 3 `, the word before prev is the setting, so @value offers the settings again. Only
// when neither holds does the "set" rule offer settings after `lighting set `. The --profile rule
// comes first and applies to any command.
constexpr ArgumentWords kArgumentWords[] = {
    {"", 0, "--profile", "0 1 2"},
    {"profile", 1, "", "0 1 2"},
    {"assign", 1, "", "@keys"},
    {"assign", 2, "", "key macro media function disable default"},
    {"assign", 3, "key", "@keys"},
    {"colours", 1, "", "show paint base mode restore"},
    {"colours", 2, "paint", "@keys"},
    {"lighting", 0, "@setting", "@values"},
    {"lighting", 0, "@value", "@settings"},
    {"lighting", 0, "set", "@settings"},
    {"lighting", 1, "", "show set"},
    {"language", 1, "", "set list"},
    {"macro", 1, "", "list export set delete"},
    {"rules", 1, "", "list add remove default on off"},
    {"rules", 2, "default", "0 1 2 keep"},
    {"backup", 1, "", "@files"},
    {"import", 1, "", "@files"},
    {"show", 1, "", "@files"},
    {"validate", 1, "", "@files"},
    {"autostart", 1, "", "on off status"},
    {"idle-lights", 1, "", "on off status"},
};

// The --options a command's usage names, e.g. "--profile --file-only".
std::string CommandOptions(const CtlCommand& c) {
    // Each "--word" is taken in the order the usage names it. For "KEY TARGET [--profile P]" the
    // result is "--profile". A match already present in the gathered text is not added again.
    std::string words;
    const std::string usage = c.usage;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it)
        if (words.find(it->str()) == std::string::npos)
            words += (words.empty() ? "" : " ") + it->str();
    return words;
}

// Single-quoted for bash (the words never hold a quote; one would end the quote safely anyway).
std::string Quoted(const std::string& text) {
    // Each ' becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// clang-format off
constexpr const char* kCompletionFunctions = R"bash(
# Offers the candidates (one a line) that begin with the word being completed, quoted for the shell.
_brindlectl_offer() {
    local word plain=${cur//\\/}
    while IFS= read -r word; do
        [[ -n $word && $word == "$plain"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
    done <<< "$1"
}

_brindlectl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev='' before='' command='' first=0 words='' i
    local rule c p a w program=${COMP_WORDS[0]/#\~/$HOME}
    COMPREPLY=()
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        --device) ((i++)) ;;
        -*) ;;
        *) command=${COMP_WORDS[i]} first=$i; break ;;
        esac
    done
    if [[ -z $command ]]; then
        if [[ $prev == --device ]]; then words='hidraw sim sim:'
        elif [[ $cur == -* ]]; then words=$_brindlectl_options
        else words=$_brindlectl_commands; fi
    elif [[ $cur == -* ]]; then
        words=${_brindlectl_command_options[$command]}
    else
        for rule in "${_brindlectl_rules[@]}"; do
            IFS='|' read -r c p a w <<< "$rule"
            [[ -n $c && $c != "$command" ]] && continue
            [[ $p != 0 && $p != $((COMP_CWORD - first)) ]] && continue
            case $a in
            '') ;;
            @setting) [[ -n ${_brindlectl_values[$prev]+set} ]] || continue ;;
            @value) [[ -n ${_brindlectl_values[$before]+set} ]] || continue ;;
            *) [[ $a == "$prev" ]] || continue ;;
            esac
            words=$w
            break
        done
    fi
    case $words in
    @keys)
        # The names `brindlectl keys` prints, after its fixed columns.
        _brindlectl_offer "$("$program" keys 2>/dev/null | tail -n +2 | cut -c33-)" ;;
    @files)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    @settings) _brindlectl_offer "${_brindlectl_settings// /$'\n'}" ;;
    @values) _brindlectl_offer "${_brindlectl_values[$prev]// /$'\n'}" ;;
    *) _brindlectl_offer "${words// /$'\n'}" ;;
    esac
}
complete -F _brindlectl brindlectl
)bash";
// clang-format on

} // namespace

// Built on the first call and returned by reference. The usage line, --help, the manual and the
// completion all list options in this order.
const std::vector<CtlGlobalOption>& GlobalOptions() {
    static const std::vector<CtlGlobalOption> options = {
        {"--device", "hidraw|sim|sim:PATH",
         "the real keyboard (hidraw, the default) or the virtual keyboard on the socket PATH; "
         "without it BRINDLE_DEVICE decides"},
        {"--demo", "", "run on a private virtual keyboard"},
        {"--trace", "", "print every report in hex on stderr"},
        {"--no-history", "", "write without keeping what the keyboard held for restore"},
        {"--help", "", "print the commands and options and end"},
        {"--man", "", "print the manual page brindlectl(1) in roff and end"},
        {"--bash-completion", "", "print the bash completion script and end"},
    };
    return options;
}

// The left column is padded to 36 characters so the summaries line up. "  backup FILE" (13
// characters) is padded to 36, so its summary starts at character 38. A longer entry is kept whole
// and gets just one space before its summary.
std::string UsageText() {
    std::string text = "usage: brindlectl " + OptionsInUsage() + "COMMAND [ARGS]\n\ncommands:\n";
    for (const CtlCommand& c : SortedCommands()) {
        std::string line = "  " + CommandLine(c);
        if (line.size() < 36)
            line.resize(36, ' ');
        text += line + " " + c.summary + "\n";
    }
    text += "\noptions:\n";
    for (const CtlGlobalOption& o : GlobalOptions()) {
        std::string line = "  " + OptionLine(o);
        if (line.size() < 36)
            line.resize(36, ' ');
        text += line + " " + o.summary + "\n";
    }
    return text;
}

ManPage Manual(const std::string& version) {
    ManPage page;
    page.name = "brindlectl";
    page.source = "Brindle " + version;
    page.manual = "User Commands";
    page.summary = "the keyboard's profiles, keys, macros and lighting from the command line";
    page.synopsis = {"brindlectl " + OptionsInUsage() + "COMMAND [ARGS]", "brindlectl --help"};
    ManSection description{"DESCRIPTION", {}, {}};
    description.paragraphs = {
        "brindlectl does from scripts what the Brindle window does: it reads and writes the "
        "keyboard 0C45:5204 (its three on-board profiles, key assignments, macros, lighting and "
        "report rate), reads and checks profile files, and sets the program's language and "
        "per-application profiles. The options below come before the command name.",
        "Every write starts from what the keyboard holds at that moment and is read back before "
        "it counts; what the keyboard held before is kept in the history, so restore can undo "
        "it."};
    ManSection commands{"COMMANDS", {}, {}};
    // The same sorted order and command text as UsageText, with the summary as each entry's
    // description.
    for (const CtlCommand& c : SortedCommands())
        commands.entries.push_back({CommandLine(c), c.summary});
    ManSection options{"OPTIONS", {}, {}};
    for (const CtlGlobalOption& o : GlobalOptions())
        options.entries.push_back({OptionLine(o), o.summary});
    ManSection status{"EXIT STATUS", {}, {}};
    // The numbers are written from the same exit constants the commands return, so the page cannot
    // state other codes.
    status.entries = {{std::to_string(kExitOk), "success"},
                      {std::to_string(kExitFailed), "the operation failed (the message says why)"},
                      {std::to_string(kExitUsage), "bad command line"}};
    ManSection environment{"ENVIRONMENT", {}, {}};
    environment.entries = {
        {"BRINDLE_DEVICE", "hidraw or sim:PATH, as --device"},
        {"XDG_CONFIG_HOME", "where the language, the per-application profiles and the autostart "
                            "entry are kept (default ~/.config)"},
        {"XDG_DATA_HOME", "where the history of writes is kept (default ~/.local/share)"}};
    ManSection seeAlso{"SEE ALSO", {"brindle(1)"}, {}};
    page.sections = {description, commands, options, status, environment, seeAlso};
    return page;
}

// The variable assignments are written first and kCompletionFunctions is appended last, because
// _brindlectl reads them each time it runs. They are the command and option names, an associative
// array of each command's --options, one of each setting's values, the setting names, and the
// rules as "command|position|after|words", which the script splits on '|'.
std::string BashCompletion() {
    std::string text =
        "# bash completion for brindlectl, written by `brindlectl --bash-completion` "
        "from its command table.\n";
    std::string names, options;
    for (const CtlCommand& c : SortedCommands())
        names += (names.empty() ? "" : " ") + std::string(c.name);
    for (const CtlGlobalOption& o : GlobalOptions())
        options += (options.empty() ? "" : " ") + std::string(o.name);
    text += "_brindlectl_commands=" + Quoted(names) + "\n";
    text += "_brindlectl_options=" + Quoted(options) + "\n";
    text += "declare -A _brindlectl_command_options=(";
    // The script looks a command up here by the command word it found, when the word being
    // completed starts with a dash.
    for (const CtlCommand& c : SortedCommands())
        text += "\n    [" + std::string(c.name) + "]=" + Quoted(CommandOptions(c));
    text += "\n)\n";
    std::string settings;
    text += "declare -A _brindlectl_values=(";
    // Settings typed freely, such as mode and colour, still get a key with an empty value. The
    // script's ${...+set} test sees that key, so "mode" still counts as a setting for the @setting
    // and @value rules, and @values then offers nothing.
    for (const LightingSettingWords& s : kLightingSettings) {
        settings += (settings.empty() ? "" : " ") + std::string(s.name);
        text += "\n    [" + std::string(s.name) + "]=" + Quoted(s.values);
    }
    text += "\n)\n";
    text += "_brindlectl_settings=" + Quoted(settings) + "\n";
    text += "_brindlectl_rules=(";
    // The rules keep kArgumentWords order, which the script walks, stopping at the first match.
    for (const ArgumentWords& r : kArgumentWords)
        text += "\n    " + Quoted(std::string(r.command) + "|" + std::to_string(r.position) + "|" +
                                  r.after + "|" + r.words);
    text += "\n)\n";
    // For @keys the functions run the program's own `keys` command and keep each line from column
    // 33 on.
    return text + kCompletionFunctions;
}

} // namespace brindle::ctl
