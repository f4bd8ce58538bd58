/*
 * Reads and writes the per-profile user lighting mode INI files. Reads fall back to the default
 * set while a profile has no file of its own. Each write first seeds the profile's file from the
 * default set, then edits its INI document and rewrites it atomically, so on failure the file
 * stays as it was. The value parsing and formatting helpers keep colours within 0..255 and read
 * broken fields as 0.
 */
#include "core/lighting/UserModeFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <sys/stat.h>

#include "core/platform/AtomicFile.h"
#include "core/platform/IniFile.h"

namespace brindle {

namespace {

// The value buffers the file format was made with: 260 characters for names, 64 for numbers.
constexpr size_t kNameBuffer = 261;
constexpr size_t kValueBuffer = 64;

// The text holds only ASCII digits and a minus sign, so widening each char gives the same
// characters.
std::u16string Decimal(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string ModeSection(int mode) {
    return u"Mode" + Decimal(mode);
}

// Up to `count` comma-separated decimal numbers (blanks around them, an optional sign); a field
// that does not parse and every field after it read as 0.
void ParseNumbers(std::u16string_view text, int* out, int count) {
    // Zeroing first means every field after the one that stops parsing reads as 0.
    std::fill(out, out + count, 0);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
            negative = text[at++] == u'-';
        const size_t digitsFrom = at;
        long long value = 0;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            // The value is capped at INT_MAX so long digit runs cannot overflow: "99999999999"
            // parses as INT_MAX, which ToByte then clamps to 255.
            value = std::min<long long>(value * 10 + (text[at] - u'0'), INT_MAX);
            ++at;
        }
        // A field without digits ends the parse, so "12,x,5" gives 12, 0, 0.
        if (at == digitsFrom)
            return;
        out[i] = static_cast<int>(negative ? -value : value);
        while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
        // Without a comma the remaining fields stay 0: "1 2" gives 1, 0.
        if (at >= text.size() || text[at] != u',')
            return;
        ++at;
    }
}

uint8_t ToByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

std::optional<IniDocument> LoadForEdit(const std::string& path) {
    if (auto doc = IniDocument::LoadFile(path))
        return doc;
    // Only a file that does not exist yet may be started afresh.
    struct stat st {};
    // A file that exists but failed to load gives nothing, so the edit is refused instead of
    // replacing that file with an empty document. Only ENOENT starts a new document.
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return std::nullopt;
    return IniDocument();
}

} // namespace

Rgb ParseColourValue(std::u16string_view text) {
    int v[3];
    ParseNumbers(text, v, 3);
    return {ToByte(v[0]), ToByte(v[1]), ToByte(v[2])};
}

KeySlotColour ParseKeySlotValue(std::u16string_view text) {
    int v[4];
    ParseNumbers(text, v, 4);
    // A missing fourth field parses as 0, so "10,20,30" reads as a painted key, not one following
    // the base.
    return {{ToByte(v[0]), ToByte(v[1]), ToByte(v[2])}, v[3] != 0};
}

std::u16string FormatColourValue(Rgb colour) {
    return Decimal(colour.red) + u"," + Decimal(colour.green) + u"," + Decimal(colour.blue);
}

std::u16string FormatKeySlotValue(KeySlotColour value) {
    return FormatColourValue(value.colour) + u"," + (value.followsBase ? u"1" : u"0");
}

UserModeFiles::UserModeFiles(std::string userFolder, std::string defaultFile)
    : userFolder_(std::move(userFolder)), defaultFile_(std::move(defaultFile)) {}

std::string UserModeFiles::ProfileFile(int profile) const {
    std::string folder = userFolder_;
    // An empty folder yields a bare relative file name.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "UserDengColor_" + std::to_string(profile) + ".userd";
}

bool UserModeFiles::Exists(const std::string& path) {
    struct stat st {};
    // Any lstat failure other than ENOENT counts as existing, so such a path is neither seeded
    // over nor replaced by the default set for reads.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string UserModeFiles::ReadPath(int profile) const {
    const std::string path = ProfileFile(profile);
    return Exists(path) ? path : defaultFile_;
}

