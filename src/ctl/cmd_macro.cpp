// brindlectl macro list|export|set|delete: the keyboard's macros as text files a person can edit,
// keep and share.
//
//   macro list                              position, name, play count, number of actions
//   macro export NAME                       the macro as text on standard output
//   macro set NAME [--play-count N] FILE|-  create the macro or replace its actions, then apply
//   macro delete NAME                       delete it; keys that played it get their default back
//
// The text form is one action a line ("down KEY [WAIT_MS]", "up KEY [WAIT_MS]"); export writes
// the English key names, so a file reads back whatever language the user has. A file with a
// problem is refused with FILE:LINE and nothing is read from or written to the keyboard.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "core/keys/MacroList.h"
#include "core/keys/MacroText.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/Utf.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

constexpr std::uint16_t kEnglishLanguageId = 0x0409;

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// The position of the macro called `name`: the exact name first, then without regard to case.
std::optional<std::size_t> FindMacro(const MacroList& macros, std::u16string_view name) {
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (MacroName(macros[i]) == name)
            return i;
    }
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (SameName(MacroName(macros[i]), name))
            return i;
    }
    return std::nullopt;
}

// The English names, or the built-in labels when the English language file is not there.
TextLookup EnglishNames(CtlLanguage& language) {
    int index = 0;
    while (index < kLanguageCount && kLanguageIds[index] != kEnglishLanguageId)
        ++index;
    if (!std::filesystem::exists(language.Lang().LanguageFileName(index)))
        return {};
    return language.Lang().Lookup(index);
}

// Opens the keyboard and reads its macros and key tables into the session's live context.
std::unique_ptr<CtlDevice> OpenAndRead(CtlContext& context, int& exitCode) {
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    exitCode = kExitFailed;
    if (device == nullptr)
        return nullptr;
    if (!device->Present()) {
        exitCode = ReportAbsent(*device);
        return nullptr;
    }
    const KeyboardResult read = device->Session().Reload();
    if (!Succeeded(read)) {
        exitCode = ReportFailure("reading the keyboard", read);
        return nullptr;
    }
    exitCode = kExitOk;
    return device;
}

// Writes the live context to the keyboard as the window's Apply does.
int WriteBack(KeyboardSession& session, Profiles profiles, const TextLookup& lookUp,
              KeyboardWrite write) {
    session.MarkChanged();
    const WriteOutcome written = session.Apply(profiles, write);
    for (const std::u16string& key : written.messageKeys)
        std::fprintf(CtlErr(), "brindlectl: %s\n", Utf16ToUtf8(lookUp ? lookUp(key) : key).c_str());
    if (!Succeeded(written.keyboard))
        return ReportFailure("writing the keyboard", written.keyboard);
    if (!written.snapshotSaved) {
        std::fprintf(CtlErr(), "brindlectl: saving the snapshot failed\n");
        return kExitFailed;
    }
    return kExitOk;
}

int List(CtlContext& context) {
    int code = kExitOk;
    std::unique_ptr<CtlDevice> device = OpenAndRead(context, code);
    if (!device)
        return code;
    ConfigContext& live = device->Session().Contexts().live;
    std::lock_guard<std::mutex> guard(live.lock);
    std::fprintf(CtlOut(), "%-9s%-11s%-9s%s\n", "position", "play count", "actions", "name");
    for (std::size_t i = 0; i < live.macros.size(); ++i) {
        const MacroRecord& m = live.macros[i];
        std::fprintf(CtlOut(), "%-9zu%-11u%-9zu%s\n", i, static_cast<unsigned>(m.playCount),
                     MacroActionCount(m), Utf16ToUtf8(MacroName(m)).c_str());
    }
    return kExitOk;
}

int Export(CtlContext& context, const std::string& name) {
    CtlLanguage language;
    const TextLookup english = EnglishNames(language);
    int code = kExitOk;
    std::unique_ptr<CtlDevice> device = OpenAndRead(context, code);
    if (!device)
        return code;
    ConfigContext& live = device->Session().Contexts().live;
    std::lock_guard<std::mutex> guard(live.lock);
    const std::optional<std::size_t> at = FindMacro(live.macros, Utf8ToUtf16(name));
    if (!at) {
        std::fprintf(CtlErr(), "brindlectl: the keyboard has no macro named '%s'\n", name.c_str());
        return kExitFailed;
    }
    const std::string text = PrintMacroText(live.macros[*at], english);
    std::fwrite(text.data(), 1, text.size(), CtlOut());
    return kExitOk;
}

// Reads the macro text from `file` ("-": standard input) under the same rules as profile files:
// only a regular file is opened (a folder, device or FIFO is refused without reading or waiting),
// and neither a file nor standard input may go beyond the longest text a macro can have.
bool ReadMacroText(const std::string& file, std::string& text, std::string& problem) {
    if (file == "-")
        return ReadCtlInput(text, kMaxMacroTextSize, &problem);
    return ReadWholeFile(CtlPath(file), text, kMaxMacroTextSize, &problem);
}

