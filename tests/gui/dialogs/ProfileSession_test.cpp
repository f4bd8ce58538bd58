// The profile manager, the fast switch and the update dialog against the virtual keyboard, through
// the keyboard session: what the keyboard ends up with, and what it received.
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <memory>

#include "../../support/SimKeyboard.h"
#include "Clicks.h"
#include "DialogFixture.h"
#include "core/config/ConfigImage.h"
#include "core/device/KeyboardSession.h"
#include "core/profiles/SessionProfileKeyboard.h"
#include "core/wire/Report.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;
namespace fs = std::filesystem;

namespace {

class AttachEvents : public SessionEvents {
public:
    void KeyboardAttached(int, bool) override { attached = true; }
    void KeyboardRemoved() override { removed = true; }
    std::atomic<bool> attached{false};
    std::atomic<bool> removed{false};
};

} // namespace

class ProfileSessionTest : public QObject, protected ProfileDialogParts {
    Q_OBJECT

private:
    // Only `sim_` lives for the whole test case. `events_`, `session_` and `keyboard_` are rebuilt
    // by `init` for each test and released by `cleanup`.
    std::unique_ptr<SimKeyboard> sim_;
    std::unique_ptr<AttachEvents> events_;
    std::unique_ptr<KeyboardSession> session_;
    // Built from `*session_` in `init`, so `cleanup` resets it before `session_` itself.
    std::unique_ptr<SessionProfileKeyboard> keyboard_;

    // Reads the profile from the virtual keyboard's own settings dump rather than from the
    // session, so it shows what the keyboard really holds; `at` throws if the dump is too short.
    int KeyboardActiveProfile() const { return sim_->Dump("settings").at(10); }
    // Dumps one profile's key table. Tests compare a dump taken before with one taken after to
    // tell whether anything was written to that profile.
    std::vector<uint8_t> KeyTable(int profile) const {
        return sim_->Dump("keytable " + std::to_string(profile));
    }
    // The A key of the live page of `profile` sends B: an edit the keyboard has not received.
    void EditA(int profile) {
        {
            // The live image is shared with the session, so it is edited only under its lock. The
            // inner block releases the lock before `MarkChanged` runs.
            std::lock_guard<std::mutex> guard(session_->Contexts().live.lock);
            KeyEntry& a = session_->Contexts().live.image->pages[profile].entries[0x1E];
            // Type 2 is the value `LiveAType` later expects for an edited key; an untouched entry
            // reads 0.
            a.type = 2;
            a.payload = 0x30;
        }
        // Marks the edit as pending, which `ApplyPending` then reports until it is written or
        // dropped.
        session_->MarkChanged();
    }
    // Reads the same entry `EditA` writes, under the same lock.
    uint32_t LiveAType(int profile) {
        std::lock_guard<std::mutex> guard(session_->Contexts().live.lock);
        return session_->Contexts().live.image->pages[profile].entries[0x1E].type;
    }

private slots:
    void initTestCase() {
        sim_ = std::make_unique<SimKeyboard>("brindle-profile-dialogs");
        if (!sim_->Ready())
            QSKIP("the virtual keyboard or libHidServ.so is not built");
    }
    void cleanupTestCase() { sim_.reset(); }

