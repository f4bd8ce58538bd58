// The lighting switch survives restarts in the per-user settings file "vara.ini": section
// "KEYCOLOR", key "DengCheck", "1" on and "0" off; a missing key reads as off.
#pragma once

#include <string>

namespace brindle {

// "<userFolder>/vara.ini".
std::string UserSettingsFile(const std::string& userFolder);

// True only when the value is "1".
bool ReadLightingSwitch(const std::string& settingsFile);
bool WriteLightingSwitch(const std::string& settingsFile, bool on);

} // namespace brindle
