// brindlectl colours: the per-key colours of the user lighting modes.
//   colours show [--profile P]            the current user mode, its tools and every key's colour
//   colours paint KEY RRGGBB [--profile P] paints one key (keyboard, table and mode file)
//   colours base RRGGBB [--profile P]      every key that follows the base colour takes it
//   colours mode N [--profile P]           makes user mode N (0-9) current and sends it
//   colours restore [--profile P]          the profile's user modes from the default set
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "core/keys/KeyTables.h"
#include "core/lighting/LightingModel.h"
#include "core/platform/Utf.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlLanguage.h"
#include "ctl/CtlLightingSession.h"

namespace brindle::ctl {

namespace {

// The control id of a key button by its name ("A", "Caps Lock", "Fn"); 0 for none.
int KeyControlByName(const std::string& name, const TextLookup& lookup) {
    // Fn has its own control id and is matched only in these three spellings, never through the
    // language's key names.
    if (name == "Fn" || name == "fn" || name == "FN")
        return kFnControlId;
    // The name is looked up among the current language's key names. An unknown name gives 0, and
    // so does a key code that has no entry in kKeyButtonCodes.
    const std::optional<KeyCode> code = FindKeyByName(Utf8ToUtf16(name), lookup);
    if (!code)
        return 0;
    for (const KeyButton& k : kKeyButtonCodes)
        if (k.code == *code)
            return k.controlId;
    return 0;
}

// This is the inverse of KeyControlByName. When no button carries the control id, it falls back to
// the id in decimal, so the show line is still printed.
std::string KeyName(int controlId, const TextLookup& lookup) {
    if (controlId == kFnControlId)
        return "Fn";
    for (const KeyButton& k : kKeyButtonCodes)
        if (k.controlId == controlId)
            return Utf16ToUtf8(KeyNameByCode(k.code, lookup));
    return std::to_string(controlId);
}

// For example, 0 gives "nothing", 1 gives "colours of 1 key" and 5 gives "colours of 5 keys".
std::string KeysText(std::size_t keys) {
    return keys == 0 ? "nothing"
                     : "colours of " + std::to_string(keys) + (keys == 1 ? " key" : " keys");
}

// A colour write that failed: why, then how many keys the keyboard took and how many not.
int ReportColoursFailure(const std::string& what, KeyboardResult r, std::size_t keys,
                         const LightingProgress& progress) {
    const int exit = ReportFailure(what, r);
    // The not-written count uses min so that a keysDone larger than keys gives 0 instead of
    // wrapping the unsigned subtraction. For example, keys 10 and done 4 print "colours of 4 keys"
    // written and "colours of 6 keys" not written.
    std::fprintf(CtlErr(), "brindlectl: written: %s; not written: %s\n",
                 KeysText(progress.keysDone).c_str(),
                 KeysText(keys - std::min(keys, progress.keysDone)).c_str());
    return exit;
}

// This sends the model's whole key colour table for the shown profile, starting at slot 0. Each
// key takes three bytes, so the key count is bytes.size() / 3.
int Send(KeyboardSession& session, const LightingModel& model) {
    const std::vector<uint8_t> bytes = model.KeyColourBytes();
    LightingProgress progress;
    const KeyboardResult r = session.SendKeyColours(model.shownProfile, 0, bytes, &progress);
    return Succeeded(r)
               ? kExitOk
               : ReportColoursFailure("sending the key colours", r, bytes.size() / 3, progress);
}

// The key colours and tools come from the model, but the mode's name is read from the files for
// the profile and current mode.
int Show(const LightingModel& m, const UserModeFiles& files, const TextLookup& lookup) {
    const int p = m.shownProfile;
    std::fprintf(CtlOut(), "profile: %d\n", p);
    std::fprintf(CtlOut(), "user mode: %d (%s)\n", m.user.current,
                 Utf16ToUtf8(files.ReadUserModeName(p, m.user.current)).c_str());
    std::fprintf(CtlOut(), "tool: %s\n", m.user.tool == UserTool::PaintColour ? "paint" : "base");
    std::fprintf(CtlOut(), "paint colour: %s\n", RgbText(m.user.paintColour).c_str());
    std::fprintf(CtlOut(), "base colour: %s\n", RgbText(m.user.baseColour).c_str());
    // There is one line per slot table entry: the colour is found by slot and the base flag by
    // control id. Fn follows separately with kFnSlot and kFnControlId.
    for (const KeySlot& k : kKeySlotTable)
        std::fprintf(CtlOut(), "%-14s %s %s\n", KeyName(k.controlId, lookup).c_str(),
                     RgbText(m.keyColours.Colour(p, k.slot)).c_str(),
                     m.keyColours.BaseFlag(p, k.controlId) ? "base" : "painted");
    std::fprintf(CtlOut(), "%-14s %s %s\n", "Fn", RgbText(m.keyColours.Colour(p, kFnSlot)).c_str(),
                 m.keyColours.BaseFlag(p, kFnControlId) ? "base" : "painted");
    return kExitOk;
}

// Every word is parsed and checked before the device is opened, so a usage error never reaches the
// keyboard.
int RunColours(CtlContext& context, const CtlArgs& args) {
    std::vector<std::string> words;
    std::optional<int> given;
    int exit = kExitOk;
    if (!SplitProfileOption(context, args, words, given, exit))
        return exit;
    if (words.empty())
        return UsageError(context, "an action is needed (show, paint, base, mode, restore)");
    const std::string action = words[0];
    // This is the word count with the action included: paint KEY RRGGBB needs 3, base and mode
    // need 2, show and restore need 1. An unknown action gets 1 here but is rejected on the next
    // check.
    const size_t wanted = action == "paint" ? 3 : action == "base" || action == "mode" ? 2 : 1;
    if (action != "show" && action != "paint" && action != "base" && action != "mode" &&
        action != "restore")
        return UsageError(context, "unknown action '" + action + "'");
    // Too few words name the action; too many name the last word. For example, "colours show
    // extra" gives "unexpected argument 'extra'".
    if (words.size() != wanted)
        return UsageError(context, words.size() < wanted
                                       ? action + " needs more arguments"
                                       : "unexpected argument '" + words.back() + "'");
    CtlLanguage language;
    const TextLookup lookup = language.CurrentLookup();
    std::optional<Rgb> colour;
    int controlId = 0;
    int mode = 0;
    if (action == "paint") {
        // KEY is resolved with the current language's names, so a key name in another language is
        // not found.
        controlId = KeyControlByName(words[1], lookup);
        if (controlId == 0)
            return UsageError(context, "no key named '" + words[1] + "'");
    }
    if (action == "paint" || action == "base") {
        // For both paint and base the colour is the last word.
        colour = ParseRgb(words.back());
        if (!colour)
            return UsageError(context, "bad colour '" + words.back() + "': RRGGBB");
    }
    if (action == "mode") {
        // from_chars must consume the whole word, so "3x" and "-1" are rejected, and the value
        // must lie in 0 to kUserModeCount - 1.
        const auto [end, ec] =
            std::from_chars(words[1].data(), words[1].data() + words[1].size(), mode);
        if (ec != std::errc() || end != words[1].data() + words[1].size() || mode < 0 ||
            mode >= kUserModeCount)
            return UsageError(context, "bad user mode '" + words[1] + "': 0-9");
    }

    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    KeyboardSession* session = &device->Session();
    // A negative profile ends the command with kExitFailed and prints nothing more here.
    const int profile = ChosenProfile(*session, given);
    if (profile < 0)
        return kExitFailed;
    // The store's folder holds the per-profile mode files. The second path is the user mode file
    // in the language's skin folder.
    const UserModeFiles files(session->Store().Folder(),
                              language.Paths().skinFolder + "UserDengColor_3.userd");
    // shownProfile is set before any load, so LoadUserMode and Send work on the chosen profile.
    LightingModel model;
    model.shownProfile = profile;

    // show reads only the files, yet the keyboard must still be present because the profile is
    // chosen from the session.
    if (action == "show") {
        model.LoadUserMode(files);
        return Show(model, files, lookup);
    }
    if (action == "paint") {
        // The paint tool: the key takes the colour and no longer follows the base colour.
        model.user.current = files.ReadCurrentUserMode(profile);
        const std::optional<ColouredKey> key = model.PaintKey(controlId, *colour, false);
        // The file first, as for every colour change: the history keeps it as it was before.
        if (!files.WriteKeySlot(profile, model.user.current, key->slot, {*colour, false})) {
            std::fprintf(CtlErr(), "brindlectl: cannot write %s\n",
                         files.ProfileFile(profile).c_str());
            return kExitFailed;
        }
        // Only this key is sent: three bytes starting at its own slot, so the failure report
        // counts 1 key.
        const uint8_t bytes[3] = {colour->red, colour->green, colour->blue};
        LightingProgress progress;
        const KeyboardResult r = session->SendKeyColours(profile, key->slot, bytes, &progress);
        return Succeeded(r) ? kExitOk : ReportColoursFailure("painting the key", r, 1, progress);
    }
    if (action == "base") {
        // The mode is loaded first so that ApplyBaseColour knows which keys follow the base
        // colour.
        model.LoadUserMode(files);
        model.user.baseColour = *colour;
        std::vector<KeySlotWrite> lines;
        // Consecutive kExtraKeySlot entries collapse into one line. For example, slots 5, extra,
        // extra, 7 become 5, extra, 7.
        for (const ColouredKey& k : model.ApplyBaseColour(*colour))
            if (lines.empty() || k.slot != kExtraKeySlot || lines.back().slot != kExtraKeySlot)
                lines.push_back({k.slot, {k.colour, true}});
        // The tools (including the new base colour) are written before the slots. If either write
        // fails, nothing is sent to the keyboard.
        if (!files.WriteUserModeTools(profile, model.user.current, model.user) ||
            !files.WriteKeySlots(profile, model.user.current, lines)) {
            std::fprintf(CtlErr(), "brindlectl: cannot write %s\n",
                         files.ProfileFile(profile).c_str());
            return kExitFailed;
        }
        // The whole table is sent, not just the keys that changed.
        return Send(*session, model);
    }
    if (action == "mode") {
        // The new current mode is stored before LoadUserMode, which then reads that mode's
        // colours. Swapping the two would send the old mode.
        if (!files.WriteCurrentUserMode(profile, mode)) {
            std::fprintf(CtlErr(), "brindlectl: cannot write %s\n",
                         files.ProfileFile(profile).c_str());
            return kExitFailed;
        }
        model.LoadUserMode(files);
        return Send(*session, model);
    }
    // restore
    if (!files.RestoreUserModes(profile)) {
        std::fprintf(CtlErr(), "brindlectl: cannot write %s\n", files.ProfileFile(profile).c_str());
        return kExitFailed;
    }
    model.LoadUserMode(files);
    return Send(*session, model);
}

} // namespace

// This registers the command's name, its usage text, its description and its handler.
BRINDLECTL_COMMAND("colours", "show|paint KEY RRGGBB|base RRGGBB|mode N|restore [--profile P]",
                   "per-key colours of the user lighting modes", &RunColours);

} // namespace brindle::ctl
