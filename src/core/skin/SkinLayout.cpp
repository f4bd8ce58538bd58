/*
 * Reads a skin layout INI file once into an in-memory document and answers every lookup from it.
 * Each getter checks the optional document, so a layout whose file was not found gives empty text
 * or the parked rectangle instead of failing. Rectangles come from the button section by default
 * and go through ParseSkinRect. "SCREEN" values supply the picture names and the link.
 */
#include "core/skin/SkinLayout.h"

#include "core/platform/Utf.h"
#include "core/skin/SkinKeys.h"

namespace brindle {

namespace {

// Value buffers, in characters including the end: rectangles 260, "SCREEN" values 2048 (the
// 4096-byte buffer of the INI path holder), the link address 261.
constexpr std::size_t kRectBuffer = kSkinRectMaxChars + 1;
// Character counts without the terminator. Value adds one when it passes the buffer size.
constexpr std::size_t kScreenMaxChars = 2047;
constexpr std::size_t kLinkMaxChars = 260;

} // namespace

SkinLayout SkinLayout::Load(const std::string& path, std::string* problem) {
    SkinLayout layout;
    layout.path_ = path;
    layout.document_ = IniDocument::LoadFile(path, problem);
    return layout;
}

SkinLayout SkinLayout::FromBytes(std::string_view bytes, std::string path) {
    SkinLayout layout;
    layout.path_ = std::move(path);
    layout.document_ = IniDocument::FromBytes(bytes);
    return layout;
}

std::string SkinLayout::Value(std::string_view section, std::string_view key,
                              std::size_t maxChars) const {
    if (!document_) {
        return {};
    }
    // The buffer size is maxChars + 1 to include the terminator, so up to maxChars characters come
    // back. A missing key gives "".
    return Utf16ToUtf8(document_->ReadString(U16(section), U16(key), u"", maxChars + 1));
}

SkinRect SkinLayout::Rect(std::string_view key) const {
    return Rect(kButtonSection, key);
}

SkinRect SkinLayout::Rect(std::string_view section, std::string_view key) const {
    if (!document_) {
        // With no file, the missing-rectangle text is parsed, so the result equals a missing
        // key's.
        return ParseSkinRect(kMissingSkinRect);
    }
    std::u16string value =
        document_->ReadString(U16(section), U16(key), U16(kMissingSkinRect), kRectBuffer);
    return ParseSkinRect(Utf16ToUtf8(value));
}

std::string SkinLayout::Screen(std::string_view key) const {
    return Value(kScreenSection, key, kScreenMaxChars);
}

std::string SkinLayout::MainPicture() const {
    return Screen("Main");
}

std::string SkinLayout::MaskPicture() const {
    std::string mask = Screen("Mask");
    // An empty "Mask" falls back to "Main", so a window without a mask is shaped by its background
    // picture.
    return mask.empty() ? MainPicture() : mask;
}

std::string SkinLayout::Link(std::string_view fallback) const {
    std::string link = Value(kScreenSection, "Link", kLinkMaxChars);
    // An empty link is treated like a missing one and gives the fallback.
    return link.empty() ? std::string(fallback) : link;
}

} // namespace brindle
