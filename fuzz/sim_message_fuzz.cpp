// The virtual keyboard's socket messages (both directions use one decoder): a message is taken
// only with a known type and interface and a body that lies inside the bytes received.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hidserv/SimWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto message = brindle::DecodeSimMessage(bytes);
    if (!message)
        return 0;
    const uint8_t* end = data + size;
    if (message->body.size() > brindle::kSimMaxBody ||
        message->body.data() != data + brindle::kSimHeaderSize ||
        message->body.data() + message->body.size() > end)
        __builtin_trap();
    // Encoding what was decoded gives the message's own bytes back.
    const auto again = brindle::EncodeSimMessage(message->type, message->iface, message->body);
    if (again.size() > size || !std::equal(again.begin(), again.end(), data))
        __builtin_trap();
    return 0;
}
