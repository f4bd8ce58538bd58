#include "core/device/DeviceProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <thread>

#include "FakeHidServ.h"
#include "core/device/DeviceConnection.h"

namespace brindle {
namespace {

using testing::FakeHidServ;

ExchangeSettings FastSettings() {
    ExchangeSettings s;
    // Short, yet long enough for the fake's thread to answer on a busy machine.
    s.answerTimeout = std::chrono::milliseconds(100);
    s.lateAnswerWindow = std::chrono::milliseconds(100);
    s.retryBackoff = std::chrono::milliseconds(0);
    s.staleFlagBackoff = std::chrono::milliseconds(0);
    s.endTransferDelay = std::chrono::milliseconds(0);
    return s;
}

// A protocol whose answers come back through the connection's control channel, as in the program.
class DeviceProtocolTest : public ::testing::Test {
protected:
    DeviceProtocolTest()
        : protocol(FakeHidServ::Api(), FastSettings()), connection(protocol, nullptr) {
        connection.StartControlChannel();
    }
    FakeHidServ keyboard;
    DeviceProtocol protocol;
    DeviceConnection connection;
};

uint16_t Checksum(const Report& r) {
    return static_cast<uint16_t>(r[1] | (r[2] << 8));
}

TEST_F(DeviceProtocolTest, ExchangeReport_shortRequest_paddedToSixtyFourBytes) {
    const uint8_t request[] = {4, 0, 0, cmd::kReadSettings, 44};
    uint8_t reply[64] = {};
    size_t delivered = 99;
    // The fake refuses any write whose request code is not over the whole padded report.
    ASSERT_EQ(protocol.ExchangeReport(request, sizeof(request), reply, sizeof(reply), &delivered),
              1);
    EXPECT_EQ(delivered, 64u);
    EXPECT_EQ(reply[3], cmd::kReadSettings);
    const Report sent = keyboard.Log().at(0);
    for (size_t i = sizeof(request); i < kReportSize; ++i)
        EXPECT_EQ(sent[i], 0) << i;
}

TEST_F(DeviceProtocolTest, ExchangeReport_smallReplyBuffer_copiesOnlyCapacity) {
    const Report request = MakeRequest(cmd::kReadSettings, 44, 0);
    uint8_t reply[16] = {};
    size_t delivered = 0;
    ASSERT_EQ(protocol.ExchangeReport(request.data(), 64, reply, 8, &delivered), 1);
    EXPECT_EQ(delivered, 8u);
    EXPECT_EQ(reply[8], 0); // beyond the capacity nothing was written
}

TEST_F(DeviceProtocolTest, Requests_carryChecksumOfBytesThreeOnward) {
    uint8_t block[kSettingsBlockSize];
    ASSERT_EQ(protocol.BeginTransfer(), 1);
    ASSERT_EQ(protocol.ReadSettingsBlock(block), 1);
    const auto log = keyboard.Log();
    EXPECT_EQ(log[0][1], 1);
    EXPECT_EQ(log[0][2], 0);
    EXPECT_EQ(log[1][1], 47);
    EXPECT_EQ(log[1][2], 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 44), keyboard.settings);
}

struct FaultCase {
    const char* name;
    std::function<void(FakeHidServ&)> inject;
    int expected;
    size_t sends; // a read whose answer came after a retry is read once more to confirm it
};

class ExchangeFaultTest : public DeviceProtocolTest,
                          public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ExchangeFaultTest, ReadSettingsBlock_fault_givesResultAfterAttempts) {
    GetParam().inject(keyboard);
    uint8_t block[kSettingsBlockSize] = {};
    EXPECT_EQ(protocol.ReadSettingsBlock(block), GetParam().expected);
    EXPECT_EQ(keyboard.Log().size(), GetParam().sends);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeFaultTest,
    ::testing::Values(
        FaultCase{"dropTwo_thirdSucceeds", [](FakeHidServ& k) { k.Drop(2); }, 1, 4},
        FaultCase{"dropThree_noAnswer", [](FakeHidServ& k) { k.Drop(3); }, -2, 3},
        FaultCase{"echoThree_noAnswer", [](FakeHidServ& k) { k.Echo(3); }, -2, 3},
        FaultCase{"echoOne_secondSucceeds", [](FakeHidServ& k) { k.Echo(1); }, 1, 3},
        FaultCase{"statusFFThree_minus102", [](FakeHidServ& k) { k.Status(0xFF, 3); }, -102, 3},
        FaultCase{"statusFEThree_minus103", [](FakeHidServ& k) { k.Status(0xFE, 3); }, -103, 3},
        FaultCase{"statusFFTwo_thirdSucceeds", [](FakeHidServ& k) { k.Status(0xFF, 2); }, 1, 4},
        FaultCase{"statusOne_isSuccess", [](FakeHidServ& k) { k.Status(0x01, 1); }, 1, 1},
        FaultCase{"writeRefused_noRetry", [](FakeHidServ& k) { k.RefuseWrites(); }, -1, 1},
        FaultCase{"noKeyboard_nothingSent", [](FakeHidServ& k) { k.present = 0; }, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceProtocolTest, ExchangeReport_noKeyboard_deliveredZero) {
    keyboard.present = 0;
    uint8_t reply[64];
    size_t delivered = 7;
    const Report request = MakeRequest(cmd::kBeginTransfer, 0, 0);
    EXPECT_EQ(protocol.ExchangeReport(request.data(), 64, reply, 64, &delivered), 0);
    EXPECT_EQ(delivered, 0u);
}

TEST_F(DeviceProtocolTest, OnControlData_noExchangeWaiting_dropped) {
    std::vector<uint8_t> stray(64, 0);
    stray[3] = cmd::kReadSettings;
    stray[8] = 0xAB;
    keyboard.SendUnasked(stray);
    keyboard.Flush();
    uint8_t block[kSettingsBlockSize] = {};
    ASSERT_EQ(protocol.ReadSettingsBlock(block), 1);
    EXPECT_EQ(block[0], keyboard.settings[0]);
}

// This keyboard leaves bytes 4-6 of its answers zero: answers are matched on arrival order.
TEST_F(DeviceProtocolTest, LateAnswerOfATimedOutAttempt_isDroppedNotTakenByTheNextRequest) {
    uint8_t block[kSettingsBlockSize] = {};
    keyboard.Drop(1);
    ASSERT_EQ(protocol.ReadSettingsBlock(block), 1); // the second attempt's answer
    // The first attempt's answer after all, with other bytes than the keyboard now holds.
    std::vector<uint8_t> late(64, 0);
    late[3] = cmd::kReadSettings;
    late[8] = 0xAB;
    keyboard.SendUnasked(late);
    keyboard.Flush();
    EXPECT_EQ(protocol.LateAnswersDropped(), 1u);
    ASSERT_EQ(protocol.ReadSettingsBlock(block), 1);
    EXPECT_EQ(block[0], keyboard.settings[0]);
    // The answers were seen not to carry the request's bytes 4-6.
    EXPECT_EQ(protocol.AnswerEchoMode(), AnswerEcho::NoEcho);
}

TEST_F(DeviceProtocolTest, WriteKeyTable_sendsSevenChunksAtProfileBase) {
    std::vector<uint8_t> table(kKeyTableSize);
    std::iota(table.begin(), table.end(), 0);
    ASSERT_EQ(protocol.WriteKeyTable(table.data(), 1), 1);
    const auto log = keyboard.Log();
    ASSERT_EQ(log.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(log[i][3], cmd::kWriteKeyTable);
        EXPECT_EQ(log[i][4], i < 6 ? 56 : 42) << i;
        EXPECT_EQ(ReportAddress(log[i]), 378 + 56 * i) << i;
        EXPECT_EQ(log[i][8], table[56 * i]);
        EXPECT_EQ(Checksum(log[i]), ReportChecksum(log[i]));
    }
    EXPECT_EQ(log[6][8 + 42], 0); // past the last chunk's data: padding
    std::vector<uint8_t> back(kKeyTableSize);
    ASSERT_EQ(protocol.ReadKeyTable(back.data(), 1), 1);
    EXPECT_EQ(back, table);
}

TEST_F(DeviceProtocolTest, MacroArea_chunksByFiftySixAndZeroSendsNothing) {
    std::vector<uint8_t> area(100, 0x5A);
    ASSERT_EQ(protocol.WriteMacroArea(area.data(), 0), 1);
    EXPECT_TRUE(keyboard.Log().empty());
    ASSERT_EQ(protocol.WriteMacroArea(area.data(), area.size()), 1);
    const auto log = keyboard.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0][4], 56);
    EXPECT_EQ(ReportAddress(log[0]), 0);
    EXPECT_EQ(log[1][4], 44);
    EXPECT_EQ(ReportAddress(log[1]), 56);
    std::vector<uint8_t> back(100);
    ASSERT_EQ(protocol.ReadMacroArea(back.data(), back.size()), 1);
    EXPECT_EQ(back, area);
}

