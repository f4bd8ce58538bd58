// The device service over the virtual keyboard's socket: the path the program and brindlectl use
// in every end-to-end test.
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "EventLog.h"
#include "core/wire/Report.h"
#include "hidserv/HidService.h"
#include "hidserv/SimBackend.h"
#include "kbdsim/SimServer.h"
#include "kbdsim/VirtualKeyboard.h"

namespace brindle {
namespace {

using test::Event;
using test::EventLog;

// The reconnect interval is short, so the backend notices a keyboard that starts late or restarts
// within the test's waits.
constexpr auto kReconnect = std::chrono::milliseconds(10);

// Each test gets its own temporary directory and socket path. The keyboard server and the device
// service are started separately, so a test can choose which comes first.
class SimBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventLog::Instance().Clear();
        // mkdtemp replaces the X's in `pattern` in place, and dir_ keeps the resulting name.
        char pattern[] = "/tmp/hidserv-sim-XXXXXX";
        dir_ = mkdtemp(pattern);
        socketPath_ = dir_ + "/kbd.sock";
    }
    void TearDown() override {
        // The service goes first, then the server, and only then the directory that holds the
        // socket.
        service_.reset();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    void StartKeyboard() {
        server_ = std::make_unique<SimServer>(keyboard_, socketPath_);
        ASSERT_TRUE(server_->Start());
    }
    void StartService() {
        service_ =
            std::make_unique<HidService>(std::make_unique<SimBackend>(socketPath_, kReconnect));
        ASSERT_TRUE(service_->Start());
    }
    // The request code is computed over the same filter, callback, tag and empty payload that the
    // request passes. The request must then answer 1 with a non-zero unit id.
    uint32_t Listen(const HidDeviceFilter& filter, uint32_t tag) {
        uint32_t unitId = 0;
        const uint32_t code = HidRequestCode(&filter, &EventLog::Callback, tag, nullptr, 0);
        EXPECT_EQ(1, service_->RequestAsyncRead(&filter, &EventLog::Callback, tag, code, &unitId));
        EXPECT_NE(0u, unitId);
        return unitId;
    }
    // This counts the devices matching `filter`. The request code here covers the filter alone,
    // with no callback, tag or payload.
    int Count(const HidDeviceFilter& filter) {
        return service_->RequestGetDeviceCount(
            &filter, nullptr, 0, HidRequestCode(&filter, nullptr, 0, nullptr, 0), nullptr);
    }
    // One report is written to the control interface, and the code covers all kReportSize bytes of
    // it.
    int Send(const Report& report) {
        const HidDeviceFilter filter = test::ControlFilter();
        return service_->RequestWriteOne(
            &filter, nullptr, 0, report.data(), kReportSize,
            HidRequestCode(&filter, nullptr, 0, report.data(), kReportSize), nullptr);
    }
    // This matches a device-change event for one tag that reports `count` devices.
    static bool IsChange(const Event& e, uint32_t tag, uint32_t count) {
        return e.kind == HID_EVENT_DEVICE_CHANGE && e.tag == tag && e.count == count;
    }

    std::string dir_;
    std::string socketPath_;
    VirtualKeyboard keyboard_;
    std::unique_ptr<SimServer> server_;
    std::unique_ptr<HidService> service_;
};

// A settings read written once reaches the lasting read on the control filter. Byte 3 of the
// answer repeats the command. A control answer carries no consumer code, which is recorded as -1.
TEST_F(SimBackendTest, WriteOne_settingsRead_answerReachesLastingRead) {
    StartKeyboard();
    StartService();
    EXPECT_EQ(1, Count(test::ControlFilter()));
    EXPECT_EQ(1, Count(test::ConsumerFilter()));
    // A filter that neither interface matches counts 0.
    EXPECT_EQ(0, Count(test::Filter(0x0001, 0x0006)));
    Listen(test::ControlFilter(), test::kTagCtrl);

    // The last argument of MakeRequest is the address, which the answer echoes in bytes 5 and 6.
    // The delayed-answer test in SimServer_test traces this.
    EXPECT_EQ(1, Send(MakeRequest(cmd::kReadSettings, 44, 0)));
    Event answer;
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return e.kind == HID_EVENT_INPUT; }, &answer));
    EXPECT_EQ(test::kTagCtrl, answer.tag);
    ASSERT_EQ(kReportSize, answer.data.size());
    EXPECT_EQ(kReportId, answer.data[0]);
    EXPECT_EQ(cmd::kReadSettings, answer.data[3]);
    EXPECT_EQ(0, answer.data[7]);
    EXPECT_EQ(64, answer.data[kReportPayloadOffset + 11]);
    EXPECT_EQ(-1, answer.consumerCode);
}

