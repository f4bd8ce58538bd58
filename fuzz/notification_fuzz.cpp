// What the keyboard sends without being asked, in any order and of any length: consumer reports
// (bank toggle, profile change, backlight codes and anything else, with or without a report id),
// control-interface reports nobody waits for, and the keyboard's interfaces coming and going. They
// run through the device service (which takes the consumer code out of the report) into the
// device connection with its presence worker, bank and icon threads.
//
// Checks: no crash, hang or sanitizer report; the connection ends idle; the bank status keeps its
// first byte.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/device/DeviceConnection.h"
#include "core/device/DeviceProtocol.h"
#include "core/device/HidServApi.h"
#include "hidserv/HidBackend.h"
#include "hidserv/HidService.h"
#include "hidserv/include/HidServCode.h"

namespace {

using namespace brindle;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The keyboard's three interfaces; reports are injected by the fuzzer, writes are never answered.
class InjectedBackend : public HidBackend {
public:
    HidBackendEvents* events = nullptr;
    std::vector<HidInterfaceInfo> attached;

    bool Start(HidBackendEvents& e) override {
        events = &e;
        e.OnDevicesChanged(attached);
        return true;
    }
    void Stop() override { events = nullptr; }
    int Write(uint32_t, const uint8_t*, size_t) override { return 1; }
    std::string LastProblem() const override { return {}; }
};

HidInterfaceInfo Interface(uint32_t node, uint16_t page, uint16_t usage, bool reportIds) {
    HidInterfaceInfo info;
    info.node = node;
    info.vendorId = HID_VENDOR_ID;
    info.productId = HID_PRODUCT_ID;
    info.collections = {{page, usage}};
    info.reportIds = reportIds;
    info.path = "/dev/hidraw" + std::to_string(node);
    return info;
}

HidService* g_service = nullptr;

HidServApi ServiceApi() {
    HidServApi api;
    api.RequestGetDeviceCount = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                   uint32_t code, uint32_t* unit) {
        return g_service->RequestGetDeviceCount(f, cb, tag, code, unit);
    };
    api.DeleteRequestFromUnitId = [](uint32_t unit) {
        return g_service->DeleteRequestFromUnitId(unit);
    };
    api.RequestWriteOne = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                             const uint8_t* data, uint32_t length, uint32_t code, uint32_t* unit) {
        return g_service->RequestWriteOne(f, cb, tag, data, length, code, unit);
    };
    api.RequestStatusWrite = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag,
                                const uint8_t* data, uint32_t length, uint32_t code,
                                uint32_t* unit) {
        return g_service->RequestStatusWrite(f, cb, tag, data, length, code, unit);
    };
    api.RequestAsyncRead = [](const HidDeviceFilter* f, HidCallback cb, uint32_t tag, uint32_t code,
                              uint32_t* unit) {
        return g_service->RequestAsyncRead(f, cb, tag, code, unit);
    };
    return api;
}

// An owner that accepts every event and shows nothing.
class QuietOwner : public ConnectionEvents {
public:
    void KeyboardArrived() override {}
    void KeyboardLeft() override {}
    void BankToggled() override {}
    void ProfileKeyPressed() override {}
    void ShowRequested() override {}
    void TrayPictureChanged(TrayPicture) override {}
    bool ReadyForNews() override { return true; }
};

constexpr size_t kMaxEvents = 48; // each bank or backlight code starts a short thread

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

    auto backend = std::make_unique<InjectedBackend>();
    InjectedBackend* injected = backend.get();
    const HidInterfaceInfo control = Interface(1, HID_USAGE_PAGE_CONTROL, HID_USAGE_CONTROL, false);
    HidInterfaceInfo consumer = Interface(2, HID_USAGE_PAGE_CONSUMER, HID_USAGE_CONSUMER, true);
    const HidInterfaceInfo locks = Interface(3, 0x0008, 0x0089, false);
    injected->attached = {control, consumer, locks};
    HidService service(std::move(backend));
    if (!service.Start())
        return 0;
    g_service = &service;
    const HidServApi api = ServiceApi();

    ExchangeSettings exchange;
    exchange.answerTimeout = std::chrono::milliseconds(0);
    exchange.lateAnswerWindow = std::chrono::milliseconds(0);
    exchange.retryBackoff = std::chrono::milliseconds(0);
    exchange.staleFlagBackoff = std::chrono::milliseconds(0);
    exchange.endTransferDelay = std::chrono::milliseconds(0);
    DeviceProtocol protocol(api, exchange);
    QuietOwner owner;
    ConnectionSettings connectionSettings;
    connectionSettings.startedHidden = true;
    connectionSettings.initPoll = std::chrono::milliseconds(1);
    connectionSettings.iconPoll = std::chrono::milliseconds(0);
    connectionSettings.iconHold = std::chrono::milliseconds(0);
    {
        DeviceConnection connection(protocol, &owner, connectionSettings);
        connection.StartDeviceConnection();
        for (size_t n = 0; n < kMaxEvents && at < size; ++n) {
            const uint8_t what = next();
            switch (what % 4) {
            case 0:
            case 1: {
                // A report on the consumer or the control interface, of any length.
                const bool onConsumer = what % 4 == 0;
                std::vector<uint8_t> report(next() % (onConsumer ? 8 : 72));
                for (uint8_t& b : report)
                    b = next();
                injected->events->OnInput(onConsumer ? consumer : control, report.data(),
                                          report.size());
                break;
            }
            case 2: {
                // Interfaces come and go.
                std::vector<HidInterfaceInfo> now;
                if (what & 0x10)
                    now.push_back(control);
                if (what & 0x20)
                    now.push_back(consumer);
                if (what & 0x40)
                    now.push_back(locks);
                injected->events->OnDevicesChanged(now);
                break;
            }
            default:
                consumer.reportIds = (what & 0x10) != 0;
                break;
            }
        }
        connection.WaitIdle();
        Check(connection.BankStatus()[0] == 5);
    }
    service.Stop();
    g_service = nullptr;
    return 0;
}