TEST_F(DeviceProtocolTest, KeyTable_badProfile_minus201NothingSent) {
    uint8_t table[kKeyTableSize] = {};
    for (int profile : {-1, 3}) {
        EXPECT_EQ(protocol.ReadKeyTable(table, profile), -201);
        EXPECT_EQ(protocol.WriteKeyTable(table, profile), -201);
        EXPECT_EQ(protocol.SetActiveProfile(profile), -201);
    }
    EXPECT_TRUE(keyboard.Log().empty());
}

TEST_F(DeviceProtocolTest, ChunkedRead_keyboardLeavesMidway_stopsAndKeepsEarlierChunks) {
    std::vector<uint8_t> table(kKeyTableSize, 0);
    keyboard.UnplugAfter(3); // two chunks answer, the third is lost with the keyboard
    EXPECT_EQ(protocol.ReadDefaultKeyTable(table.data()), -1);
    EXPECT_EQ(keyboard.Log().size(), 4u); // the lost attempt and the refused retry
    EXPECT_TRUE(std::equal(table.begin(), table.begin() + 112, keyboard.factory.begin()));
    EXPECT_EQ(table[112], 0);
}

TEST_F(DeviceProtocolTest, EnterBootMode_oneUnsealedReportNoWait) {
    EXPECT_EQ(protocol.EnterBootMode(), 1);
    const auto log = keyboard.Log();
    ASSERT_EQ(log.size(), 1u);
    Report expected{};
    expected[0] = 4;
    expected[3] = 0xEE;
    expected[4] = 0xEE;
    EXPECT_EQ(log[0], expected);
}