// Every request with a code that does not fit its own arguments returns 0. This covers good+1, an
// arbitrary code, a write's code reused for a read, and a missing filter.
TEST_F(SimBackendTest, RequestCode_wrong_refusedAndNothingSent) {
    StartKeyboard();
    StartService();
    const HidDeviceFilter filter = test::ControlFilter();
    const Report report = MakeRequest(cmd::kBeginTransfer, 0, 0);
    const uint32_t good = HidRequestCode(&filter, nullptr, 0, report.data(), kReportSize);
    uint32_t unitId = 7;
    EXPECT_EQ(0, service_->RequestWriteOne(&filter, nullptr, 0, report.data(), kReportSize,
                                           good + 1, &unitId));
    // A refusal also sets the unit id to 0, here from 7.
    EXPECT_EQ(0u, unitId);
    EXPECT_EQ(0, service_->RequestGetDeviceCount(&filter, nullptr, 0, 12345, nullptr));
    EXPECT_EQ(0, service_->RequestAsyncRead(&filter, &EventLog::Callback, 1, good, &unitId));
    EXPECT_EQ(0, service_->RequestWriteOne(nullptr, nullptr, 0, report.data(), kReportSize, good,
                                           nullptr));
    // The code covers the payload: the same code with one byte changed is refused too.
    Report changed = report;
    changed[10] = 1;
    // The code was computed over the original bytes, so changing byte 10 makes it fail.
    EXPECT_EQ(0, service_->RequestWriteOne(&filter, nullptr, 0, changed.data(), kReportSize, good,
                                           nullptr));
    // One good round trip: the keyboard received that report and none of the refused ones.
    Listen(filter, test::kTagCtrl);
    EXPECT_EQ(1, Send(report));
    ASSERT_TRUE(
        EventLog::Instance().WaitFor([](const Event& e) { return e.kind == HID_EVENT_INPUT; }));
    // The keyboard's log holds only the one report that passed.
    EXPECT_EQ(1u, keyboard_.Log().size());
}

// The service starts before the keyboard, counts 0 devices and names the missing keyboard. A
// lasting read registered then still gets a change to 1 when the keyboard appears, and the problem
// text is cleared. When the server stops, the count falls to 0 and writes return 0. A restart is
// found again through the reconnect interval.
TEST_F(SimBackendTest, KeyboardStartsLater_thenGoesAway_plugAndUnplugEvents) {
    StartService();
    EXPECT_EQ(0, Count(test::ControlFilter()));
    EXPECT_NE(std::string::npos, service_->LastProblem().find("no virtual keyboard listens"));
    Listen(test::ControlFilter(), test::kTagCtrl);

    StartKeyboard();
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return IsChange(e, test::kTagCtrl, 1); }));
    EXPECT_EQ(1, Count(test::ControlFilter()));
    EXPECT_EQ("", service_->LastProblem());

    server_->Stop();
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return IsChange(e, test::kTagCtrl, 0); }));
    EXPECT_EQ(0, Count(test::ControlFilter()));
    EXPECT_EQ(0, Send(MakeRequest(cmd::kBeginTransfer, 0, 0)));

    ASSERT_TRUE(server_->Start()); // reconnects on its own
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return IsChange(e, test::kTagCtrl, 1); }));
}

// The `unplug` command keeps the socket up but detaches the device. Both lasting reads get device
// changes, LastProblem says "unplugged", and writes fail. After `plug`, both filters count 1
// again.
TEST_F(SimBackendTest, CtlUnplugAndPlug_deviceChangesToEveryFilter) {
    StartKeyboard();
    StartService();
    Listen(test::ControlFilter(), test::kTagCtrl);
    Listen(test::ConsumerFilter(), test::kTagCons);

    EXPECT_EQ(0, server_->RunCommand("unplug"));
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return IsChange(e, test::kTagCons, 0); }));
    EXPECT_EQ(0, Count(test::ControlFilter()));
    EXPECT_NE(std::string::npos, service_->LastProblem().find("unplugged"));
    EXPECT_EQ(0, Send(MakeRequest(cmd::kBeginTransfer, 0, 0)));

    EXPECT_EQ(0, server_->RunCommand("plug"));
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& e) { return IsChange(e, test::kTagCtrl, 1); }));
    EXPECT_EQ(1, Count(test::ConsumerFilter()));
}

// `profile-key 2` sends a consumer input with code 0x0401 to the consumer filter's read. It also
// sets settings byte 10, the byte MemoryKeyboard reads as the active profile, to 2.
TEST_F(SimBackendTest, ConsumerNotification_carriesCode) {
    StartKeyboard();
    StartService();
    Listen(test::ConsumerFilter(), test::kTagCons);
    ASSERT_EQ(0, server_->RunCommand("profile-key 2"));
    Event e;
    ASSERT_TRUE(
        EventLog::Instance().WaitFor([](const Event& x) { return x.kind == HID_EVENT_INPUT; }, &e));
    EXPECT_EQ(test::kTagCons, e.tag);
    EXPECT_EQ(0x0401, e.consumerCode);
    EXPECT_EQ(2, keyboard_.Settings()[10]);
}

