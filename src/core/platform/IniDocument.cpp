/*
 * Holds an INI file as its raw lines, each with its own line ending, so that a change rewrites
 * only the lines it touches and every other byte is written back as read. Parse notes the encoding
 * from a leading byte order mark and splits the bytes into lines. Reindex decodes each line to
 * UTF-16, sorts it into section, key or other, and fills two tables keyed by case-folded names:
 * section name to line number, and section line plus key to line number. Lookups go through those
 * tables; SetValue edits or inserts raw lines and then reindexes, and ToBytes joins the lines
 * behind the mark.
 */
#include "core/platform/IniDocument.h"

#include "core/platform/AtomicFile.h"
#include "core/platform/Utf.h"

namespace brindle {

namespace {

// A line feed is not blank, so Trim never removes one; Reindex cuts line ends off itself, and
// SetValue refuses them through HasLineBreak.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::u16string Fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        c = FoldIniCase(c);
    return out;
}

std::u16string KeyIndex(size_t sectionLine, std::u16string_view foldedKey) {
    std::u16string index = Utf8ToUtf16(std::to_string(sectionLine));
    index.push_back(u'\0');
    index.append(foldedKey);
    return index;
}

// Only one pair that both opens and closes the value is removed: "\"x\"" gives x, while a lone
// "\"" is kept, since it is shorter than two units.
std::u16string StripQuotes(std::u16string_view value) {
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.substr(1, value.size() - 2);
    return std::u16string(value);
}

// Cuts to at most `units` UTF-16 units without leaving half a surrogate pair.
std::u16string CutTo(std::u16string_view text, size_t units) {
    if (text.size() <= units)
        return std::u16string(text);
    // For text "ab" followed by a surrogate pair and units 3, unit 2 is a high surrogate, so only
    // "ab" is kept.
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF)
        --units;
    return std::u16string(text.substr(0, units));
}

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

} // namespace

// Only raw is set here; kind, name, value and blank are filled by Reindex, so lines_ must be
// reindexed after every change before any lookup.
IniDocument::Line IniDocument::MakeLine(std::string raw) {
    Line line;
    line.raw = std::move(raw);
    return line;
}

// One UTF-16 unit at a time and without a locale: ASCII capitals and some Latin-1, Latin
// Extended-A, Greek, Cyrillic and fullwidth capitals become small letters, and every other unit,
// surrogates included, is returned unchanged.
char16_t FoldIniCase(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 0x20);
    if (c < 0xC0)
        return c;
    // U+00C4 becomes U+00E4 and U+0410 becomes U+0430; U+00D7 and U+03A2 are skipped inside their
    // ranges.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 0x20);
    // These sit 0x50 below their small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    // Latin Extended-A pairs capitals and small letters as even/odd or odd/even neighbours.
    if ((c >= 0x100 && c <= 0x137 && c % 2 == 0) || (c >= 0x14A && c <= 0x177 && c % 2 == 0) ||
        (c >= 0x139 && c <= 0x148 && c % 2 == 1) || (c >= 0x179 && c <= 0x17E && c % 2 == 1))
        return static_cast<char16_t>(c + 1);
    if (c >= 0xFF21 && c <= 0xFF3A) // fullwidth Latin capitals
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// Reads leading digits only: "12abc" gives 12, and "abc" or a lone sign gives 0. Digits are summed
// in an unsigned 32-bit value, so a number too large wraps modulo 2^32 instead of failing.
int IniTextToInt(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == u'\n'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - u'0');
    // For "-5" the value 5 becomes 0u - 5, which turns back into -5 when cast to int.
    if (negative)
        value = 0u - value;
    return static_cast<int>(value);
}

// The bytes are viewed as characters in place; Parse copies each line into its own string.
IniDocument IniDocument::FromBytes(std::span<const uint8_t> bytes) {
    return FromBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

IniDocument IniDocument::FromBytes(std::string_view bytes) {
    IniDocument doc;
    doc.Parse(bytes);
    return doc;
}

// Files above kMaxIniFileSize are refused unread. A missing, unreadable or oversized file all give
// nullopt, with the reason in problem when the caller passed one.
std::optional<IniDocument> IniDocument::LoadFile(const std::string& path, std::string* problem) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxIniFileSize, problem))
        return std::nullopt;
    return FromBytes(std::string_view(bytes));
}