    // Clears faults, plugs the keyboard in and selects profile 0, so every test starts on profile
    // 0 with no leftover fault.
    void init() {
        QCOMPARE(sim_->Ctl("fault clear").exit, 0);
        QCOMPARE(sim_->Ctl("plug").exit, 0);
        QCOMPARE(sim_->Ctl("profile-key 0").exit, 0);
        MakeParts();
        events_ = std::make_unique<AttachEvents>();
        SessionSettings settings;
        settings.userFolder = userFolder_;
        // The short answer timeout and poll interval make a failing exchange or a slow attach end
        // the test quickly instead of hanging.
        settings.exchange.answerTimeout = std::chrono::milliseconds(1000);
        settings.connection.initPoll = std::chrono::milliseconds(5);
        session_ = std::make_unique<KeyboardSession>(sim_->Api(), settings, events_.get());
        session_->SetWindowReady();
        session_->Start(SessionMode::Lasting);
        // Waits up to 10 s for the attach callback. `WaitIdle` then lets the first exchange finish
        // before the adapter and switcher read from the session.
        QVERIFY(QTest::qWaitFor([&] { return events_->attached.load(); }, 10000));
        session_->WaitIdle();
        keyboard_ = std::make_unique<SessionProfileKeyboard>(*session_);
        MakeSwitcher(*keyboard_);
    }
    // Waits for pending exchanges and delivers queued events before anything is destroyed. It then
    // resets the switcher, the adapter and the session in that order, since each is built on the
    // next.
    void cleanup() {
        if (session_)
            session_->WaitIdle();
        QCoreApplication::processEvents();
        switcher_.reset();
        keyboard_.reset();
        session_.reset();
    }

    void manager_showsTheKeyboardsActiveProfile_applyWithTheCheckMovedSwitchesAndReloads() {
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9001); // profile 0 is checked two below the top
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        // `SwitchProfile` returning true only means the switch was accepted; its end is signalled
        // by `switchFinished`, hence the spy.
        QVERIFY(switcher_->SwitchProfile(1));
        QVERIFY(finished.wait(5000));
        QCOMPARE(KeyboardActiveProfile(), 1);

        auto dialog = Manager();
        dialog->OpenModal();
        QCOMPARE(dialog->List()->topLevelItemCount(), 3);
        QCOMPARE(dialog->CheckedRow(), 1);
        // The snapshot is absent beforehand, so its existence after Apply proves the image was
        // reloaded from the keyboard.
        const fs::path snapshot2 = fs::path(userFolder_) / "$Profile2";
        QVERIFY(!fs::exists(snapshot2));