bool UserModeFiles::SeedProfileFile(int profile) const {
    const std::string path = ProfileFile(profile);
    // A profile that already has its file, or a missing default set, needs no seeding and counts
    // as success.
    if (Exists(path) || !Exists(defaultFile_))
        return true;
    std::string bytes;
    if (!ReadWholeFile(defaultFile_, bytes))
        return true; // nothing to start from: the first write starts the file afresh
    return WriteFileAtomically(
        path,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

int UserModeFiles::ReadCurrentUserMode(int profile) const {
    return ReadIniInt(ReadPath(profile), u"PRESENTMODE", u"mode", 0);
}

bool UserModeFiles::WriteCurrentUserMode(int profile, int mode) const {
    if (!SeedProfileFile(profile))
        return false;
    const std::string path = ProfileFile(profile);
    // Seeding first means the default set's other lines survive this single-key write.
    return WriteIniString(path, u"PRESENTMODE", u"mode", Decimal(mode));
}

std::u16string UserModeFiles::ReadUserModeName(int profile, int mode) const {
    // A mode with no name reads as "0".
    return ReadIniString(ReadPath(profile), u"MODENAME", Decimal(mode), u"0", kNameBuffer);
}

bool UserModeFiles::WriteUserModeName(int profile, int mode, std::u16string_view name) const {
    if (!SeedProfileFile(profile))
        return false;
    const std::string path = ProfileFile(profile);
    return WriteIniString(path, u"MODENAME", Decimal(mode), name);
}

void UserModeFiles::ReadUserModeTools(int profile, int mode, UserModeState& state) const {
    // An unreadable or missing file becomes an empty document, so every value falls back to its
    // default.
    const auto doc = IniDocument::LoadFile(ReadPath(profile)).value_or(IniDocument());
    const std::u16string section = ModeSection(mode);
    state.tool =
        doc.ReadInt(section, u"tool", 0) == 1 ? UserTool::BaseColour : UserTool::PaintColour;
    state.baseColour = ParseColourValue(doc.ReadString(section, u"jcolor", u"0,0,0", kValueBuffer));
    state.paintColour = ParseColourValue(doc.ReadString(section, u"color", u"0,0,0", kValueBuffer));
}

bool UserModeFiles::EditProfileFile(int profile,
                                    const std::function<bool(IniDocument&)>& edit) const {
    if (!SeedProfileFile(profile))
        return false;
    const std::string path = ProfileFile(profile);
    auto doc = LoadForEdit(path);
    // The steps short-circuit, so a failed seed, load or edit writes nothing.
    return doc && edit(*doc) && WriteFileAtomically(path, doc->ToBytes());
}

bool UserModeFiles::WriteUserModeTools(int profile, int mode, const UserModeState& state) const {
    return EditProfileFile(profile, [&](IniDocument& doc) {
        const std::u16string section = ModeSection(mode);
        return doc.SetValue(section, u"tool", Decimal(static_cast<int>(state.tool))) &&
               doc.SetValue(section, u"jcolor", FormatColourValue(state.baseColour)) &&
               doc.SetValue(section, u"color", FormatColourValue(state.paintColour));
    });
}

KeySlotColour UserModeFiles::ReadKeySlot(int profile, int mode, int slot) const {
    // An absent slot reads as red and following the base colour.
    return ParseKeySlotValue(ReadIniString(ReadPath(profile), ModeSection(mode), Decimal(slot),
                                           u"255,0,0,1", kValueBuffer));
}

std::array<KeySlotColour, 126> UserModeFiles::ReadKeySlots(int profile, int mode) const {
    const auto doc = IniDocument::LoadFile(ReadPath(profile)).value_or(IniDocument());
    const std::u16string section = ModeSection(mode);
    // The document is loaded once for all 126 reads, instead of once per slot.
    std::array<KeySlotColour, 126> slots;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        slots[slot] = ParseKeySlotValue(
            doc.ReadString(section, Decimal(int(slot)), u"255,0,0,1", kValueBuffer));
    return slots;
}

bool UserModeFiles::WriteKeySlot(int profile, int mode, int slot, KeySlotColour value) const {
    const KeySlotWrite one{slot, value};
    return WriteKeySlots(profile, mode, std::span<const KeySlotWrite>(&one, 1));
}

bool UserModeFiles::WriteKeySlots(int profile, int mode,
                                  std::span<const KeySlotWrite> slots) const {
    return EditProfileFile(profile, [&](IniDocument& doc) {
        const std::u16string section = ModeSection(mode);
        for (const KeySlotWrite& w : slots)
            if (!doc.SetValue(section, Decimal(w.slot), FormatKeySlotValue(w.value)))
                return false;
        return true;
    });
}

bool UserModeFiles::RestoreUserModes(int profile) const {
    std::string bytes;
    // If the default set cannot be read, the profile's file is written empty.
    if (!ReadWholeFile(defaultFile_, bytes))
        bytes.clear();
    const std::string path = ProfileFile(profile);
    return WriteFileAtomically(
        path,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

bool UserModeFiles::PutBackColours(int profile, std::string_view saved) const {
    const IniDocument before = IniDocument::FromBytes(saved);
    return EditProfileFile(profile, [&](IniDocument& doc) {
        // A value missing from either reads as its default there; only values that differ are
        // written, so the file gains no lines it did not need.
        auto take = [&](std::u16string_view section, std::u16string_view key,
                        std::u16string_view defaultValue) {
            const std::u16string fallback(defaultValue);
            const std::u16string want = before.Find(section, key).value_or(fallback);
            // Both sides apply the same default, so a value that is absent in one copy and equal
            // to the default in the other counts as unchanged and is not written.
            return doc.Find(section, key).value_or(fallback) == want ||
                   doc.SetValue(section, key, want);
        };
        bool set = take(u"PRESENTMODE", u"mode", u"0");
        // The loop stops at the first failed set, and EditProfileFile then discards the whole
        // edit.
        for (int mode = 0; mode < kUserModeCount && set; ++mode) {
            const std::u16string section = ModeSection(mode);
            set = take(section, u"jcolor", u"0,0,0");
            for (int slot = 0; slot < 126 && set; ++slot)
                set = take(section, Decimal(slot), u"255,0,0,1");
        }
        return set;
    });
}

} // namespace brindle
