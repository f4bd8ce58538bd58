/*
 * Builds the path of the per-user settings file and reads or writes the lighting switch in it
 * through the INI helpers.
 */
#include "core/lighting/LightingSwitch.h"

#include "core/platform/IniFile.h"

namespace brindle {

std::string UserSettingsFile(const std::string& userFolder) {
    // An empty folder gives a bare relative "vara.ini", and a trailing slash is not doubled.
    if (userFolder.empty() || userFolder.back() == '/')
        return userFolder + "vara.ini";
    return userFolder + "/vara.ini";
}

bool ReadLightingSwitch(const std::string& settingsFile) {
    // The default "0" makes a missing key read as off, and any text other than exactly "1" also
    // reads as off.
    return ReadIniString(settingsFile, u"KEYCOLOR", u"DengCheck", u"0", 8) == u"1";
}

bool WriteLightingSwitch(const std::string& settingsFile, bool on) {
    return WriteIniString(settingsFile, u"KEYCOLOR", u"DengCheck", on ? u"1" : u"0");
}

} // namespace brindle
