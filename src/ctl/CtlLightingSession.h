// What the lighting and colour commands share: the "--profile P" option, the profile it names or
// the active one, colours written as RRGGBB.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/device/KeyboardSession.h"
#include "core/lighting/LightingBlock.h"
#include "ctl/CtlCommand.h"

namespace brindle::ctl {

// Takes "--profile P" (or "--profile=P") out of `args`; the other words go to `words`. False
// after a usage error was printed (its exit code in `exitCode`).
bool SplitProfileOption(const CtlContext& context, const CtlArgs& args,
                        std::vector<std::string>& words, std::optional<int>& profile,
                        int& exitCode);

// The profile given, or the keyboard's active one; -1 after printing why it could not be read.
int ChosenProfile(KeyboardSession& session, std::optional<int> given);

// "RRGGBB" (hexadecimal, an optional leading '#').
std::optional<Rgb> ParseRgb(const std::string& text);
std::string RgbText(Rgb colour);

} // namespace brindle::ctl
