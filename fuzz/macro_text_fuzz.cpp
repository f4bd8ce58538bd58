// Macro texts as a user might hand them over: any bytes. Parsing never reads past the text, keeps
// every limit, and what it accepts prints to a text that parses to the same actions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/keys/MacroText.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // No language file: key names are the English labels.
    const brindle::TextLookup none;
    const brindle::MacroTextParse parsed = brindle::ParseMacroText(text, {&none, 1});
    if (!parsed.Ok()) {
        Check(parsed.actions.empty());
        Check(parsed.error->line >= 1);
        return 0;
    }
    Check(parsed.actions.size() <= brindle::kMaxMacroActions);

    brindle::MacroRecord macro{};
    for (const brindle::MacroAction& a : parsed.actions) {
        Check(a.delayMs <= brindle::kMaxTypedDelayMs && a.delayMs % 10 == 0);
        Check(a.released == brindle::kActionPressed || a.released == brindle::kActionReleased);
        macro.actions[macro.actionCount++] = a;
    }
    const brindle::MacroTextParse again =
        brindle::ParseMacroText(brindle::PrintMacroText(macro, none), {&none, 1});
    Check(again.Ok());
    Check(again.actions.size() == parsed.actions.size());
    for (std::size_t i = 0; i < parsed.actions.size(); ++i) {
        Check(again.actions[i].delayMs == parsed.actions[i].delayMs);
        Check(again.actions[i].keyCode == parsed.actions[i].keyCode);
        Check(again.actions[i].released == parsed.actions[i].released);
    }
    return 0;
}