void IniDocument::Parse(std::string_view bytes) {
    lines_.clear();
    encoding_ = IniEncoding::Utf8;
    // Only these three marks are recognised; a UTF-16 file without a mark is read as UTF-8.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        encoding_ = IniEncoding::Utf8Bom;
        bytes.remove_prefix(3);
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        encoding_ = IniEncoding::Utf16Le;
        bytes.remove_prefix(2);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        encoding_ = IniEncoding::Utf16Be;
        bytes.remove_prefix(2);
    }
    const bool wide = encoding_ == IniEncoding::Utf16Le || encoding_ == IniEncoding::Utf16Be;
    const size_t unit = wide ? 2 : 1;
    // A last odd byte of a UTF-16 file is half a character: it is dropped, or a line added after
    // it would be read shifted by one byte.
    if (wide && bytes.size() % 2 != 0)
        bytes.remove_suffix(1);
    size_t start = 0;
    size_t i = 0;
    // In UTF-16 files a line feed is checked only at even offsets, so a 0x0A byte inside another
    // character does not split the line. Each line keeps its own ending, which is what lets
    // ToBytes give the file back unchanged.
    while (i + unit <= bytes.size()) {
        bool newline;
        if (!wide)
            newline = bytes[i] == '\n';
        else if (encoding_ == IniEncoding::Utf16Le)
            newline = bytes[i] == '\n' && bytes[i + 1] == '\0';
        else
            newline = bytes[i] == '\0' && bytes[i + 1] == '\n';
        i += unit;
        if (newline) {
            lines_.push_back(MakeLine(std::string(bytes.substr(start, i - start))));
            start = i;
        }
    }
    // A last line without a line break is kept as it is, with no break added.
    if (start < bytes.size())
        lines_.push_back(MakeLine(std::string(bytes.substr(start))));
    Reindex();
}

// In UTF-16 an odd last byte is left out of the decoded text, since the loop needs both bytes of a
// unit.
std::u16string IniDocument::Decode(std::string_view raw) const {
    if (encoding_ == IniEncoding::Utf8 || encoding_ == IniEncoding::Utf8Bom)
        return Utf8ToUtf16(raw);
    std::u16string out;
    out.reserve(raw.size() / 2);
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto lo = static_cast<uint8_t>(raw[i]);
        const auto hi = static_cast<uint8_t>(raw[i + 1]);
        out.push_back(encoding_ == IniEncoding::Utf16Le ? static_cast<char16_t>(lo | (hi << 8))
                                                        : static_cast<char16_t>(hi | (lo << 8)));
    }
    return out;
}

std::string IniDocument::Encode(std::u16string_view text) const {
    if (encoding_ == IniEncoding::Utf8 || encoding_ == IniEncoding::Utf8Bom)
        return Utf16ToUtf8(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        if (encoding_ == IniEncoding::Utf16Le) {
            out.push_back(lo);
            out.push_back(hi);
        } else {
            out.push_back(hi);
            out.push_back(lo);
        }
    }
    return out;
}

// Called after every change because both tables store line numbers, which an inserted line shifts.
void IniDocument::Reindex() {
    sections_.clear();
    keys_.clear();
    std::optional<size_t> section;
    for (size_t n = 0; n < lines_.size(); ++n) {
        Line& line = lines_[n];
        line.kind = LineKind::Other;
        line.name.clear();
        line.value.clear();
        std::u16string text = Decode(line.raw);
        while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
            text.pop_back();
        const std::u16string_view body = Trim(text);
        line.blank = body.empty();
        // Lines starting with ';' are comments and stay Other, but they still count as non-blank
        // when SetValue looks for the end of a section.
        if (body.empty() || body.front() == u';')
            continue;
        // A '[' with no ']' makes the line Other. Anything after the first ']' is ignored, so
        // "[Main] x" names the section "Main".
        if (body.front() == u'[') {
            const size_t close = body.find(u']');
            if (close == std::u16string_view::npos)
                continue;
            line.kind = LineKind::Section;
            line.name = Trim(body.substr(1, close - 1));
            section = n;
            sections_.emplace(Fold(line.name), n);
            continue;
        }
        // The name ends at the first '=', so "a = b=c" gives key "a" with value "b=c".
        const size_t eq = body.find(u'=');
        if (eq == std::u16string_view::npos)
            continue;
        line.kind = LineKind::Key;
        line.name = Trim(body.substr(0, eq));
        line.value = Trim(body.substr(eq + 1));
        // Keys above the first section line are kept in lines_ but never indexed, so no lookup can
        // find them.
        if (section)
            keys_.emplace(KeyIndex(*section, Fold(line.name)), n);
    }
}

std::optional<size_t> IniDocument::FindSectionLine(std::u16string_view section) const {
    const auto it = sections_.find(Fold(Trim(section)));
    if (it == sections_.end())
        return std::nullopt;
    return it->second;
}

std::optional<size_t> IniDocument::FindKeyLine(size_t sectionLine, std::u16string_view key) const {
    const auto it = keys_.find(KeyIndex(sectionLine, Fold(Trim(key))));
    if (it == keys_.end())
        return std::nullopt;
    return it->second;
}

// Gives the value as written, quotes included; Find strips them.
std::optional<std::u16string> IniDocument::FindRaw(std::u16string_view section,
                                                   std::u16string_view key) const {
    const auto sectionLine = FindSectionLine(section);
    if (!sectionLine)
        return std::nullopt;
    const auto keyLine = FindKeyLine(*sectionLine, key);
    if (!keyLine)
        return std::nullopt;
    return lines_[*keyLine].value;
}

