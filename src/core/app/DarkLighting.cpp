#include "core/app/DarkLighting.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "core/lighting/LightingBlock.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/UserFolders.h"

namespace brindle {

namespace {

// The marker's first line: names the file and its format, so a foreign file is never taken.
constexpr std::string_view kMarkerHeader = "brindle dark lighting 1\n";
constexpr std::string_view kBrightnessWord = "brightness";
// The marker is two short lines; anything bigger is not ours.
constexpr std::uint64_t kMarkerReadLimit = 256;

std::array<LightingWrite, 1> BrightnessWrite(uint8_t value) {
    return {LightingWrite{lighting_field::kBrightness, {value}}};
}

} // namespace

bool IdleLightsEnabled(const KeyStore& settings) {
    return settings.ReadDword(kIdleLightsValue).value_or(0) != 0;
}

bool SetIdleLightsEnabled(KeyStore& settings, bool on) {
    return settings.WriteDword(kIdleLightsValue, on ? 1 : 0);
}

std::string DarkLightingMarkerPath() {
    return ConfigHome() + "/Brindle/idle-lights.dark";
}

std::string MarkerText(const SavedBrightness& saved) {
    std::string text(kMarkerHeader);
    text += kBrightnessWord;
    for (uint8_t value : saved)
        text += " " + std::to_string(value);
    return text + "\n";
}

std::optional<SavedBrightness> ParseMarker(std::string_view text) {
    if (!text.starts_with(kMarkerHeader))
        return std::nullopt;
    text.remove_prefix(kMarkerHeader.size());
    if (!text.starts_with(kBrightnessWord))
        return std::nullopt;
    text.remove_prefix(kBrightnessWord.size());
    SavedBrightness saved{};
    for (uint8_t& value : saved) {
        if (!text.starts_with(' '))
            return std::nullopt;
        text.remove_prefix(1);
        unsigned number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // A byte of the keyboard, written in plain decimal.
        if (error != std::errc() || number > 0xFF || end == text.data() ||
            (end - text.data() > 1 && text.front() == '0'))
            return std::nullopt;
        value = static_cast<uint8_t>(number);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    if (text != "\n")
        return std::nullopt;
    return saved;
}

DarkLighting::DarkLighting(std::string markerPath) : markerPath_(std::move(markerPath)) {
    std::string bytes;
    if (ReadWholeFile(markerPath_, bytes, kMarkerReadLimit))
        saved_ = ParseMarker(bytes);
    // A broken marker promises nothing: it is dropped rather than written to the keyboard.
    if (!saved_)
        std::remove(markerPath_.c_str());
}

DarkOutcome DarkLighting::Settle(KeyboardSession& session, bool dark) {
    if (dark)
        return Dark() ? DarkOutcome::Unchanged : Darken(session);
    return Dark() ? Restore(session) : DarkOutcome::Unchanged;
}

DarkOutcome DarkLighting::Darken(KeyboardSession& session) {
    std::array<LightingBlock, kProfileCount> blocks{};
    if (!Succeeded(session.ReadLightingBlocks(blocks)))
        return DarkOutcome::KeyboardFailed;
    SavedBrightness saved{};
    bool lit = false;
    for (int p = 0; p < kProfileCount; ++p) {
        saved[p] = blocks[p][lighting_field::kBrightness];
        lit = lit || saved[p] != 0;
    }
    if (!lit)
        return DarkOutcome::Unchanged; // dark already, by the user's own choice
    // The way back is on disk before the keyboard goes dark: a program that ends now still
    // finds it at its next start.
    const std::string text = MarkerText(saved);
    if (!WriteFileAtomically(markerPath_,
                             {reinterpret_cast<const uint8_t*>(text.data()), text.size()}))
        return DarkOutcome::MarkerFailed;
    saved_ = saved;
    // The program's own writes: going dark and back is not the user's change, so it neither fills
    // the write history (a day of locks would push out every entry the user could undo) nor tells.
    for (int p = 0; p < kProfileCount; ++p) {
        // Profiles already at 0 are not written: their 0 was the user's and stays.
        if (saved[p] != 0 && !Succeeded(session.WriteLightingFields(p, BrightnessWrite(0), nullptr,
                                                                    LightingWriteBy::Program)))
            return DarkOutcome::KeyboardFailed; // the next Restore brings back what went dark
    }
    return DarkOutcome::Darkened;
}

DarkOutcome DarkLighting::Restore(KeyboardSession& session) {
    std::array<LightingBlock, kProfileCount> blocks{};
    if (!Succeeded(session.ReadLightingBlocks(blocks)))
        return DarkOutcome::KeyboardFailed;
    for (int p = 0; p < kProfileCount; ++p) {
        const uint8_t before = (*saved_)[p];
        if (before == 0 || blocks[p][lighting_field::kBrightness] != 0)
            continue; // never darkened, or lit again by someone since: theirs stays
        if (!Succeeded(session.WriteLightingFields(p, BrightnessWrite(before), nullptr,
                                                   LightingWriteBy::Program)))
            return DarkOutcome::KeyboardFailed;
    }
    if (std::remove(markerPath_.c_str()) != 0 && errno != ENOENT)
        return DarkOutcome::MarkerFailed; // a marker that stays would be taken again later
    saved_.reset();
    return DarkOutcome::Restored;
}

} // namespace brindle
