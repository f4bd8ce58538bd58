/*
 * Drives a DeviceConnection against the scripted FakeHidServ keyboard and checks the ordered event
 * strings the ConnectionRecorder port collects on start, plug, unplug, a pulled-out write and
 * consumer keys. Each test builds the connection with Start, whose hooks copy the factory table
 * and collect shown messages. Each test then calls Settle before asserting, so every queued answer
 * and event has been handled. Fast and FastConnection cut time-outs, back-offs and polls to
 * milliseconds, so failing exchanges end quickly.
 */
#include "core/device/DeviceConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "ConnectionRecorder.h"
#include "FakeHidServ.h"

namespace brindle {
namespace {

using testing::ConnectionRecorder;
using testing::FakeHidServ;

// Collects every info text in shown, guarded by mutex; AskYesNo answers no to every question.
class Messages : public UserMessages {
public:
    void ShowInfo(const std::u16string& text) override {
        std::lock_guard lock(mutex);
        shown.push_back(text);
    }
    bool AskYesNo(const std::u16string&) override { return false; }
    std::mutex mutex;
    std::vector<std::u16string> shown;
};

// Answers time out after 30 ms and every back-off and delay is zero, so an unanswered attempt
// costs tens of milliseconds rather than a real wait.
ExchangeSettings Fast() {
    ExchangeSettings s;
    s.answerTimeout = std::chrono::milliseconds(30);
    s.retryBackoff = s.staleFlagBackoff = s.endTransferDelay = std::chrono::milliseconds(0);
    return s;
}

ConnectionSettings FastConnection(bool hidden = false) {
    ConnectionSettings s;
    s.startedHidden = hidden;
    // One millisecond for each poll and the icon hold keeps the connection's waits short; hidden
    // becomes startedHidden, which the hidden test shows suppresses the show event.
    s.initPoll = s.iconPoll = s.iconHold = std::chrono::milliseconds(1);
    return s;
}

// Strings the recorder's event log is compared with, as whole ordered lists.
const std::string kProf = "arrived";
const std::string kRemoved = "left";
const std::string kOpen = "show";

class DeviceConnectionTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so keyboard already exists when protocol is made
    // from the fake's entry points, and keyboard is destroyed last.
    DeviceConnectionTest() : protocol(FakeHidServ::Api(), Fast()) {}

    std::unique_ptr<DeviceConnection> Start(bool hidden = false) {
        ConnectionHooks hooks;
        // Copies the table under factoryMutex; when the table reads fail it is not called, so
        // factoryTable stays empty.
        hooks.factoryTableRead = [this](std::span<const uint8_t, kKeyTableSize> t) {
            std::lock_guard lock(factoryMutex);
            factoryTable.assign(t.begin(), t.end());
        };
        hooks.messages = &messages;
        // Returns the key itself, so messages.shown holds resource keys such as the prompt checked
        // below.
        hooks.lookUp = [](std::u16string_view key) { return std::u16string(key); };
        auto c = std::make_unique<DeviceConnection>(protocol, &port, FastConnection(hidden),
                                                    std::move(hooks));
        c->StartDeviceConnection();
        return c;
    }
    // Delivers pending events, then waits for the connection's threads.
    void Settle(DeviceConnection& c) {
        // Flushing first means every event already queued in the fake reaches the connection
        // before WaitIdle waits on it.
        keyboard.Flush();
        c.WaitIdle();
    }

    FakeHidServ keyboard;
    DeviceProtocol protocol;
    ConnectionRecorder port;
    Messages messages;
    std::mutex factoryMutex;
    std::vector<uint8_t> factoryTable;
};

TEST_F(DeviceConnectionTest, Start_keyboardPresent_readsTablesThenShowsOnce) {
    // With byte 11 set to 32, the expected macro capacity is 32 * 128 = 4096 bytes.
    keyboard.settings[11] = 32;
    auto c = Start();
    Settle(*c);
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kProf, "tray attached", kOpen}));
    EXPECT_EQ(factoryTable, keyboard.factory);
    EXPECT_EQ(c->MacroCapacity(), 32 * 128);
    const auto log = keyboard.Log();
    ASSERT_EQ(log.size(), 8u); // seven factory-table chunks, then the settings block
    EXPECT_EQ(log[0][3], cmd::kReadDefaultKeyTable);
    EXPECT_EQ(log[7][3], cmd::kReadSettings);

    port.Clear();
    keyboard.Plug(3); // the same count again: nothing runs
    Settle(*c);
    EXPECT_TRUE(port.Events().empty());
}

TEST_F(DeviceConnectionTest, Start_hidden_attachesWithoutShowing) {
    auto c = Start(true);
    Settle(*c);
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kProf, "tray attached"}));
}

