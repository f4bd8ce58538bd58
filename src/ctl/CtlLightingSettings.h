// The settings of `brindlectl lighting set` and the values each takes, for its messages and for
// the shell completion.
#pragma once

namespace brindle::ctl {

struct LightingSettingWords {
    const char* name;
    const char* values; // the values offered on completion, space-separated; "" = typed freely
};

inline constexpr LightingSettingWords kLightingSettings[] = {
    {"mode", ""},
    {"brightness", "0 1 2 3 4 5"},
    {"speed", "0 1 2 3 4"},
    {"direction", "first second"},
    {"colour", ""},
    {"colourful", "on off"},
    {"hue", "red yellow green blue"},
    {"rate", "1000 500 250 125"},
};

} // namespace brindle::ctl
