/*
 * Keeps the per-application profile rules and moves them to and from the key store. ProfileFor
 * walks the rules in order against a window's instance, class and id, while Set and Remove edit
 * the list by case-insensitive name, so Set never adds a second rule for a name it already holds.
 * LoadAppProfileRules passes every stored rule through ValidAppName and Set, which drops damaged
 * entries and merges duplicates. SaveAppProfileRules writes the rules back as numbered values and
 * writes their count after them.
 */
#include "core/profiles/AppProfileRules.h"

#include <algorithm>

#include "core/platform/Utf.h"

namespace brindle {

namespace {

// Stored for "leave as is": a DWORD cannot hold -1.
constexpr uint32_t kStoredLeave = 0xFFFFFFFFu;

// Only ASCII letters fold. Bytes of UTF-8 sequences pass unchanged, so "É" and "é" stay different
// names.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first, so "Firefox" matches "firefox" but "fire" never matches "firefox".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// For stem "App" and index 3 this gives "App3", in UTF-16 for the store.
std::u16string ValueName(const char* stem, size_t index) {
    return U16(std::string(stem) + std::to_string(index));
}

bool ValidProfile(int profile) {
    return profile >= 0 && profile <= 2;
}

} // namespace

std::string FocusedApp::Name() const {
    if (!instance.empty())
        return instance;
    return appClass.empty() ? appId : appClass;
}

int AppProfileRules::ProfileFor(const FocusedApp& app) const {
    // Own windows and windows with no names leave the profile alone before any rule or the default
    // is looked at.
    if (app.own || !app.Known())
        return kLeaveProfile;
    // Rule order wins over name order. With rules [org.gnome.Nautilus→2, nautilus→1], a window
    // with instance "nautilus" and id "org.gnome.Nautilus" gets 2.
    for (const AppRule& rule : rules)
        for (const std::string* name : {&app.instance, &app.appClass, &app.appId})
            if (!name->empty() && SameName(rule.app, *name))
                return rule.profile;
    return defaultProfile;
}

bool AppProfileRules::Set(std::string_view app, int profile) {
    const std::optional<std::string> name = ValidAppName(app);
    if (!name || !ValidProfile(profile))
        return false;
    for (AppRule& rule : rules)
        if (SameName(rule.app, *name)) {
            // The new spelling is kept too, so Set("FIREFOX", 1) over a rule "firefox" leaves the
            // rule "FIREFOX" with profile 1.
            rule.app = *name;
            rule.profile = profile;
            return true;
        }
    // A new name goes to the end, so it ranks below every earlier rule in ProfileFor.
    rules.push_back({*name, profile});
    return true;
}

bool AppProfileRules::Remove(std::string_view app) {
    const std::optional<std::string> name = ValidAppName(app);
    // A name that fails validation, such as one too long, is still searched as given and
    // untrimmed. A valid one is searched trimmed.
    const std::string_view wanted = name ? std::string_view(*name) : app;
    const auto it = std::find_if(rules.begin(), rules.end(),
                                 [&](const AppRule& rule) { return SameName(rule.app, wanted); });
    if (it == rules.end())
        return false;
    rules.erase(it);
    return true;
}

// Only spaces and tabs are trimmed. The length is checked after trimming, so 255 characters with
// blanks around them still pass.
std::optional<std::string> ValidAppName(std::string_view name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && blank(name.back()))
        name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxAppNameLength)
        return std::nullopt;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    return std::string(name);
}

std::optional<int> ParseDefaultProfile(std::string_view text) {
    // Only a single digit from 0 to 2 is accepted; "02" and " 1" are rejected.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '2')
        return text[0] - '0';
    // SameName folds case, so "KEEP" and "Keep" are accepted too.
    if (SameName(text, "keep"))
        return kLeaveProfile;
    return std::nullopt;
}

AppProfileRules LoadAppProfileRules(const KeyStore& store) {
    AppProfileRules loaded;
    // A missing count reads as no rules.
    const uint32_t count = store.ReadDword(u"Count").value_or(0);
    // A damaged count cannot make the loop run for ever: the store holds far fewer values.
    for (uint32_t i = 0; i < std::min<uint32_t>(count, 4096); ++i) {
        const std::optional<std::u16string> app = store.ReadString(ValueName("App", i));
        const std::optional<uint32_t> profile = store.ReadDword(ValueName("Profile", i));
        // A missing name, a missing profile or a profile above 2 skips just this index, and the
        // others still load.
        if (!app || !profile || *profile > 2)
            continue;
        const std::optional<std::string> name = ValidAppName(Utf16ToUtf8(*app));
        // The rule goes through Set, so a later stored duplicate (in any case) overwrites the
        // earlier rule's profile and spelling in place.
        if (name)
            loaded.Set(*name, static_cast<int>(*profile));
    }
    const std::optional<uint32_t> stored = store.ReadDword(u"Default");
    // Any stored value outside 0-2, including 0xFFFFFFFF, reads as kLeaveProfile, and so does a
    // missing one.
    loaded.defaultProfile = stored && *stored <= 2 ? static_cast<int>(*stored) : kLeaveProfile;
    // A missing Follow value means following is on.
    loaded.follow = store.ReadDword(u"Follow").value_or(1) != 0;
    return loaded;
}

bool SaveAppProfileRules(KeyStore& store, const AppProfileRules& rules) {
    bool ok = true;
    for (size_t i = 0; i < rules.rules.size(); ++i) {
        // The call comes before "&& ok", so every value is still written after an earlier write
        // has failed.
        ok = store.WriteString(ValueName("App", i), Utf8ToUtf16(rules.rules[i].app)) && ok;
        ok = store.WriteDword(ValueName("Profile", i),
                              static_cast<uint32_t>(rules.rules[i].profile)) &&
             ok;
    }
    // The count last: a reader never sees a rule that is half written. Values past the count
    // are left behind and never read.
    ok = store.WriteDword(u"Count", static_cast<uint32_t>(rules.rules.size())) && ok;
    // kLeaveProfile, and any other default outside 0-2, is stored as kStoredLeave.
    ok = store.WriteDword(u"Default", ValidProfile(rules.defaultProfile)
                                          ? static_cast<uint32_t>(rules.defaultProfile)
                                          : kStoredLeave) &&
         ok;
    ok = store.WriteDword(u"Follow", rules.follow ? 1 : 0) && ok;
    return ok;
}

} // namespace brindle