std::optional<std::u16string> IniDocument::Find(std::u16string_view section,
                                                std::u16string_view key) const {
    std::optional<std::u16string> raw = FindRaw(section, key);
    if (!raw)
        return std::nullopt;
    return StripQuotes(*raw);
}

bool IniDocument::HasSection(std::u16string_view section) const {
    return FindSectionLine(section).has_value();
}

// At most bufferSize - 1 units come back, leaving room for a terminator: bufferSize 4 with value
// "hello" gives "hel", and bufferSize 0 gives an empty string even when the key exists.
std::u16string IniDocument::ReadString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultValue, size_t bufferSize) const {
    if (bufferSize == 0)
        return {};
    const auto value = Find(section, key);
    return CutTo(value ? std::u16string_view(*value) : defaultValue, bufferSize - 1);
}

// Only a missing or empty value gives defaultValue; a value such as "abc" gives 0.
int IniDocument::ReadInt(std::u16string_view section, std::u16string_view key,
                         int defaultValue) const {
    const auto value = Find(section, key);
    if (!value || value->empty())
        return defaultValue;
    return IniTextToInt(*value);
}

// The first line that ends in a line feed decides: "\r\n" when a carriage return comes before it,
// "\n" otherwise.
std::string IniDocument::NewLine() const {
    // Follow the file's own line ends; new files get '\n'.
    for (const Line& line : lines_) {
        const std::u16string text = Decode(line.raw);
        if (text.size() >= 2 && text[text.size() - 1] == u'\n' && text[text.size() - 2] == u'\r')
            return Encode(u"\r\n");
        if (!text.empty() && text.back() == u'\n')
            return Encode(u"\n");
    }
    return Encode(u"\n");
}

bool IniDocument::EndsWithLineBreak(const std::string& raw) const {
    const std::u16string text = Decode(raw);
    return !text.empty() && text.back() == u'\n';
}

// Every change made here is followed by Reindex, so lookups see it at once; the key is written in
// the caller's spelling, not the file's.
bool IniDocument::SetValue(std::u16string_view section, std::u16string_view key,
                           std::u16string_view value) {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    // Each refused input would be read back differently: a ']' ends the header early, an '='
    // splits the key, and a leading '[' or ';' turns the line into a section or a comment.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value) || section.find(u']') != std::u16string_view::npos ||
        key.find(u'=') != std::u16string_view::npos || key.front() == u'[' || key.front() == u';')
        return false;

    const std::string nl = NewLine();
    std::u16string text(key);
    text.push_back(u'=');
    text.append(value);
    const std::string keyLine = Encode(text);

    const auto sectionLine = FindSectionLine(section);
    if (sectionLine) {
        // The whole line is replaced, so the old spelling of the key is lost, and its old ending
        // is kept.
        if (const auto existing = FindKeyLine(*sectionLine, key)) {
            Line& line = lines_[*existing];
            // Keep the line's own ending (none on a last line without one).
            std::string ending;
            const std::u16string old = Decode(line.raw);
            if (old.size() >= 2 && old.substr(old.size() - 2) == u"\r\n")
                ending = Encode(u"\r\n");
            else if (!old.empty() && old.back() == u'\n')
                ending = Encode(u"\n");
            line.raw = keyLine + ending;
            Reindex();
            return true;
        }
        // After the last non-blank line of the section, before blank lines that separate it
        // from the next one.
        size_t last = *sectionLine;
        for (size_t n = *sectionLine + 1; n < lines_.size(); ++n) {
            if (lines_[n].kind == LineKind::Section)
                break;
            if (!lines_[n].blank)
                last = n;
        }
        // Without this, a last line lacking a break would run into the inserted key line.
        if (!EndsWithLineBreak(lines_[last].raw))
            lines_[last].raw += nl;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1),
                      MakeLine(keyLine + nl));
        Reindex();
        return true;
    }

    // An unknown section is added at the end of the file, with the key line right after its
    // header.
    if (!lines_.empty() && !EndsWithLineBreak(lines_.back().raw))
        lines_.back().raw += nl;
    std::u16string header = u"[";
    header.append(section);
    header.push_back(u']');
    lines_.push_back(MakeLine(Encode(header) + nl));
    lines_.push_back(MakeLine(keyLine + nl));
    Reindex();
    return true;
}

// Untouched lines come out byte for byte as they were read; an odd last byte that Parse dropped
// from a UTF-16 file is not written back.
std::vector<uint8_t> IniDocument::ToBytes() const {
    std::string out;
    switch (encoding_) {
    case IniEncoding::Utf8Bom:
        out = "\xEF\xBB\xBF";
        break;
    case IniEncoding::Utf16Le:
        out = "\xFF\xFE";
        break;
    case IniEncoding::Utf16Be:
        out = "\xFE\xFF";
        break;
    case IniEncoding::Utf8:
        break;
    }
    for (const Line& line : lines_)
        out += line.raw;
    return std::vector<uint8_t>(out.begin(), out.end());
}

} // namespace brindle