// The two status bytes reach the keyboard's bank status. The unit id of that request can be
// deleted exactly once, and id 0 never deletes anything.
TEST_F(SimBackendTest, StatusWrite_keyboardRecordsBankStatus) {
    StartKeyboard();
    StartService();
    const HidDeviceFilter filter = test::LocksFilter();
    const uint8_t bank[2] = {5, 3};
    uint32_t unitId = 0;
    EXPECT_EQ(1,
              service_->RequestStatusWrite(
                  &filter, &EventLog::Callback, test::kTagDel, bank, 2,
                  HidRequestCode(&filter, &EventLog::Callback, test::kTagDel, bank, 2), &unitId));
    EXPECT_NE(0u, unitId);
    // A control round trip orders the check after the keyboard handled the status write.
    Listen(test::ControlFilter(), test::kTagCtrl);
    // This return value is not checked; only the answer's arrival is used to order the next check.
    Send(MakeRequest(cmd::kBeginTransfer, 0, 0));
    ASSERT_TRUE(EventLog::Instance().WaitFor(
        [](const Event& x) { return x.kind == HID_EVENT_INPUT && x.tag == test::kTagCtrl; }));
    EXPECT_EQ((std::vector<uint8_t>{5, 3}), keyboard_.BankStatus());
    EXPECT_EQ(1, service_->DeleteRequestFromUnitId(unitId));
    EXPECT_EQ(0, service_->DeleteRequestFromUnitId(unitId));
    EXPECT_EQ(0, service_->DeleteRequestFromUnitId(0));
}

// Two services share one socket, and each holds a lasting read on the control filter: tag 1 here
// and tag 2 in `other`. Each sends a different command, and each answer must reach only the
// service that sent it.
TEST_F(SimBackendTest, TwoClients_eachGetsOnlyItsOwnAnswer) {
    StartKeyboard();
    StartService();
    HidService other(std::make_unique<SimBackend>(socketPath_, kReconnect));
    ASSERT_TRUE(other.Start());
    const HidDeviceFilter filter = test::ControlFilter();
    uint32_t unitId = 0;
    ASSERT_EQ(1, other.RequestAsyncRead(&filter, &EventLog::Callback, 2,
                                        HidRequestCode(&filter, &EventLog::Callback, 2, nullptr, 0),
                                        &unitId));
    Listen(filter, 1);

    EXPECT_EQ(1, Send(MakeRequest(cmd::kReadSettings, 44, 0)));
    const Report mine = MakeRequest(cmd::kReadDefaultKeyTable, 56, 0);
    EXPECT_EQ(1, other.RequestWriteOne(
                     &filter, nullptr, 0, mine.data(), kReportSize,
                     HidRequestCode(&filter, nullptr, 0, mine.data(), kReportSize), nullptr));
    // The two answers arrive on the two clients' own threads, in either order; a wait for one
    // tag would drop an earlier answer of the other, so each answer is taken as it comes.
    Event answers[2];
    bool seen[2] = {false, false};
    // Tags 1 and 2 index `seen` and `answers` as 0 and 1. A repeated tag fails at once instead of
    // overwriting the first answer.
    while (!seen[0] || !seen[1]) {
        Event e;
        ASSERT_TRUE(EventLog::Instance().WaitFor(
            [](const Event& x) { return x.kind == HID_EVENT_INPUT; }, &e))
            << "answers so far: tag 1 " << seen[0] << ", tag 2 " << seen[1];
        ASSERT_TRUE(e.tag == 1 || e.tag == 2) << e.tag;
        ASSERT_FALSE(seen[e.tag - 1]) << "second answer with tag " << e.tag;
        seen[e.tag - 1] = true;
        answers[e.tag - 1] = e;
    }
    ASSERT_EQ(kReportSize, answers[0].data.size());
    ASSERT_EQ(kReportSize, answers[1].data.size());
    EXPECT_EQ(cmd::kReadSettings, answers[0].data[3]);
    EXPECT_EQ(cmd::kReadDefaultKeyTable, answers[1].data[3]);
    // Any input event still left in the log after both answers were taken counts as an extra
    // delivery.
    other.Stop();
    // Each answer arrived once, at its own client only.
    for (const Event& e : EventLog::Instance().Events())
        EXPECT_NE(HID_EVENT_INPUT, e.kind) << "extra answer with tag " << e.tag;
}

} // namespace
} // namespace brindle