TEST_F(DeviceProtocolTest, ActiveProfile_cachedAfterFirstReadAndSetKeepsOtherBytes) {
    EXPECT_EQ(protocol.GetActiveProfile(), 0);
    EXPECT_EQ(protocol.GetActiveProfile(), 0);
    EXPECT_EQ(keyboard.Log().size(), 1u);

    std::vector<uint8_t> expected = keyboard.settings;
    expected[10] = 2;
    EXPECT_EQ(protocol.SetActiveProfile(2), 1);
    EXPECT_EQ(keyboard.settings, expected);
    keyboard.ClearLog();
    EXPECT_EQ(protocol.GetActiveProfile(), 2);
    EXPECT_TRUE(keyboard.Log().empty());

    keyboard.Status(0xFF, 3); // the read fails: nothing is written and the cache stays
    EXPECT_EQ(protocol.SetActiveProfile(1), -102);
    EXPECT_EQ(keyboard.settings[10], 2);
    EXPECT_EQ(protocol.GetActiveProfile(), 2);

    keyboard.UnplugAfter(2); // the read answers, the write is lost: the cache is forgotten
    EXPECT_LT(protocol.SetActiveProfile(1), 1);
    keyboard.present = 3;
    keyboard.ClearLog();
    EXPECT_EQ(protocol.GetActiveProfile(), 2);
    // Read twice: so soon after an answer was given up, one read alone is not trusted.
    EXPECT_EQ(keyboard.Log().size(), 2u);
}