int Set(CtlContext& context, const std::string& name, std::optional<int> playCount,
        const std::string& file) {
    const std::u16string wideName = Utf8ToUtf16(name);
    if (wideName.empty())
        return UsageError(context, "the macro needs a name");
    if (wideName.size() > kMaxMacroNameLength) {
        std::fprintf(CtlErr(),
                     "brindlectl: the name has %zu characters; a macro name has at most %zu\n",
                     wideName.size(), kMaxMacroNameLength);
        return kExitFailed;
    }
    std::string text;
    std::string problem;
    if (!ReadMacroText(file, text, problem)) {
        std::fprintf(CtlErr(), "brindlectl: cannot read %s: %s\n",
                     file == "-" ? "<stdin>" : file.c_str(), problem.c_str());
        return kExitFailed;
    }

    // The file is read before the keyboard is touched: a bad file changes nothing.
    CtlLanguage language;
    const TextLookup names[] = {language.CurrentLookup(), EnglishNames(language)};
    const MacroTextParse parsed = ParseMacroText(text, names);
    const std::string shown = file == "-" ? std::string("<stdin>") : file;
    if (!parsed.Ok()) {
        std::fprintf(CtlErr(), "%s:%zu: %s\n", shown.c_str(), parsed.error->line,
                     parsed.error->text.c_str());
        return kExitFailed;
    }
    for (const MacroTextNote& warning : parsed.warnings)
        std::fprintf(CtlErr(), "%s:%zu: warning: %s\n", shown.c_str(), warning.line,
                     warning.text.c_str());

    int code = kExitOk;
    std::unique_ptr<CtlDevice> device = OpenAndRead(context, code);
    if (!device)
        return code;
    KeyboardSession& session = device->Session();
    {
        ConfigContext& live = session.Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        std::optional<std::size_t> at = FindMacro(live.macros, wideName);
        if (!at) {
            std::optional<MacroRecord> record = NewMacroRecord(wideName, live.macros);
            if (!record) {
                std::fprintf(CtlErr(), "brindlectl: the keyboard already holds %zu macros\n",
                             kMaxMacros);
                return kExitFailed;
            }
            record->newFlag = 0; // applied right away, not an open dialog's new macro
            live.macros.push_back(*record);
            at = live.macros.size() - 1;
        }
        MacroRecord& macro = live.macros[*at];
        std::fill(std::begin(macro.actions), std::end(macro.actions), MacroAction{});
        std::copy(parsed.actions.begin(), parsed.actions.end(), macro.actions);
        macro.actionCount = static_cast<std::uint16_t>(parsed.actions.size());
        if (playCount)
            macro.playCount = static_cast<std::uint8_t>(*playCount);
    }
    // Positions of the other macros stay as they were: the active profile's table is enough.
    return WriteBack(session, Profiles::Active, names[0], KeyboardWrite::MacroSet);
}

int Delete(CtlContext& context, const std::string& name) {
    CtlLanguage language;
    const TextLookup lookUp = language.CurrentLookup();
    int code = kExitOk;
    std::unique_ptr<CtlDevice> device = OpenAndRead(context, code);
    if (!device)
        return code;
    KeyboardSession& session = device->Session();
    {
        ConfigContext& live = session.Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        const std::optional<std::size_t> at = FindMacro(live.macros, Utf8ToUtf16(name));
        if (!at) {
            std::fprintf(CtlErr(), "brindlectl: the keyboard has no macro named '%s'\n",
                         name.c_str());
            return kExitFailed;
        }
        MacroList edited = live.macros;
        edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(*at));
        std::span<KeyEntry> entries(&live.image->pages[0].entries[0],
                                    kKeyPageCount * kKeyPageEntries);
        (void)CommitMacroList(std::move(edited), entries, live.macros);
    }
    // The keyboard numbers macros by position: every profile's table moves with the list.
    return WriteBack(session, Profiles::All, lookUp, KeyboardWrite::MacroDelete);
}

int RunMacro(CtlContext& context, const CtlArgs& args) {
    if (args.empty())
        return UsageError(context, "list, export, set or delete is needed");
    const std::string& verb = args[0];
    std::vector<std::string> words;
    std::optional<int> playCount;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (verb == "set" && (a == "--play-count" || a.rfind("--play-count=", 0) == 0)) {
            std::string value;
            if (a == "--play-count") {
                if (i + 1 >= args.size())
                    return UsageError(context, "--play-count needs a number from 1 to 255");
                value = args[++i];
            } else {
                value = a.substr(13);
            }
            int n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
                n > 255)
                return UsageError(context, "play count must be 1 to 255, not '" + value + "'");
            playCount = n;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return UsageError(context, "unknown option '" + a + "'");
        } else {
            words.push_back(a);
        }
    }
    if (verb == "list") {
        if (!words.empty())
            return UsageError(context, "unexpected argument '" + words[0] + "'");
        return List(context);
    }
    if (verb == "export" || verb == "delete") {
        if (words.size() != 1)
            return UsageError(context, verb + " needs one macro name");
        return verb == "export" ? Export(context, words[0]) : Delete(context, words[0]);
    }
    if (verb == "set") {
        if (words.size() != 2)
            return UsageError(context, "set needs a macro name and a file (or - for stdin)");
        return Set(context, words[0], playCount, words[1]);
    }
    return UsageError(context, "unknown macro command '" + verb + "'");
}

} // namespace

BRINDLECTL_COMMAND("macro", "list | export NAME | set NAME [--play-count N] FILE|- | delete NAME",
                   "the keyboard's macros as text: list, print, create or replace, delete",
                   &RunMacro);

} // namespace brindle::ctl
