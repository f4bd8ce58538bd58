// brindlectl show FILE: a profile file in words: its header, every key that does something other
// than its default in profiles 0-2, the texts of launch-program and text-block keys, and every
// macro with its actions.
#include <cstdio>
#include <string>

#include "core/config/ProfileFile.h"
#include "core/keys/KeyEntry.h"
#include "core/keys/KeyTables.h"
#include "core/platform/Utf.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlLanguage.h"

namespace brindle::ctl {

namespace {

// Works on the UTF-8 bytes. A double quote or backslash gets a backslash in front, and a newline
// becomes the two characters \n. Any other byte, including other control characters and multibyte
// sequences, is copied unchanged. For example, a"b\c becomes "a\"b\\c".
std::string Quoted(const std::u16string& text) {
    std::string out = "\"";
    for (const char c : Utf16ToUtf8(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Entries 0-255 are named as keys through KeyIndexToCode. 256-264 are G1-G9 of bank A and 265-273
// are G1-G9 of bank B. Anything higher is shown by its number, so entry 266 reads "G2 (bank B)".
std::string EntryName(std::size_t entry, const TextLookup& lookUp) {
    if (entry < 256)
        return Utf16ToUtf8(KeyNameByCode(KeyIndexToCode(static_cast<KeyIndex>(entry)), lookUp));
    if (entry < 265)
        return "G" + std::to_string(entry - 256 + 1) + " (bank A)";
    if (entry < 274)
        return "G" + std::to_string(entry - 265 + 1) + " (bank B)";
    return "entry " + std::to_string(entry);
}

// Describes one entry of one profile page. The string slot is fetched for every entry, but only
// the launch-program and text-block cases use it.
std::string Assignment(const ConfigContext& c, std::size_t page, std::size_t entry,
                       const TextLookup& lookUp) {
    const KeyEntry& e = c.image->pages[page].entries[entry];
    const std::u16string& text = c.texts.Text(KeyStringTable::SlotOf(page, entry));
    switch (e.type) {
    case kKeyDisabled:
        return "disabled";
    case kKeySingleKey:
        return "key " + Utf16ToUtf8(KeyNameByCode(static_cast<KeyCode>(e.payload), lookUp));
    case kKeyLaunchProgram:
        return "launch program " + Quoted(text);
    case kKeyPlayMacro:
        // A play-macro entry holds the macro id in its payload. It is matched against the ids of
        // the file's macros, and the first match is named.
        for (const MacroRecord& m : c.macros)
            if (m.id == static_cast<std::uint16_t>(e.payload))
                return "macro " + Quoted(MacroName(m));
        // No macro in the file has that id, so the id is printed from the payload's low 16 bits.
        return "macro id " + std::to_string(e.payload & 0xFFFF) + " (not in the file)";
    case kKeyStopMacro:
        return "stop macro";
    case kKeyTextBlock:
        return "text block " + Quoted(text);
    case kKeyMediaKey:
        // The payload indexes kMediaKeyCodes; a value past its end is printed as a raw number.
        if (e.payload < kMediaKeyCodes.size())
            return "media " + Utf16ToUtf8(KeyNameByCode(kMediaKeyCodes[e.payload], lookUp));
        return "media " + std::to_string(e.payload) + " (unknown)";
    case kKeyFunction: {
        // Only the low byte counts. It is given a looked-up label only when kKeyFunctionTextKeys
        // has an entry for it.
        const std::uint32_t n = e.payload & 0xFF;
        if (n < kKeyFunctionTextKeys.size())
            return "function " + std::to_string(n) + " " + Quoted(lookUp(kKeyFunctionTextKeys[n]));
        return "function " + std::to_string(n);
    }
    default:
        // Types not handled above are shown as raw numbers, so an unexpected entry still appears.
        return "type " + std::to_string(e.type) + " payload " + std::to_string(e.payload);
    }
}

int RunShow(CtlContext& context, const CtlArgs& args) {
    if (args.size() != 1)
        return UsageError(context, args.empty() ? "no file given" : "too many arguments");
    // The header rules are checked before loading, so a file that breaks them is refused with the
    // check's reason and is never loaded.
    const ProfileCheck check = CheckProfileFile(args[0]);
    if (check.result != ProfileFileResult::Valid) {
        std::fprintf(CtlErr(), "brindlectl: %s: %s\n", args[0].c_str(), check.reason.c_str());
        return kExitFailed;
    }
    ConfigContext c;
    // Any load result other than 1 counts as unreadable.
    if (LoadProfileFile(args[0], c) != 1) {
        std::fprintf(CtlErr(), "brindlectl: %s cannot be read\n", args[0].c_str());
        return kExitFailed;
    }
    CtlLanguage language;
    const TextLookup lookUp = language.CurrentLookup();
    const ProfileFileHeader& h = c.image->header;
    std::fprintf(CtlOut(),
                 "magic 0x%04X, header size %u, profiles %u, version %u, total size %u, "
                 "string slots %u, macros %u, pool size %u, flag %u, checksum 0x%02X\n",
                 h.magic, h.headerSize, h.profileCount, h.version, h.totalSize, h.slotCount,
                 h.macroCount, h.poolSize, h.flag, h.checksum);
    // Three pages are walked, one per profile. Entries left at kKeyDefault are skipped, so only
    // changed keys are printed.
    for (std::size_t page = 0; page < 3; ++page) {
        std::fprintf(CtlOut(), "profile %zu:\n", page);
        for (std::size_t entry = 0; entry < kKeyPageEntries; ++entry) {
            if (c.image->pages[page].entries[entry].type == kKeyDefault)
                continue;
            std::fprintf(CtlOut(), "  %s: %s\n", EntryName(entry, lookUp).c_str(),
                         Assignment(c, page, entry, lookUp).c_str());
        }
    }
    for (std::size_t i = 0; i < c.macros.size(); ++i) {
        const MacroRecord& m = c.macros[i];
        const std::size_t count = MacroActionCount(m);
        std::fprintf(CtlOut(), "macro %u %s: play count %u, %zu actions\n", m.id,
                     Quoted(MacroName(m)).c_str(), m.playCount, count);
        // Only the first MacroActionCount actions are printed, each as key name, up or down, and
        // delay in milliseconds.
        for (std::size_t a = 0; a < count; ++a)
            std::fprintf(CtlOut(), "  %s %s %u ms\n",
                         Utf16ToUtf8(KeyNameByCode(m.actions[a].keyCode, lookUp)).c_str(),
                         m.actions[a].released ? "up" : "down", m.actions[a].delayMs);
    }
    return kExitOk;
}

} // namespace

BRINDLECTL_COMMAND("show", "FILE", "print a profile file's header, key assignments and macros",
                   &RunShow);

} // namespace brindle::ctl
