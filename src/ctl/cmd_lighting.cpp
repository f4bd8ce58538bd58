// brindlectl lighting [show] [--profile P]: the profile's lighting block as a person reads it.
// brindlectl lighting set [--profile P] SETTING VALUE [SETTING VALUE ...]: each setting written at
// once, with the bytes the window's lighting panel writes.
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>

#include "core/lighting/LightingModel.h"
#include "core/platform/Utf.h"
#include "ctl/CtlDevice.h"
#include "ctl/CtlLanguage.h"
#include "ctl/CtlLightingSession.h"
#include "ctl/CtlLightingSettings.h"

namespace brindle::ctl {

namespace {

// The report rate buttons' order: index 0 is the fastest.
constexpr int kRatesHz[] = {1000, 500, 250, 125};
// The index order is the model's hue index: Show prints kHueNames[m.hue] and the hue setting
// passes the matched index to ChooseHue.
const char* const kHueNames[] = {"red", "yellow", "green", "blue"};

// The whole text must be a decimal in [low, high]. "", "5a" and "+5" are rejected, while "3"
// passes for low 0 and high 5.
std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// The name is taken in the language's current index, so show prints effect names in the user's
// language.
std::string ModeName(Language& language, int code) {
    return Utf16ToUtf8(language.LookUpModeName(code, language.GetLanguageIndex()));
}

// Reads the supported list and the three blocks into the model, showing `profile`.
KeyboardResult LoadModel(KeyboardSession& session, int profile, LightingModel& model) {
    // The model is touched only after both reads succeed. A failed read returns its result and
    // leaves the model as it was.
    SupportedModes modes{};
    KeyboardResult r = session.ReadSupportedModes(modes);
    if (!Succeeded(r))
        return r;
    std::array<LightingBlock, kProfileCount> blocks{};
    r = session.ReadLightingBlocks(blocks);
    if (!Succeeded(r))
        return r;
    // The profile is set before Load receives the supported list and all three profiles' blocks.
    model.shownProfile = profile;
    model.Load(modes, blocks);
    return KeyboardResult::Success;
}

// This prints from the model only. It expects hue and reportRate in 0-3, since both index
// four-entry tables.
int Show(const LightingModel& m, int profile, Language& language) {
    std::fprintf(CtlOut(), "profile: %d\n", profile);
    std::fprintf(CtlOut(), "effect: %d (%s)\n", m.modeCode, ModeName(language, m.modeCode).c_str());
    std::fprintf(CtlOut(), "brightness: %d\n", m.BrightnessPosition());
    std::fprintf(CtlOut(), "speed: %d\n", m.SpeedPosition());
    std::fprintf(CtlOut(), "direction: %s\n", m.direction == kDirectionFirst ? "first" : "second");
    std::fprintf(CtlOut(), "colour: %s\n", RgbText(m.colour).c_str());
    std::fprintf(CtlOut(), "colourful: %s\n", m.colourful ? "on" : "off");
    std::fprintf(CtlOut(), "hue: %s\n", kHueNames[m.hue]);
    // For example, index 2 prints "250 Hz (index 2)".
    std::fprintf(CtlOut(), "report rate: %d Hz (index %d)\n", kRatesHz[m.reportRate], m.reportRate);
    std::fprintf(CtlOut(), "supported effects:");
    for (uint8_t code : m.modeSlots.Codes())
        std::fprintf(CtlOut(), " %d (%s)", code, ModeName(language, code).c_str());
    std::fprintf(CtlOut(), "\n");
    return kExitOk;
}

// One parsed setting: what it changes in the model (and so what is written).
struct Setting {
    // This is the name as typed, so "color" stays "color"; only "mode" is checked again after the
    // keyboard is read.
    std::string name;
    // apply changes the model and returns the writes that change needs. nullopt or an empty result
    // means there is nothing to write.
    std::function<std::optional<LightingWrites>(LightingModel&)> apply;
    int modeCode = 0; // "mode": checked against the keyboard's list once it is read
};

std::optional<Setting> ParseSetting(const std::string& name, const std::string& value,
                                    std::string& problem) {
    // apply stays null until a branch sets it, and each branch that returns s has set it.
    Setting s{name, nullptr};
    // This sets problem and returns no setting. For example, "brightness 9" gives "bad value '9'
    // for brightness: 0-5".
    auto fail = [&](const std::string& range) {
        problem = "bad value '" + value + "' for " + name + ": " + range;
        return std::nullopt;
    };
    if (name == "mode") {
        // Only 1-255 is checked here. Whether the keyboard has the effect is checked once its list
        // is read.
        const auto code = ParseNumber(value, 1, 255);
        if (!code)
            return fail("an effect code the keyboard lists");
        s.modeCode = *code;
        s.apply = [code = *code](LightingModel& m) {
            // The code becomes a position in the keyboard's list only when apply runs, which is
            // after the list check in RunLighting.
            return m.SelectMode(m.modeSlots.PositionOf(code));
        };
    } else if (name == "brightness") {
        const auto v = ParseNumber(value, 0, kMaxBrightness);
        if (!v)
            return fail("0-5");
        s.apply = [v = *v](LightingModel& m) { return m.MoveBrightness(v); };
    } else if (name == "speed") {
        const auto v = ParseNumber(value, 0, kMaxSpeed);
        if (!v)
            return fail("0-4");
        s.apply = [v = *v](LightingModel& m) { return m.MoveSpeed(v); };
    } else if (name == "direction") {
        if (value != "first" && value != "second")
            return fail("first or second");
        s.apply = [first = value == "first"](LightingModel& m) { return m.ClickArrow(first); };
    } else if (name == "colour" || name == "color") {
        const auto c = ParseRgb(value);
        if (!c)
            return fail("RRGGBB");
        s.apply = [c = *c](LightingModel& m) { return m.ChooseColour(c); };
    } else if (name == "colourful" || name == "colorful") {
        if (value != "on" && value != "off")
            return fail("on or off");
        s.apply = [on = value == "on"](LightingModel& m) { return m.SetColourful(on); };
    } else if (name == "hue") {
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (value == kHueNames[i])
                index = i;
        if (index < 0)
            return fail("red, yellow, green or blue");
        s.apply = [index](LightingModel& m) { return m.ChooseHue(index); };
    } else if (name == "rate") {
        // The rate is matched by its decimal text: "1000" gives index 0 and "125" gives index 3.
        // "1000Hz" matches nothing.
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (value == std::to_string(kRatesHz[i]))
                index = i;
        if (index < 0)
            return fail("1000, 500, 250 or 125");
        s.apply = [index](LightingModel& m) { return m.ChooseReportRate(index); };
    } else {
        // The message lists the name of each entry of kLightingSettings, separated by commas.
        problem = "unknown setting '" + name + "' (";
        for (std::size_t i = 0; i < std::size(kLightingSettings); ++i)
            problem += std::string(i ? ", " : "") + kLightingSettings[i].name;
        problem += ")";
        return std::nullopt;
    }
    return s;
}

// Every setting is parsed before the device is opened, so a bad name or value writes nothing.
int RunLighting(CtlContext& context, const CtlArgs& args) {
    std::vector<std::string> words;
    std::optional<int> given;
    int exit = kExitOk;
    if (!SplitProfileOption(context, args, words, given, exit))
        return exit;
    // With no words the action is show.
    const bool set = !words.empty() && words[0] == "set";
    if (!words.empty() && words[0] != "set" && words[0] != "show")
        return UsageError(context, "unknown action '" + words[0] + "' (show or set)");
    if (!set && words.size() > 1)
        return UsageError(context, "unexpected argument '" + words[1] + "'");
    std::vector<Setting> settings;
    if (set) {
        // The words must be "set" plus whole pairs, an odd count of at least 3. "set speed 2"
        // passes, while "set speed" and "set speed 2 hue" are rejected.
        if (words.size() < 3 || words.size() % 2 == 0)
            return UsageError(context, "set needs SETTING VALUE pairs");
        for (size_t i = 1; i + 1 < words.size(); i += 2) {
            std::string problem;
            std::optional<Setting> s = ParseSetting(words[i], words[i + 1], problem);
            if (!s)
                return UsageError(context, problem);
            settings.push_back(std::move(*s));
        }
    }

    CtlLanguage language;
    std::unique_ptr<CtlDevice> device = CtlDevice::Open(context);
    if (device == nullptr)
        return kExitFailed;
    if (!device->Present())
        return ReportAbsent(*device);
    KeyboardSession* session = &device->Session();
    const int profile = ChosenProfile(*session, given);
    if (profile < 0)
        return kExitFailed;
    LightingModel model;
    // If reading fails, nothing has been written; the failure is reported and the command ends.
    const KeyboardResult read = LoadModel(*session, profile, model);
    if (!Succeeded(read))
        return ReportFailure("reading the lighting", read);
    if (!set)
        return Show(model, profile, language.Lang());

    // Nothing is written unless every setting can be.
    for (const Setting& s : settings) {
        if (s.name != "mode")
            continue;
        // The code must be both in the keyboard's list and known to FindMode. The error lists only
        // the codes that pass both tests.
        if (!model.modeSlots.Contains(s.modeCode) || !FindMode(s.modeCode)) {
            std::string listed;
            for (uint8_t code : model.modeSlots.Codes())
                if (FindMode(code))
                    listed += (listed.empty() ? "" : " ") + std::to_string(code);
            return UsageError(context, "bad value '" + std::to_string(s.modeCode) +
                                           "' for mode: one of the effects " + listed);
        }
    }
    // Each setting is its own transfer, and the command one entry of the history: when a
    // setting fails, the ones before it are on the keyboard and one undo takes them all back.
    std::vector<LightingWrites> changes;
    std::vector<std::string> names;
    for (const Setting& s : settings) {
        // apply runs in command order on one model, so each setting sees the changes made before
        // it.
        std::optional<LightingWrites> writes = s.apply(model);
        // Settings that produce no writes are dropped. names stays parallel to changes, so
        // names[i] labels changes[i] in the failure report.
        if (!writes || writes->empty())
            continue;
        changes.push_back(std::move(*writes));
        names.push_back(s.name);
    }
    LightingProgress progress;
    // All changes go in one call. progress.changesDone counts how many reached the keyboard before
    // a failure.
    const KeyboardResult r = session->WriteLightingChanges(profile, changes, &progress);
    if (!Succeeded(r)) {
        std::string written, notWritten;
        for (size_t i = 0; i < names.size(); ++i) {
            // For example, with names brightness, speed and colour and changesDone 1, "brightness"
            // is written, "speed, colour" is not, and the failing step reads "writing speed".
            std::string& list = i < progress.changesDone ? written : notWritten;
            list += (list.empty() ? "" : ", ") + names[i];
        }
        // When every change was done but the call still failed, the step is named generically
        // instead of indexing past the end of names.
        const int exit = ReportFailure(progress.changesDone < names.size()
                                           ? "writing " + names[progress.changesDone]
                                           : std::string("writing the lighting"),
                                       r);
        std::fprintf(CtlErr(), "brindlectl: written: %s; not written: %s\n",
                     written.empty() ? "nothing" : written.c_str(),
                     notWritten.empty() ? "nothing" : notWritten.c_str());
        return exit;
    }
    // After success the model as changed is shown; it is not read back from the keyboard.
    return Show(model, profile, language.Lang());
}

} // namespace

// This registers the command's name, its usage text, its description and its handler.
BRINDLECTL_COMMAND("lighting", "[show|set SETTING VALUE ...] [--profile P]",
                   "show or set the lighting (mode, brightness 0-5, speed 0-4, direction "
                   "first|second, colour RRGGBB, colourful on|off, hue, rate)",
                   &RunLighting);

} // namespace brindle::ctl