TEST_F(DeviceProtocolTest, WriteKeyColours_addressFromProfileAndFirstKey) {
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(protocol.WriteKeyColours(rgb, 6, 2, 18), 1);
    const Report sent = keyboard.Log().at(0);
    EXPECT_EQ(ReportAddress(sent), 2 * 512 + 18 * 3);
    EXPECT_EQ(sent[4], 6);
    EXPECT_EQ(keyboard.colours[2 * 512 + 54 + 5], 6);
    // A profile the keyboard does not have never becomes an address.
    EXPECT_EQ(protocol.WriteKeyColours(rgb, 6, 3, 0), result::kBadProfile);
    EXPECT_EQ(keyboard.Log().size(), 1u);
}

TEST_F(DeviceProtocolTest, SingleWrites_longerThanOneReport_refusedNothingSent) {
    const std::vector<uint8_t> bytes(57, 1);
    EXPECT_EQ(protocol.WriteLightingArea(bytes.data(), 57, 0), 0);
    EXPECT_EQ(protocol.WriteKeyColours(bytes.data(), 57, 0, 0), 0);
    EXPECT_TRUE(keyboard.Log().empty());
}

TEST_F(DeviceProtocolTest, ReadLightingArea_alwaysFiftySixBytes) {
    for (size_t i = 0; i < keyboard.lighting.size(); ++i)
        keyboard.lighting[i] = static_cast<uint8_t>(i + 1);
    uint8_t out[56] = {};
    ASSERT_EQ(protocol.ReadLightingArea(out, 1, 42), 1);
    EXPECT_EQ(keyboard.Log().at(0)[4], 1);
    EXPECT_EQ(out[0], 43);
    EXPECT_EQ(out[55], 98);
}

TEST_F(DeviceProtocolTest, FourThreads_eachGetsItsOwnAnswer) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                uint8_t table[kKeyTableSize] = {};
                const int r =
                    t < 3 ? protocol.ReadKeyTable(table, t) : protocol.ReadDefaultKeyTable(table);
                const uint8_t* want =
                    t < 3 ? keyboard.keyTables.data() + t * kKeyTableSize : keyboard.factory.data();
                if (r != 1 || std::memcmp(table, want, kKeyTableSize) != 0)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- a keyboard that stops answering in time ----

// The protocol is made per test, with the give-up rules the test looks at.
class GiveUpTest : public ::testing::Test {
protected:
    void Start(ExchangeSettings settings) {
        protocol = std::make_unique<DeviceProtocol>(FakeHidServ::Api(), settings);
        connection = std::make_unique<DeviceConnection>(*protocol, nullptr);
        connection->StartControlChannel();
    }
    static ExchangeSettings Settings() {
        ExchangeSettings s = FastSettings();
        s.giveUpAfter = std::chrono::milliseconds(60000); // only the count, unless a test says so
        s.retryAfterGiveUp = std::chrono::milliseconds(60000);
        return s;
    }
    int ReadSettings() {
        uint8_t block[kSettingsBlockSize] = {};
        return protocol->ReadSettingsBlock(block);
    }
    size_t Sends() { return keyboard.Log().size(); }

    FakeHidServ keyboard;
    std::unique_ptr<DeviceProtocol> protocol;
    std::unique_ptr<DeviceConnection> connection;
};

TEST_F(GiveUpTest, MissesInARow_countAcrossRequests_andAGoodAnswerClearsThem) {
    ExchangeSettings s = Settings();
    s.attempts = 2; // so that a request's own misses stay below the limit of 3
    Start(s);
    // Two misses, a good answer, two misses: never three in a row, every request is sent.
    keyboard.Drop(2);
    EXPECT_EQ(protocol->BeginTransfer(), -2);
    EXPECT_EQ(protocol->BeginTransfer(), 1);
    keyboard.Drop(2);
    EXPECT_EQ(protocol->BeginTransfer(), -2);
    EXPECT_FALSE(protocol->NotAnswering());
    EXPECT_EQ(Sends(), 5u);

    // Two misses and the next request's first miss make three: its retry is not sent, and the
    // requests after it fail at once without being sent either.
    keyboard.Drop(1000);
    EXPECT_EQ(protocol->BeginTransfer(), -3);
    EXPECT_EQ(Sends(), 6u);
    EXPECT_TRUE(protocol->NotAnswering());
    const auto started = std::chrono::steady_clock::now();
    uint8_t table[kKeyTableSize] = {};
    EXPECT_EQ(protocol->ReadKeyTable(table, 0), -3);
    EXPECT_EQ(protocol->WriteKeyTable(table, 0), -3);
    EXPECT_EQ(ReadSettings(), -3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, s.answerTimeout);
    EXPECT_EQ(Sends(), 6u);
    EXPECT_EQ(protocol->TimesGivenUp(), 1u);
}

