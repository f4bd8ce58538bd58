/*
 * Shared helpers for the lighting and colour commands. SplitProfileOption runs first and its
 * profile feeds ChosenProfile, which asks the keyboard only when none was given. ParseRgb and
 * RgbText convert between RRGGBB text and Rgb.
 */
#include "ctl/CtlLightingSession.h"

#include <charconv>
#include <cstdio>

#include "ctl/CtlDevice.h"

namespace brindle::ctl {

bool SplitProfileOption(const CtlContext& context, const CtlArgs& args,
                        std::vector<std::string>& words, std::optional<int>& profile,
                        int& exitCode) {
    // A later --profile replaces an earlier one. Only a leading double dash marks an option, so
    // "-x" or "-" are kept as plain words.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--profile") {
            if (i + 1 >= args.size()) {
                exitCode = UsageError(context, "--profile needs 0, 1 or 2");
                return false;
            }
            value = args[++i];
        } else if (args[i].rfind("--profile=", 0) == 0) {
            value = args[i].substr(10);
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            exitCode = UsageError(context, "unknown option '" + args[i] + "'");
            return false;
        } else {
            words.push_back(args[i]);
            continue;
        }
        // A single character from 0 to 2 is all that passes, so "01" and "3" are refused.
        if (value.size() != 1 || value[0] < '0' || value[0] > '2') {
            exitCode = UsageError(context, "profile must be 0, 1 or 2, not '" + value + "'");
            return false;
        }
        profile = value[0] - '0';
    }
    return true;
}

int ChosenProfile(KeyboardSession& session, std::optional<int> given) {
    // A given profile is returned as is, since SplitProfileOption already held it to 0-2.
    if (given)
        return *given;
    int active = -1;
    const KeyboardResult r = session.ReadActiveProfile(active);
    if (!Succeeded(r) || active < 0 || active >= kProfileCount) {
        ReportFailure("reading the active profile", r);
        return -1;
    }
    return active;
}

std::optional<Rgb> ParseRgb(const std::string& text) {
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size())
        return std::nullopt;
    // For example, "#FF8000" gives value 0xFF8000, which is red 255, green 128 and blue 0.
    return Rgb{uint8_t(value >> 16), uint8_t(value >> 8 & 0xFF), uint8_t(value & 0xFF)};
}

std::string RgbText(Rgb colour) {
    // Six digits and the terminating null fit in eight bytes. Each channel is at most FF, so it
    // always takes two uppercase digits.
    char text[8];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

} // namespace brindle::ctl
