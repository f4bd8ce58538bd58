// The main window's controls around the keyboard picture, named once: control id, the skin key
// that places them in Main.ini, the language keys of their caption and tooltip, how they are
// drawn, and whether their command waits for a running keyboard write. The window lays them out
// from this table, its tests find them here, and the skin generator checks that its layout places
// every one of them.
#pragma once

#include <array>
#include <cstddef>

namespace brindle {

// Command ids of the window's buttons and menus.
namespace ids {
constexpr int kMainDialog = 102; // the main window's dialog id (its skin and accessible name)
constexpr int kOk = 1, kCancel = 2, kProfileManager = 1005, kApply = 1006, kMacroEditor = 1007,
              kProfileMenu = 1009, kLink = 1121, kHelp = 1122, kMinimize = 1123, kClose = 1124,
              kLockCaps = 1125, kLockNum = 1126, kLockScroll = 1127, kBankIndicator = 1128,
              kFlipIndicator = 1129, kFlipLeft = 1130, kFlipRight = 1131, kArrowLeft = 1132,
              kArrowRight = 1133, kVersion = 1134, kProfile1 = 1135, kProfile2 = 1136,
              kProfile3 = 1137, kDefaultProfile = 1138, kButtonMenu = 1139, kModeSwitch = 1144,
              kReportRate1 = 1147, kReportRate2 = 1168, kReportRate3 = 1169, kReportRate4 = 1170,
              kLightingCaption = 1171, kFn = 1174, kBusyPicture = 1177, kWeb1 = 1219, kWeb2 = 1220,
              kWeb3 = 1221;
constexpr int kTrayOpen = 32771, kAbout = 32773, kTrayExit = 32774, kTrayStop = 32775,
              kImport = 32776, kExport = 32777, kHide = 32779;
constexpr int kUpdateFirmware = 32786; // the button menu's third item: the update dialog
constexpr int kUndoWrite = 32787;      // the button menu: undo the last keyboard write
constexpr int kAppRules = 32795;       // the button menu's per-application profiles dialog
constexpr int kTrayIconId = 140;
// The colour value's number boxes (red, green, blue): placed by the skin, never shown.
constexpr int kColourRed = 1208, kColourGreen = 1209, kColourBlue = 1210;
} // namespace ids

enum class ControlLook {
    Picture,       // state pictures cut from the main pictures, no caption
    Caption10,     // a caption in the program's face at 10 points
    Caption8,      // a caption at 8 points
    Version,       // disabled, an empty caption in Verdana 8 points
    LockIndicator, // the normal picture in every state, the over picture when selected
};

enum class DuringWrite {
    Waits,      // could change the image: runs once the keyboard write has ended
    RunsAtOnce, // only shows something: runs while the keyboard is written
};

struct MainControl {
    int id;
    const char* skinKey;
    const char16_t* captionKey; // nullptr: no caption from the language file
    const char16_t* tooltipKey; // nullptr: no tooltip from the language file
    ControlLook look;
    DuringWrite duringWrite;
};

// In layout order.
inline constexpr std::array<MainControl, 28> kMainControls = {{
    {ids::kLink, "VELKAR_LINK", nullptr, nullptr, ControlLook::Picture, DuringWrite::RunsAtOnce},
    {ids::kProfileManager, "FUNC_PROFILES", nullptr, nullptr, ControlLook::Caption10,
     DuringWrite::Waits},
    {ids::kMacroEditor, "FUNC_MACRO", u"IDS_MAIN_MACRO", nullptr, ControlLook::Caption8,
     DuringWrite::Waits},
    {ids::kOk, "CONTROL_OK", u"IDS_MAIN_OK", nullptr, ControlLook::Caption10, DuringWrite::Waits},
    {ids::kCancel, "CONTROL_CANCEL", u"IDS_MAIN_Cancel", nullptr, ControlLook::Caption10,
     DuringWrite::RunsAtOnce},
    {ids::kHelp, "CONTROL_HELP", nullptr, u"IDS_MAIN_HELP_PROMPT", ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kClose, "CONTROL_CLOSE", nullptr, u"IDS_MAIN_CLOSE_PROMPT", ControlLook::Picture,
     DuringWrite::Waits},
    {ids::kMinimize, "CONTROL_MINIMIZE", nullptr, u"IDS_MAIN_MINIMIZE_PROMPT", ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kButtonMenu, "CONTROL_MENU", nullptr, u"IDS_MAIN_MENU_PROMPT", ControlLook::Picture,
     DuringWrite::Waits},
    {ids::kApply, "CONTROL2_APPLY", u"IDS_MAIN_Apply", nullptr, ControlLook::Caption10,
     DuringWrite::Waits},
    {ids::kLockCaps, "LOCK_CAPS", nullptr, nullptr, ControlLook::LockIndicator, DuringWrite::Waits},
    {ids::kLockNum, "LOCK_NUM", nullptr, nullptr, ControlLook::LockIndicator, DuringWrite::Waits},
    {ids::kLockScroll, "LOCK_SCROLL", nullptr, nullptr, ControlLook::LockIndicator,
     DuringWrite::Waits},
    {ids::kBankIndicator, "LOCK_AB", nullptr, nullptr, ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kFlipIndicator, "FLIP_0", nullptr, nullptr, ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kFlipLeft, "FLIP_1", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kFlipRight, "FLIP_2", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kVersion, "VELKAR_VER", nullptr, nullptr, ControlLook::Version, DuringWrite::Waits},
    {ids::kProfile1, "FUNC_PROFILE1", u"IDS_MAIN_PROFILE1", nullptr, ControlLook::Caption8,
     DuringWrite::Waits},
    {ids::kProfile2, "FUNC_PROFILE2", u"IDS_MAIN_PROFILE2", nullptr, ControlLook::Caption8,
     DuringWrite::Waits},
    {ids::kProfile3, "FUNC_PROFILE3", u"IDS_MAIN_PROFILE3", nullptr, ControlLook::Caption8,
     DuringWrite::Waits},
    {ids::kDefaultProfile, "FUNC_DEFAULT", u"IDS_MAIN_DEFAULT", nullptr, ControlLook::Caption8,
     DuringWrite::Waits},
    {ids::kModeSwitch, "FUNC_SWITCH", nullptr, nullptr, ControlLook::Caption8, DuringWrite::Waits},
    {ids::kReportRate1, "FUNC_REPORT1", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kReportRate2, "FUNC_REPORT2", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kReportRate3, "FUNC_REPORT3", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kReportRate4, "FUNC_REPORT4", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
    {ids::kFn, "KEY_FN", nullptr, nullptr, ControlLook::Picture, DuringWrite::Waits},
}};

// The web buttons: placed by these keys; they draw themselves and only open a page.
inline constexpr std::array<MainControl, 3> kWebButtons = {{
    {ids::kWeb1, "CONTROL_Network", nullptr, nullptr, ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kWeb2, "CONTROL_Facebook", nullptr, nullptr, ControlLook::Picture,
     DuringWrite::RunsAtOnce},
    {ids::kWeb3, "CONTROL_twitter", nullptr, nullptr, ControlLook::Picture,
     DuringWrite::RunsAtOnce},
}};

// The control of `id` among both tables, or nullptr.
constexpr const MainControl* FindMainControl(int id) {
    for (const MainControl& c : kMainControls)
        if (c.id == id)
            return &c;
    for (const MainControl& c : kWebButtons)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace brindle