TEST_F(GiveUpTest, EveryAnswerLate_givesUpWithinAFewAttempts) {
    ExchangeSettings s = Settings();
    s.giveUpAfter = std::chrono::milliseconds(1000);
    Start(s);
    // Each answer comes 1.5 time-outs late: every request still gets its answer, from an earlier
    // attempt, but not one attempt is answered in time.
    keyboard.Late(std::chrono::milliseconds(150));
    const auto started = std::chrono::steady_clock::now();
    uint8_t table[kKeyTableSize] = {};
    EXPECT_LT(protocol->ReadKeyTable(table, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    EXPECT_LE(Sends(), 5u); // of the 7 chunks' 14 or more
    EXPECT_TRUE(protocol->NotAnswering());
}

TEST_F(GiveUpTest, EveryOtherAnswerLate_isRetriedAndReadsTheRightBytes) {
    Start(Settings());
    keyboard.Late(std::chrono::milliseconds(150), 2);
    uint8_t table[kKeyTableSize] = {};
    ASSERT_EQ(protocol->ReadKeyTable(table, 1), 1);
    EXPECT_EQ(std::memcmp(table, keyboard.keyTables.data() + kKeyTableSize, kKeyTableSize), 0);
    EXPECT_FALSE(protocol->NotAnswering());
    EXPECT_EQ(protocol->TimesGivenUp(), 0u);
}

TEST_F(GiveUpTest, AfterGivingUp_theNextRequestIsSentAgainOnceReArmed) {
    struct Case {
        const char* name;
        std::function<void(DeviceProtocol&)> reArm;
        std::chrono::milliseconds retryAfterGiveUp;
    };
    const Case cases[] = {
        {"an operation starts", [](DeviceProtocol& p) { p.Rearm(); }, std::chrono::hours(1)},
        {"the keyboard is plugged in again", [](DeviceProtocol& p) { p.ForgetKeyboard(); },
         std::chrono::hours(1)},
        {"some time has passed",
         [](DeviceProtocol&) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); },
         std::chrono::milliseconds(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeSettings s = Settings();
        s.retryAfterGiveUp = c.retryAfterGiveUp;
        Start(s);
        keyboard.ClearLog();
        keyboard.Drop(3);
        EXPECT_EQ(protocol->BeginTransfer(), -2);
        EXPECT_EQ(protocol->BeginTransfer(), -3);
        EXPECT_EQ(Sends(), 3u);
        c.reArm(*protocol);
        EXPECT_EQ(protocol->BeginTransfer(), 1);
        EXPECT_EQ(Sends(), 4u);
        EXPECT_FALSE(protocol->NotAnswering());
        connection.reset();
    }
}

// An echoing keyboard's answer after a retry carries the request's bytes 3-6: it is the
// request's own answer and needs no second read.
TEST_F(GiveUpTest, EchoingKeyboard_readAnsweredAfterARetry_isNotReadAgain) {
    keyboard.echoesAddress = true;
    Start(Settings());
    uint8_t table[kKeyTableSize] = {};
    ASSERT_EQ(protocol->ReadDefaultKeyTable(table), 1); // 7 answers: the echo is learnt
    ASSERT_EQ(protocol->AnswerEchoMode(), AnswerEcho::Echoes);
    keyboard.ClearLog();
    keyboard.Late(std::chrono::milliseconds(150), 1000); // the next answer late, no other
    ASSERT_EQ(protocol->ReadKeyTable(table, 2), 1);
    EXPECT_EQ(std::memcmp(table, keyboard.keyTables.data() + 2 * kKeyTableSize, kKeyTableSize), 0);
    EXPECT_EQ(Sends(), 8u); // 7 chunks and one retry
}

} // namespace
} // namespace brindle
