/*
 * Keeps the user's language choice in the settings key and answers text lookups from the language
 * files and the skin language file. Each lookup takes the cache mutex, builds a file path and asks
 * Document for the parsed file. Document stats the file and parses it again only when the stat
 * data differs from what was cached. When a file is missing, the lookup reads from an empty
 * document instead. Copies share one cache through cache_, so they see the same parsed files and
 * the same read count.
 */
#include "core/lang/Language.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

#include "core/lang/LanguageTables.h"
#include "core/platform/IniDocument.h"
#include "core/platform/SystemLanguage.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

constexpr std::u16string_view kLanguageValue = u"dwLanguageId";
constexpr size_t kTextBuffer = 260; // language file values hold at most 259 characters

// Index 9 passes unchanged and maps to identifier 0, so LanguageFileName(9) is "Lang0000.ini"; -1
// or 10 become 0, Turkish.
int ClampIndex(int index) {
    return (index < 0 || index > kHighestLanguageIndex) ? 0 : index;
}

// Only the first nine entries are searched, so identifier 0 of index 9 is never supported.
bool IsSupported(uint32_t id) {
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguageIds[static_cast<size_t>(i)] == id)
            return true;
    return false;
}

} // namespace

// There is one Entry for each path ever asked for, missing files included. The mutex guards the
// map and the read count, and Document relies on its caller already holding it.
struct Language::FileCache {
    struct Entry {
        bool exists = false;
        off_t size = 0;
        timespec modified{};
        timespec changed{}; // also moves on chmod: a file that became readable is read again
        // Besides size and both times, the inode lets a file swapped in by rename be read again
        // even when the other values match.
        ino_t inode = 0;
        std::optional<IniDocument> document;
    };
    std::mutex mutex;
    std::unordered_map<std::string, Entry> files;
    int reads = 0;
};

const IniDocument* Language::Document(const std::string& path) const {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // operator[] inserts a default entry, with exists false, so a path seen for the first time
    // that is missing compares as unchanged and is not loaded.
    FileCache::Entry& entry = cache_->files[path];
    const bool same = entry.exists == exists &&
                      (!exists || (entry.size == st.st_size && entry.inode == st.st_ino &&
                                   entry.modified.tv_sec == st.st_mtim.tv_sec &&
                                   entry.modified.tv_nsec == st.st_mtim.tv_nsec &&
                                   entry.changed.tv_sec == st.st_ctim.tv_sec &&
                                   entry.changed.tv_nsec == st.st_ctim.tv_nsec));
    if (!same) {
        // The entry is reset first, so a file that has vanished drops its old document and its old
        // stat values.
        entry = FileCache::Entry{};
        entry.exists = exists;
        if (exists) {
            entry.size = st.st_size;
            entry.modified = st.st_mtim;
            entry.changed = st.st_ctim;
            entry.inode = st.st_ino;
            entry.document = IniDocument::LoadFile(path);
            // Counted for every load, whatever LoadFile gives back.
            ++cache_->reads;
        }
    }
    // Points into the map entry. unordered_map keeps element addresses across inserts, but the
    // next call for the same path may replace the document.
    return entry.document ? &*entry.document : nullptr;
}

const IniDocument& Language::EmptyDocument() {
    static const IniDocument empty;
    return empty;
}

int Language::FileReads() const {
    std::lock_guard lock(cache_->mutex);
    return cache_->reads;
}

Language::Language(std::string programFolder, KeyStore& settings,
                   SystemLanguageFunction systemLanguage)
    : programFolder_(std::move(programFolder)), settings_(settings),
      systemLanguage_(systemLanguage ? std::move(systemLanguage) : SystemDefaultLanguageId),
      cache_(std::make_shared<FileCache>()) {
    // An empty folder stays empty, so file names are relative to the working directory; "prog"
    // becomes "prog/".
    if (!programFolder_.empty() && programFolder_.back() != '/')
        programFolder_.push_back('/');
}

uint32_t Language::GetLanguageId() {
    if (const auto stored = settings_.ReadDword(kLanguageValue); stored && *stored != 0)
        return *stored;
    // Always one of the nine: identifier 0 would read as "not chosen yet" next time.
    const uint32_t id = ShippedLanguageFor(systemLanguage_());
    // Example: system identifier 0x080A has primary language 0x0A, like 0x0C0A, so Spanish is
    // chosen and stored.
    settings_.WriteDword(kLanguageValue, id);
    return id;
}

int Language::GetLanguageIndex() {
    // A stored identifier outside the nine gives index 0, Turkish.
    const uint32_t id = GetLanguageId();
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguageIds[static_cast<size_t>(i)] == id)
            return i;
    return 0;
}

bool Language::SetLanguageId(uint32_t id) {
    // Because of the short-circuit, an unsupported identifier, 0 included, never reaches the
    // settings key.
    return IsSupported(id) && settings_.WriteDword(kLanguageValue, id);
}

std::string Language::LanguageFileName(int index) const {
    char name[16];
    // %04X pads to four upper-case hexadecimal digits: index 5 gives "Lang0409.ini".
    std::snprintf(name, sizeof name, "Lang%04X.ini",
                  static_cast<unsigned>(kLanguageIds[static_cast<size_t>(ClampIndex(index))]));
    return programFolder_ + name;
}

std::u16string Language::LookUpText(std::u16string_view key, int index) const {
    std::lock_guard lock(cache_->mutex);
    const IniDocument* doc = Document(LanguageFileName(index));
    // The lock is held across Document and ReadString, because the returned pointer stays valid
    // only while no other call can parse the file again.
    return (doc ? *doc : EmptyDocument()).ReadString(u"TEXT", key, u"#Error", kTextBuffer);
}

std::u16string Language::LookUpModeName(int number, int index) const {
    std::lock_guard lock(cache_->mutex);
    const IniDocument* doc = Document(LanguageFileName(index));
    return (doc ? *doc : EmptyDocument())
        .ReadString(u"Mode", Utf8ToUtf16(std::to_string(number)), u"#Error", kTextBuffer);
}

TextLookup Language::Lookup(int index) const {
    // The lambda holds this, so the Language must outlive every TextLookup it hands out.
    return [this, index](std::u16string_view key) { return LookUpText(key, index); };
}

int Language::ReadSkinLanguage() const {
    std::lock_guard lock(cache_->mutex);
    const IniDocument* doc = Document(programFolder_ + "Skins/language.ini");
    return IniTextToInt(
        (doc ? *doc : EmptyDocument()).ReadString(u"LANGUAGE", u"language", u" ", kTextBuffer));
}

SkinLanguageTexts Language::ReadSkinLanguageTexts() const {
    // ReadSkinLanguage runs before the lock is taken. It locks the same std::mutex, which is not
    // recursive, so calling it under the lock would deadlock.
    const std::u16string_view section = ReadSkinLanguage() == 1 ? u"ENGINSH" : u"CHINESE";
    std::lock_guard lock(cache_->mutex);
    const IniDocument* doc = Document(programFolder_ + "Skins/language.ini");
    const IniDocument& d = doc ? *doc : EmptyDocument();
    return SkinLanguageTexts{d.ReadString(section, u"MAIN_MINIMIZE_PROMPT", u" ", kTextBuffer),
                             d.ReadString(section, u"MAIN_MENU_PROMPT", u" ", kTextBuffer),
                             d.ReadString(section, u"MAIN_CLOSE_PROMPT", u" ", kTextBuffer)};
}

} // namespace brindle