        // Moving the check to another row is what enables Apply.
        ClickCheck(dialog->List(), 2);
        QSignalSpy applied(dialog.get(), &CKeyweave_DlgProfile::applied);
        Click(dialog->Button(CKeyweave_DlgProfile::kApply));
        QVERIFY(applied.wait(5000));
        QCOMPARE(KeyboardActiveProfile(), 2);
        QCOMPARE(session_->ActiveProfile(), 2);
        // The image came from the keyboard with profile 2 active: its snapshot exists now.
        QVERIFY(fs::exists(snapshot2));
        QVERIFY(!dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9003);
        // After switching to profile 2, the profile store holds "3" under `PROFILE00`.
        QCOMPARE(profiles_->ReadString(u"PROFILE00"), std::u16string(u"3"));
    }

    void manager_addFileRowMarkedAndApplied_writesThatFileToTheKeyboard() {
        const std::vector<uint8_t> before = KeyTable(0);
        // The virtual keyboard serves every test: it gets back what it held, whatever happens.
        const std::string held = root_->path().toStdString() + "/held.kwv";
        QCOMPARE(session_->BackupKeyboard(held), KeyboardResult::Success);
        // The destructor restores the keyboard from `held` when the test leaves this scope,
        // including an early return from a failed `QVERIFY`; its result is ignored.
        struct PutBack {
            KeyboardSession& session;
            std::string file;
            ~PutBack() { (void)session.Import(file); }
        } putBack{*session_, held};
        // A profile file whose profile 0 sends B from the A key, made from the live image.
        EditA(0);
        const std::string file = root_->path().toStdString() + "/Gaming.kwv";
        QVERIFY(session_->SaveLiveToFile(file));
        QVERIFY(keyboard_->DiscardEdits());
        QCOMPARE(LiveAType(0), 0u);

        auto dialog = Manager();
        dialog->OpenModal();
        // The scripted file dialog hands this path to Load, which adds it as a fourth row after
        // the three profiles.
        files_->answers = {file};
        Click(dialog->Button(CKeyweave_DlgProfile::kLoad));
        QCOMPARE(dialog->List()->topLevelItemCount(), 4);
        ClickCheck(dialog->List(), 3);
        QCOMPARE(dialog->CheckedRow(), 3);
        // Agrees to the one confirmation Apply asks; the checks below require that question to
        // name the file.
        messages_->answers = {true};
        QSignalSpy applied(dialog.get(), &CKeyweave_DlgProfile::applied);
        Click(dialog->Button(CKeyweave_DlgProfile::kApply));
        QVERIFY(applied.wait(10000));
        QCOMPARE(messages_->asked.size(), size_t(1));
        QVERIFY(QString::fromStdU16String(messages_->asked[0]).contains("Gaming.kwv"));
        // A changed key table and the edited type coming back into the live image both show the
        // file reached profile 0.
        QVERIFY(KeyTable(0) != before);
        QCOMPARE(LiveAType(0), 2u);
        // The mark is back on the profile the keyboard has active, which holds the file now.
        QCOMPARE(dialog->CheckedRow(), 0);
        QVERIFY(!dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());
    }

    void switch_indexFiveSwitchesToProfileZero() {
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        QVERIFY(switcher_->SwitchProfile(2));
        QVERIFY(finished.wait(5000));
        QCOMPARE(KeyboardActiveProfile(), 2);
        QVERIFY(switcher_->SwitchProfile(5));
        QVERIFY(finished.wait(5000));
        QCOMPARE(KeyboardActiveProfile(), 0);
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9001);
    }

    void switch_pendingEdits_noDropsThem_yesWritesThemToTheirProfile() {
        const std::vector<uint8_t> before = KeyTable(0);
        // One spy serves both switches; each `wait` takes the next emission.
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);

        EditA(0);
        // "No" to the pending-edits question must drop the edit, send nothing to profile 0, and
        // still switch.
        messages_->answers = {false};
        QVERIFY(switcher_->SwitchProfile(1));
        QVERIFY(finished.wait(5000));
        QCOMPARE(messages_->asked.size(), size_t(1));
        QCOMPARE(messages_->asked[0], Text(u"IDS_PROFILE_SELECT_PROMPT"));
        QCOMPARE(LiveAType(0), 0u); // the snapshot came back
        // Dropped edits leave nothing pending.
        QVERIFY(!session_->ApplyPending());
        QCOMPARE(KeyTable(0), before);
        QCOMPARE(KeyboardActiveProfile(), 1);

        // Back on profile 0 (nothing pending: no question), then Yes.
        QVERIFY(switcher_->SwitchProfile(0));
        QVERIFY(finished.wait(5000));
        QCOMPARE(messages_->asked.size(), size_t(1));
        EditA(0);
        // "Yes" writes the pending edit to profile 0 before switching to profile 2.
        messages_->answers = {true};
        QVERIFY(switcher_->SwitchProfile(2));
        QVERIFY(finished.wait(5000));
        QCOMPARE(messages_->asked.size(), size_t(2));
        QVERIFY(KeyTable(0) != before); // written to the profile the edit was made on
        QCOMPARE(KeyboardActiveProfile(), 2);
        QVERIFY(!session_->ApplyPending());
    }

    void switch_refusedWhileTheAssignmentDialogIsOpen() {
        // Marks the assignment editor as open for this scope only.
        OpenCounter::Scope open(*editor_);
        // The log is cleared first, so an empty log after `WaitIdle` shows the refused switch sent
        // no command at all.
        QCOMPARE(sim_->Ctl("clear-log").exit, 0);
        QVERIFY(!switcher_->SwitchProfile(1));
        QCOMPARE(messages_->shown,
                 std::vector<std::u16string>{Text(u"IDS_PROFILE_CLOSE_EDITOR_FIRST")});
        session_->WaitIdle();
        QVERIFY(sim_->ControlLog().empty());
        QCOMPARE(KeyboardActiveProfile(), 0);
    }

    void backup_intoALocationThatCannotBeWritten_reportsFailureAndChangesNothing() {
        UpdateDialogSetup setup;
        Fill(setup);
        CKeyweave_DlgUpdate dialog(setup);
        dialog.OpenModal();
        const QString plain = root_->filePath("plain");
        // `plain` is an ordinary file, so a path beneath it cannot be created. The first backup
        // attempt fails and the second uses `good`.
        QFile(plain).open(QIODevice::WriteOnly);
        const std::string good = root_->filePath("backup.kwv").toStdString();
        files_->answers = {(plain + "/backup.kwv").toStdString(), good};
        // The pending edit must survive both the failed and the successful backup: the type stays
        // 2 and the edit is still pending.
        EditA(0);
        QSignalSpy finished(&dialog, &CKeyweave_DlgUpdate::finished);
        Click(dialog.Button(CKeyweave_DlgUpdate::kBackup));
        QVERIFY(finished.wait(5000));
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"MAIN_UPDATE_BACKUP_NG")});
        QCOMPARE(LiveAType(0), 2u);
        QVERIFY(session_->ApplyPending());
        Click(dialog.Button(CKeyweave_DlgUpdate::kBackup));
        QVERIFY(finished.wait(5000));
        QCOMPARE(messages_->shown.back(), Text(u"MAIN_UPDATE_BACKUP_OK"));
        // A successful backup is at least one full configuration image in size.
        QVERIFY(fs::file_size(good) >= kConfigImageSize);
        QCOMPARE(LiveAType(0), 2u);
    }

    void update_emptyPathSendsNothing_thenAStartedUpdateClosesAndClearsThePath() {
        UpdateDialogSetup setup;
        Fill(setup);
        std::vector<std::string> started;
        // Records the path instead of starting a process, and reports success.
        setup.startProgram = [&](const std::string& p) {
            started.push_back(p);
            return true;
        };
        CKeyweave_DlgUpdate dialog(setup);
        dialog.OpenModal();
        QCOMPARE(sim_->Ctl("clear-log").exit, 0);
        // No updater has been chosen yet, so Update shows the error and must not send anything to
        // the keyboard.
        Click(dialog.Button(CKeyweave_DlgUpdate::kUpdate));
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"MAIN_UPDATE_ERROR_TEXT")});
        session_->WaitIdle();
        QVERIFY(sim_->ControlLog().empty());

        const QString updater = root_->filePath("updater");
        QFile(updater).open(QIODevice::WriteOnly);
        files_->answers = {updater.toStdString()};
        Click(dialog.Button(CKeyweave_DlgUpdate::kOpen));
        // The spy is made after Open is clicked, so only the end of the Update click is awaited.
        QSignalSpy finished(&dialog, &CKeyweave_DlgUpdate::finished);
        Click(dialog.Button(CKeyweave_DlgUpdate::kUpdate));
        QVERIFY(finished.wait(5000));
        const auto log = sim_->ControlLog();
        QCOMPARE(log.size(), size_t(1));
        // Exactly one command went out, and the byte at index 3 of its log entry is the boot-mode
        // command.
        QCOMPARE(int(log[0].at(3)), int(cmd::kBootMode));
        QCOMPARE(started, std::vector<std::string>{updater.toStdString()});
        QVERIFY(!dialog.isVisible());
        // The chosen path is static in the dialog class and is empty once an update has started.
        QVERIFY(CKeyweave_DlgUpdate::UpdaterPath().empty());
        // Still only the error from the first click: a started update shows no message.
        QCOMPARE(messages_->shown.size(), size_t(1));
        // The keyboard restarted into its loader and left.
        QVERIFY(QTest::qWaitFor([&] { return events_->removed.load(); }, 5000));
    }
};

QTEST_MAIN(ProfileSessionTest)
#include "ProfileSession_test.moc"