TEST_F(DeviceConnectionTest, Start_noKeyboard_laterAttachDoesNotShow) {
    keyboard.present = 0;
    auto c = Start();
    Settle(*c);
    EXPECT_TRUE(port.Events().empty()); // count 0 = the last known count: nothing to run
    EXPECT_TRUE(keyboard.Log().empty());
    EXPECT_TRUE(c->AutoShowDone());

    keyboard.Plug(3);
    Settle(*c);
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kProf, "tray attached"}));
}

TEST_F(DeviceConnectionTest, Unplug_hidesAndForgetsProfile_replugRunsAttachAgain) {
    auto c = Start();
    Settle(*c);
    ASSERT_EQ(protocol.GetActiveProfile(), 0);
    port.Clear();

    keyboard.Plug(0);
    Settle(*c);
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kRemoved, "tray none"}));
    EXPECT_EQ(c->LastKnownCount(), 0);

    keyboard.Plug(3);
    Settle(*c);
    // Cleared after the replug's own reports, so the log counts only what GetActiveProfile sends.
    keyboard.ClearLog();
    EXPECT_EQ(protocol.GetActiveProfile(), 0);
    EXPECT_EQ(keyboard.Log().size(), 1u); // the cache was emptied by the removal
    EXPECT_EQ(port.Events(),
              (std::vector<std::string>{kRemoved, "tray none", kProf, "tray attached"}));
}

TEST_F(DeviceConnectionTest, PullOutDuringChunkedWrite_failsThenReplugAttaches) {
    auto c = Start();
    Settle(*c);
    port.Clear();
    std::vector<uint8_t> table(kKeyTableSize, 9);
    // The fourth write from here is logged but unanswered and queues a count-0 device change, so
    // the chunked write fails partway.
    keyboard.UnplugAfter(4);
    EXPECT_LT(protocol.WriteKeyTable(table.data(), 0), 1);
    Settle(*c);
    EXPECT_TRUE(port.WaitFor("tray none"));
    keyboard.Plug(3);
    Settle(*c);
    EXPECT_EQ(port.Events(),
              (std::vector<std::string>{kRemoved, "tray none", kProf, "tray attached"}));
}

TEST_F(DeviceConnectionTest, PresenceWorker_waitsForInitialisationBeforeTrayIcon) {
    // While the recorder is not ready, only the profile event may appear; the tray icon waits
    // until ready is set.
    port.ready = false;
    auto c = Start();
    ASSERT_TRUE(port.WaitFor(kProf));
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kProf}));
    port.ready = true;
    Settle(*c);
    EXPECT_EQ(port.Events(), (std::vector<std::string>{kProf, "tray attached", kOpen}));
}

TEST_F(DeviceConnectionTest, Attach_tablesUnreadable_promptsAndKeepsCapacity) {
    // Every answer in the next 1000 carries status 0xFF, so the table reads fail, the prompt is
    // shown and capacity stays 0.
    keyboard.Status(0xFF, 1000);
    auto c = Start();
    Settle(*c);
    EXPECT_EQ(messages.shown, (std::vector<std::u16string>{u"IDS_MIAN_DEFAULT_PROMPT"}));
    EXPECT_TRUE(factoryTable.empty());
    EXPECT_EQ(c->MacroCapacity(), 0);
    EXPECT_EQ(port.Events().at(0), kProf);
}

TEST_F(DeviceConnectionTest, ConsumerCodes_eachHasItsEffect) {
    auto c = Start();
    Settle(*c);
    port.Clear();

    // Two presses toggle twice: the status writes carry 5, 3 and then 5, 2 under the bank tag,
    // each with a bank event.
    keyboard.PressConsumer(kConsumerBankToggle);
    Settle(*c);
    keyboard.PressConsumer(kConsumerBankToggle);
    Settle(*c);
    const auto writes = keyboard.StatusWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].tag, kTagBank);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{5, 3}));
    EXPECT_EQ(writes[1].data, (std::vector<uint8_t>{5, 2}));
    EXPECT_EQ(port.Events(), (std::vector<std::string>{"bank", "bank"}));
    port.Clear();

    // Four codes, each settled before the next, give the three events below in this order.
    for (uint16_t code :
         {kConsumerProfileChanged, kConsumerBacklightOn, kConsumerBacklightOff, uint16_t{0x1801}}) {
        keyboard.PressConsumer(code);
        Settle(*c);
    }
    EXPECT_EQ(port.Events(),
              (std::vector<std::string>{"profile key", "tray backlight", "tray attached"}));
}

} // namespace
} // namespace brindle
