// The running instance's mailbox on whatever a local process of the same user sends: a request is
// taken only when it is exactly one message, and what is taken is what was sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/app/InstanceListener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto message = brindle::DecodeInstanceRequest(std::span<const unsigned char>(data, size));
    if (message.has_value() != (size == brindle::kInstanceRequestSize))
        __builtin_trap();
    if (message) {
        const auto again = brindle::EncodeInstanceRequest(*message);
        if (std::memcmp(again.data(), data, size) != 0)
            __builtin_trap();
    }
    return 0;
}
