/*
 * Checks the rules that pick a keyboard profile for the focused window, their save and load
 * through a KeyStore, and how AppProfileFollower turns a wanted profile into a switch. ProfileFor
 * maps a FocusedApp to a profile number or kLeaveProfile; Decide weighs that against a FollowState
 * and a millisecond clock to switch, hold, retry later or do nothing, and SwitchStarted records
 * when a switch began. FocusSupportFrom classifies the display environment from three values.
 */
#include <gtest/gtest.h>
#include <string>

#include "TempFolder.h"
#include "core/platform/FocusSupport.h"
#include "core/platform/KeyStore.h"
#include "core/profiles/AppProfileFollower.h"
#include "core/profiles/AppProfileRules.h"

namespace brindle {
namespace {

using testing::TempFolder;

FocusedApp Window(std::string instance, std::string appClass, std::string appId = {}) {
    FocusedApp app;
    app.instance = std::move(instance);
    app.appClass = std::move(appClass);
    app.appId = std::move(appId);
    return app;
}

// Three rules for profiles 2, 1 and 0 with default 0; a failed EXPECT_TRUE here fails the test
// that called the helper.
AppProfileRules GameRules() {
    AppProfileRules rules;
    EXPECT_TRUE(rules.Set("steam_app_570", 2));
    EXPECT_TRUE(rules.Set("Firefox", 1));
    EXPECT_TRUE(rules.Set("org.gnome.Nautilus", 0));
    rules.defaultProfile = 0;
    return rules;
}

// ---- matching ------------------------------------------------------------------------------

TEST(AppProfileRules, ProfileFor_matchesInstanceClassOrAppIdWithoutCase_elseTheDefault) {
    // A name matches the window's instance, class or app id, ignoring case but never as part of a
    // longer name; no match gives the default, and a window with all three empty gives
    // kLeaveProfile.
    const AppProfileRules rules = GameRules();
    struct Case {
        FocusedApp app;
        int profile;
    } cases[] = {
        {Window("steam_app_570", "steam_app_570"), 2},
        {Window("Navigator", "firefox"), 1},       // class, other case
        {Window("FIREFOX", ""), 1},                // instance alone
        {Window("", "", "org.gnome.nautilus"), 0}, // app id
        {Window("xterm", "XTerm"), 0},             // no rule: the default
        {Window("firefox-esr", "Firefox-esr"), 0}, // no partial matches
        {Window("", ""), kLeaveProfile},           // nothing known has the focus
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.ProfileFor(c.app), c.profile) << c.app.instance << "/" << c.app.appClass;

    FocusedApp own = Window("brindle", "brindle");
    own.own = true;
    // The program's own window never changes the profile.
    EXPECT_EQ(rules.ProfileFor(own), kLeaveProfile);
    AppProfileRules leave = rules;
    // With kLeaveProfile as default, an unmatched window keeps the current profile.
    leave.defaultProfile = kLeaveProfile;
    EXPECT_EQ(leave.ProfileFor(Window("xterm", "XTerm")), kLeaveProfile);
}

TEST(AppProfileRules, SetAndRemove_replaceByNameAndRefuseBadInput) {
    AppProfileRules rules = GameRules();
    // Set trims the name and matches it without case, so the rule at index 1 takes the new profile
    // and spelling instead of a fourth rule being added.
    EXPECT_TRUE(rules.Set("  firefox ", 2)); // same rule, new profile and spelling
    ASSERT_EQ(rules.rules.size(), 3u);
    EXPECT_EQ(rules.rules[1].app, "firefox");
    EXPECT_EQ(rules.rules[1].profile, 2);

    EXPECT_FALSE(rules.Set("", 1));
    EXPECT_FALSE(rules.Set("   ", 1));
    EXPECT_FALSE(rules.Set("two\nlines", 1));
    EXPECT_FALSE(rules.Set(std::string(kMaxAppNameLength + 1, 'a'), 1));
    // Profiles outside 0 to 2 are refused, and no refused call changes the list.
    EXPECT_FALSE(rules.Set("xterm", 3));
    EXPECT_FALSE(rules.Set("xterm", -1));
    EXPECT_EQ(rules.rules.size(), 3u);

    // Remove also trims and ignores case; the second call finds nothing, and the remaining rules
    // keep their order.
    EXPECT_TRUE(rules.Remove("STEAM_APP_570 "));
    EXPECT_FALSE(rules.Remove("steam_app_570"));
    ASSERT_EQ(rules.rules.size(), 2u);
    EXPECT_EQ(rules.rules[0].app, "firefox");
}

TEST(AppProfileRules, ParseDefaultProfile) {
    EXPECT_EQ(ParseDefaultProfile("0"), 0);
    EXPECT_EQ(ParseDefaultProfile("2"), 2);
    // KEEP must match exactly, and only 0, 1 and 2 without leading zeros are profiles.
    EXPECT_EQ(ParseDefaultProfile("KEEP"), kLeaveProfile);
    for (const char* bad : {"3", "-1", "", "01", "keeps", "one"})
        EXPECT_FALSE(ParseDefaultProfile(bad).has_value()) << bad;
}

// ---- the key store -------------------------------------------------------------------------

TEST(AppProfileRules, SaveThenLoad_keepsRulesDefaultAndFollow_shrinkingDropsOldRules) {
    TempFolder home;
    KeyStore store(kRulesKeyPath, home.Path());
    AppProfileRules rules = GameRules();
    rules.defaultProfile = kLeaveProfile;
    rules.follow = false;
    ASSERT_TRUE(SaveAppProfileRules(store, rules));
    // Rules are stored as App<n> counted from 0 in list order, with their spelling kept.
    EXPECT_NE(home.Read("Brindle/registry/Software/Keyweave_Orvane/Brindle/RULES.ini")
                  .find("App1=\"Firefox\""),
              std::string::npos);

    // A fresh KeyStore reads the file, so order, default and the follow flag all come back from
    // disk.
    AppProfileRules loaded = LoadAppProfileRules(KeyStore(kRulesKeyPath, home.Path()));
    ASSERT_EQ(loaded.rules.size(), 3u);
    EXPECT_EQ(loaded.rules[2].app, "org.gnome.Nautilus");
    EXPECT_EQ(loaded.rules[2].profile, 0);
    EXPECT_EQ(loaded.defaultProfile, kLeaveProfile);
    EXPECT_FALSE(loaded.follow);

    loaded.Remove("steam_app_570");
    loaded.defaultProfile = 1;
    // Saving two rules after three must not let the third rule of the earlier save come back on
    // reload.
    ASSERT_TRUE(SaveAppProfileRules(store, loaded));
    const AppProfileRules again = LoadAppProfileRules(store);
    ASSERT_EQ(again.rules.size(), 2u);
    EXPECT_EQ(again.rules[0].app, "Firefox");
    EXPECT_EQ(again.defaultProfile, 1);
}

TEST(AppProfileRules, Load_emptyOrDamagedStore_skipsBadRulesAndLeavesTheProfile) {
    TempFolder home;
    EXPECT_TRUE(LoadAppProfileRules(KeyStore(kRulesKeyPath, home.Path())).rules.empty());
    // Trace: Count says 4; rule 0 is good, rule 1 names profile 7, rule 2 has no App, rule 3's
    // profile is a string rather than a DWORD. Only xterm survives, the out-of-range Default 9
    // becomes kLeaveProfile, and the missing follow value reads as true.
    home.Write("Brindle/registry/Software/Keyweave_Orvane/Brindle/RULES.ini",
               "[Values]\nCount=dword:00000004\nApp0=\"xterm\"\nProfile0=dword:00000001\n"
               "App1=\"broken\"\nProfile1=dword:00000007\nProfile2=dword:00000001\n"
               "App3=\"kate\"\nProfile3=\"2\"\nDefault=dword:00000009\n");
    const AppProfileRules loaded = LoadAppProfileRules(KeyStore(kRulesKeyPath, home.Path()));
    ASSERT_EQ(loaded.rules.size(), 1u);
    EXPECT_EQ(loaded.rules[0].app, "xterm");
    EXPECT_EQ(loaded.defaultProfile, kLeaveProfile);
    EXPECT_TRUE(loaded.follow);
}

TEST(AppProfileRules, Save_unwritableStore_saysSo) {
    // Only the current-user hive maps to a file, so this store holds no key and the save reports
    // failure.
    KeyStore nowhere("HKEY_LOCAL_MACHINE\\Software\\X", "/nonexistent");
    EXPECT_FALSE(SaveAppProfileRules(nowhere, GameRules()));
}

// ---- the decision --------------------------------------------------------------------------

TEST(AppProfileFollower, Decide_switchesOnlyWhenTheProfileDiffersAndNothingHoldsIt) {
    const AppProfileRules rules = GameRules();
    const FocusedApp game = Window("steam_app_570", "steam_app_570");
    AppProfileFollower follower;
    FollowState state;
    state.activeProfile = 0;

    // Decide takes the rules, the focused window, the state and the time in ms; from profile 0 the
    // game window wants 2, so it switches.
    FollowDecision d = follower.Decide(rules, game, state, 1000);
    EXPECT_EQ(d.action, FollowAction::Switch);
    EXPECT_EQ(d.profile, 2);

    // A profile already active, or no keyboard at all, needs nothing.
    state.activeProfile = 2;
    EXPECT_EQ(follower.Decide(rules, game, state, 1000).action, FollowAction::Nothing);
    state.activeProfile = -1; // no keyboard
    EXPECT_EQ(follower.Decide(rules, game, state, 1000).action, FollowAction::Nothing);

    state.activeProfile = 0;
    state.editsPending = true;
    state.dialogOpen = true;
    // With edits pending and a dialog open, pending edits are named first, and the wanted profile
    // is still reported.
    d = follower.Decide(rules, game, state, 1000);
    EXPECT_EQ(d.action, FollowAction::Held);
    EXPECT_EQ(d.heldBy, HeldBy::PendingEdits);
    EXPECT_EQ(d.profile, 2);
    state.editsPending = false;
    EXPECT_EQ(follower.Decide(rules, game, state, 1000).heldBy, HeldBy::OpenDialog);
    state.dialogOpen = false;

    AppProfileRules off = rules;
    off.follow = false;
    // With follow off nothing happens even though the profile differs.
    EXPECT_EQ(follower.Decide(off, game, state, 1000).action, FollowAction::Nothing);
}

TEST(AppProfileFollower, Decide_atMostOneSwitchPer250ms_theLaterWishWaitsItsTurn) {
    const AppProfileRules rules = GameRules();
    AppProfileFollower follower;
    FollowState state;
    state.activeProfile = 0;
    ASSERT_EQ(follower.Decide(rules, Window("firefox", ""), state, 5000).action,
              FollowAction::Switch);
    follower.SwitchStarted(5000);
    state.activeProfile = 1;

    // Trace: the switch began at 5000, so at 5100 only 100 ms have passed; the wish waits until
    // 5000 + kMinSwitchIntervalMs, and at 5250 it may switch.
    FollowDecision d = follower.Decide(rules, Window("steam_app_570", ""), state, 5100);
    EXPECT_EQ(d.action, FollowAction::Later);
    EXPECT_EQ(d.retryAtMs, 5000 + kMinSwitchIntervalMs);
    EXPECT_EQ(follower.Decide(rules, Window("steam_app_570", ""), state, 5250).action,
              FollowAction::Switch);

    // A switch still on the keyboard's worker: try again a little later.
    state.switching = true;
    // While a switch is still running the answer is Later even 4000 ms after the last one, with a
    // retry time after now.
    d = follower.Decide(rules, Window("steam_app_570", ""), state, 9000);
    EXPECT_EQ(d.action, FollowAction::Later);
    EXPECT_GT(d.retryAtMs, 9000);
}

TEST(FocusSupport, FromEnvironment) {
    // The arguments are the X display, the Wayland display and the session type: an X display
    // alone means X11, with either Wayland sign it means XWayland, and no X display, null or
    // empty, means None.
    EXPECT_EQ(FocusSupportFrom(":0", nullptr, "x11"), FocusSupport::X11);
    EXPECT_EQ(FocusSupportFrom(":0", "", nullptr), FocusSupport::X11);
    EXPECT_EQ(FocusSupportFrom(":0", "wayland-0", "wayland"), FocusSupport::XWayland);
    EXPECT_EQ(FocusSupportFrom(":1", nullptr, "wayland"), FocusSupport::XWayland);
    EXPECT_EQ(FocusSupportFrom(nullptr, "wayland-0", "wayland"), FocusSupport::None);
    EXPECT_EQ(FocusSupportFrom("", nullptr, nullptr), FocusSupport::None);
}

} // namespace
} // namespace brindle
