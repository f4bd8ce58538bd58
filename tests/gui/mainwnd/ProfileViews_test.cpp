// The window shows the profile the keyboard runs and keeps the user's work: every profile change
// (the buttons, the fast-switch menu, the keyboard's own profile key) renews the keys, the profile
// buttons, the lighting panel and report rate, the caption, the menu's check mark and the tray's
// tooltip; edits pending at a profile-key press, at Close and during keyboard work are asked about
// and never land on another profile; the keys' assigned look survives every attach and the
// lighting switch; refused writes are undone on screen and told. Each test starts its own window
// on the build's default skin against one virtual keyboard process.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "core/lighting/LightingSwitch.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPictureStatic.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// Scripted answers, with the three-way question too.
class Messages : public ScriptedMessages {
public:
    Answer AskYesNoCancel(const std::u16string& text) override {
        asked.push_back(text);
        const Answer answer = threeWay.empty() ? Answer::Cancel : threeWay.front();
        if (!threeWay.empty())
            threeWay.pop_front();
        return answer;
    }
    std::deque<Answer> threeWay;
};

// Key indexes are set-1 scan codes. Each test edits its own key: the keyboard process is shared.
constexpr int kKeyD = 0x20;
constexpr int kKeyF = 0x21;
constexpr int kKeyG = 0x22;
constexpr int kKeyH = 0x23;
constexpr int kKeyJ = 0x24;
constexpr int kKeyK = 0x25;
constexpr int kKeyL = 0x26;

} // namespace

class ProfileViewsTest : public QObject, protected AttachedWindowOf<Messages> {
    Q_OBJECT

    bool OpenWindow() {
        messages_ = Messages();
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        setup.trayAvailable = [] { return true; };
        if (!StartWindow(setup))
            return false;
        QTest::qWait(50);
        return WaitIdle() && WaitLighting();
    }
    bool WaitIdle() { return WaitWindowIdle(*window_); }
    // The lighting panel has read the keyboard and shows it.
    bool WaitLighting() {
        for (int i = 0; i < 3; ++i) {
            window_->Session().WaitIdle();
            QCoreApplication::processEvents();
        }
        return WaitIdle();
    }
    LightingPanel& Panel() { return window_->Lighting(); }
    QString KeyTable(int profile) {
        return keyboard_->Ctl({"dump", "keytable", QString::number(profile)});
    }
    // Byte `offset` of a profile's lighting block on the keyboard.
    int LightingByte(int profile, int offset) {
        const int at = profile * 42 + offset;
        const QStringList line = keyboard_->Ctl({"dump", "lighting"})
                                     .split('\n')
                                     .value(at / 16)
                                     .split(' ', Qt::SkipEmptyParts);
        return line.value(1 + at % 16).toInt(nullptr, 16);
    }
    CPngButton* KeyButton(int keyIndex) {
        for (size_t n = 0; n < kViewKeyCount; ++n)
            if (KeyViewButton(n).keyIndex == keyIndex)
                return window_->Button(KeyViewButton(n).controlId);
        return nullptr;
    }
    // Assigns `target` to the key through the key assignment dialog, as a user does.
    bool Assign(int keyIndex, Qt::Key target) {
        bool opened = false;
        QTimer::singleShot(50, this, [&] {
            auto* d = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (d == nullptr)
                return;
            opened = true;
            QTest::keyClick(d, target);
            QTest::mouseClick(d->Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
        });
        ClickControl(*window_, KeyButton(keyIndex)->objectName().toInt());
        return opened && window_->ApplyPending();
    }
    bool SwitchByButton(int profile) {
        QSignalSpy finished(&window_->Switcher(), &ProfileSwitcher::switchFinished);
        const bool needed = window_->Session().ActiveProfile() != profile;
        ClickControl(*window_, KeyboardView::kProfileButtons[profile]);
        return (!needed || finished.count() > 0 || finished.wait(10000)) && WaitLighting() &&
               window_->Session().ActiveProfile() == profile;
    }
    int CheckedMenuProfile() {
        for (QAction* a : window_->Switcher().Menu()->actions())
            if (a->isChecked())
                return a->data().toInt() - kProfileMenuFirst;
        return -1;
    }
    int SelectedButton(const std::array<int, 3>& ids) {
        for (size_t n = 0; n < ids.size(); ++n)
            if (window_->Button(ids[n])->IsSelected())
                return static_cast<int>(n);
        return -1;
    }
    int SelectedRate() {
        for (int n = 0; n < 4; ++n)
            if (window_->Button(KeyboardView::kReportRateButtons[n])->IsSelected())
                return n;
        return -1;
    }
    // Everything in the window that names a profile names `profile`.
    void ExpectShown(int profile) {
        QCOMPARE(window_->Session().ActiveProfile(), profile);
        QCOMPARE(SelectedButton({ids::kProfile1, ids::kProfile2, ids::kProfile3}), profile);
        const QString caption = QStringLiteral("Current profile: Profile %1").arg(profile + 1);
        QCOMPARE(window_->Button(ids::kProfileManager)->text(), caption);
        QCOMPARE(CheckedMenuProfile(), profile);
        QVERIFY2(window_->Tray().Tooltip().contains(caption),
                 qPrintable(window_->Tray().Tooltip()));
        QCOMPARE(Panel().Model().shownProfile, profile);
        QCOMPARE(window_->Session().ShownProfile(), profile);
        QCOMPARE(SelectedRate(), LightingByte(profile, 15));
        // The effect list names the profile's effect.
        QComboBox* modes = Panel().Controls().Combo(lighting_ids::kModeList);
        QVERIFY(modes->count() > 0);
        QCOMPARE(Panel().Model().modeSlots.CodeAt(modes->currentIndex()), LightingByte(profile, 0));
    }
    std::u16string Text(std::u16string_view key) const { return window_->Lookup()(key); }

private slots:
    void initTestCase() {
        // The default skin as the build draws it, so the window looks as it will.
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
    }
    void init() {
        keyboard_->Ctl({"fault", "clear"});
        QVERIFY(OpenWindow());
    }
    void cleanup() {
        keyboard_->Ctl({"fault", "clear"});
        if (window_ && !window_->Ended()) {
            WaitIdle();
            window_->Session().ClearChanged();
            window_->ExitSequence();
        }
        window_.reset();
        QFile::remove(
            QString::fromStdString(UserSettingsFile((root_.path() + "/user").toStdString())));
    }
    void cleanupTestCase() { keyboard_->Stop(); }

    // A first start (no lighting switch stored): the panel shows the keyboard's effect with its
    // controls.
    void freshStart_showsTheKeyboardsLighting() {
        QComboBox* modes = Panel().Controls().Combo(lighting_ids::kModeList);
        QVERIFY(modes->isVisible());
        QVERIFY(modes->count() > 0);
        QCOMPARE(Panel().Model().modeSlots.CodeAt(modes->currentIndex()), LightingByte(0, 0));
        QVERIFY(!Panel().LightingSwitchOn());
        QVERIFY(window_->StatusText().isEmpty());
        // With BRINDLE_SHOT_DIR set, the window as a first start shows it.
        if (const QByteArray dir = qgetenv("BRINDLE_SHOT_DIR"); !dir.isEmpty())
            QVERIFY(window_->grab().save(
                QDir(QString::fromLocal8Bit(dir)).filePath("first-start.png")));
    }

    // A key the keyboard has assigned keeps its assigned look after a re-plug (as at every
    // attach) and when the lighting switch turns on.
    void assignedKeys_keepTheirLook_atAttachAndWithTheSwitchOn() {
        QVERIFY(SwitchByButton(0));
        QVERIFY(Assign(kKeyJ, Qt::Key_U));
        QSignalSpy applied(window_.get(), &CKeyweaveDlg::applyFinished);
        ClickControl(*window_, ids::kApply);
        QVERIFY(applied.wait(10000));
        QVERIFY(WaitIdle());
        QVERIFY(!window_->ApplyPending());
        QVERIFY(KeyButton(kKeyJ)->IsSelected());

        QSignalSpy attached(window_.get(), &CKeyweaveDlg::keyboardAttached);
        keyboard_->Ctl({"unplug"});
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Session().Present(), 5000);
        keyboard_->Ctl({"plug"});
        QVERIFY(attached.wait(10000));
        QVERIFY(WaitLighting());
        QVERIFY(KeyButton(kKeyJ)->IsSelected());
        QVERIFY(!KeyButton(kKeyK)->IsSelected());

        QTest::mouseClick(Panel().Controls().Control(lighting_ids::kSwitch), Qt::LeftButton, {},
                          QPoint(2, 2));
        QVERIFY(WaitLighting());
        QVERIFY(Panel().LightingSwitchOn());
        QVERIFY(KeyButton(kKeyJ)->IsSelected());
    }

    // The keyboard's profile key while an edit made on profile 2 waits: the window asks, the edit
    // never reaches profile 0, and everything that names a profile follows the keyboard.
    void profileKey_withPendingEdit_asks_theEditStaysOnItsProfile_data() {
        QTest::addColumn<bool>("apply");
        QTest::newRow("yes: applied where it was made") << true;
        QTest::newRow("no: dropped") << false;
    }
    void profileKey_withPendingEdit_asks_theEditStaysOnItsProfile() {
        QFETCH(bool, apply);
        QVERIFY(SwitchByButton(2));
        ExpectShown(2);
        const QString profile0 = KeyTable(0), profile2 = KeyTable(2);
        QVERIFY(Assign(kKeyK, Qt::Key_U));

        messages_.answers = {apply};
        keyboard_->Ctl({"profile-key", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(!messages_.asked.empty(), 10000);
        QCOMPARE(messages_.asked.front(), Text(u"IDS_PROFILE_KEY_PROMPT"));
        QTRY_VERIFY_WITH_TIMEOUT(Panel().Model().shownProfile == 0, 10000);
        QVERIFY(WaitLighting());
        QVERIFY(!window_->ApplyPending());
        QCOMPARE(KeyTable(0), profile0);
        QCOMPARE(KeyTable(2) != profile2, apply);
        ExpectShown(0);
        QCOMPARE(keyboard_->ActiveProfile(), 0);
        QVERIFY(!KeyButton(kKeyK)->IsSelected());

        // A later Apply has nothing of it to write anywhere.
        QSignalSpy applied(window_.get(), &CKeyweaveDlg::applyFinished);
        window_->OnCommand(ids::kApply);
        QVERIFY(applied.wait(10000));
        QCOMPARE(KeyTable(0), profile0);
        QCOMPARE(messages_.asked.size(), size_t(1));
    }

    // `brindlectl profile` from another program says nothing to the window: when the user comes
    // back to the window it reads the keyboard's profile and follows it as it follows the
    // profile key, asking about the edit made meanwhile.
    void otherProgramSwitches_windowFollowsWhenActivated() {
        QVERIFY(SwitchByButton(0));
        const QString profile1 = KeyTable(1);
        QVERIFY(Assign(kKeyD, Qt::Key_U));
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", {"profile", "1"});
        QVERIFY(ctl.waitForFinished(20000));
        QCOMPARE(ctl.exitCode(), 0);
        QCOMPARE(keyboard_->ActiveProfile(), 1);

        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_VERIFY(elsewhere.isActiveWindow());
        messages_.answers = {false};
        window_->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!messages_.asked.empty(), 10000);
        QCOMPARE(messages_.asked.front(), Text(u"IDS_PROFILE_KEY_PROMPT"));
        QTRY_VERIFY_WITH_TIMEOUT(Panel().Model().shownProfile == 1, 10000);
        QVERIFY(WaitLighting());
        ExpectShown(1);
        QVERIFY(!window_->ApplyPending());
        QCOMPARE(KeyTable(1), profile1);
    }

    // The fast-switch menu moves the lighting panel and the report rate along; turning the
    // lighting switch on afterwards leaves the keyboard on the profile it runs.
    void fastSwitchMenu_lightingFollows_switchNeverSwitchesBack() {
        QVERIFY(SwitchByButton(0));
        // Profile 0 gets another report rate than profile 1 has.
        const int rate1 = LightingByte(1, 15);
        const int rate0 = (rate1 + 2) % 4;
        ClickControl(*window_, KeyboardView::kReportRateButtons[rate0]);
        QVERIFY(WaitIdle());
        QCOMPARE(LightingByte(0, 15), rate0);

        QSignalSpy finished(&window_->Switcher(), &ProfileSwitcher::switchFinished);
        window_->OnCommand(kProfileMenuFirst + 1);
        QVERIFY(finished.wait(10000));
        QVERIFY(WaitLighting());
        ExpectShown(1);
        QCOMPARE(SelectedRate(), rate1);

        QTest::mouseClick(Panel().Controls().Control(lighting_ids::kSwitch), Qt::LeftButton, {},
                          QPoint(2, 2));
        QVERIFY(WaitLighting());
        QVERIFY(Panel().LightingSwitchOn());
        QCOMPARE(keyboard_->ActiveProfile(), 1);
        ExpectShown(1);
    }

    // A report rate or a profile switch the keyboard refuses: the buttons show what the keyboard
    // has, and the user is told.
    void refusedWrites_buttonsGoBack_andTheUserIsTold() {
        QVERIFY(SwitchByButton(0));
        const int before = SelectedRate();
        QCOMPARE(before, LightingByte(0, 15));
        const int chosen = (before + 1) % 4;
        keyboard_->Ctl({"fault", "status", "ff", "1000"});
        ClickControl(*window_, KeyboardView::kReportRateButtons[chosen]);
        QVERIFY(WaitIdle());
        QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), size_t(1), 10000);
        QVERIFY(QString::fromStdU16String(messages_.shown[0])
                    .startsWith(QStringLiteral("The keyboard did not take the report rate")));
        QCOMPARE(SelectedRate(), before);

        ClickControl(*window_, ids::kProfile2);
        QTRY_COMPARE_WITH_TIMEOUT(messages_.shown.size(), size_t(2), 10000);
        QCOMPARE(messages_.shown[1], Text(u"IDS_PROFILE_SWITCH_FAILED"));
        QVERIFY(WaitIdle());
        keyboard_->Ctl({"fault", "clear"});
        QCOMPARE(keyboard_->ActiveProfile(), 0);
        // The panel could not read the keyboard after the refusal: it keeps what it showed, and
        // writes nothing that could fail with a further message.
        ExpectShown(0);
        QCOMPARE(messages_.shown.size(), size_t(2));
        QCOMPARE(LightingByte(0, 15), before);
    }

    // Close with an unapplied edit: Cancel stays with the edit pending, Yes writes it and ends.
    void close_withPendingEdits_cancelStays_yesAppliesAndEnds() {
        QVERIFY(SwitchByButton(0));
        const QString before = KeyTable(0);
        QVERIFY(Assign(kKeyH, Qt::Key_U));
        QSignalSpy ended(window_.get(), &CKeyweaveDlg::ended);

        messages_.threeWay = {Answer::Cancel};
        ClickControl(*window_, ids::kClose);
        QCOMPARE(messages_.asked.size(), size_t(1));
        QCOMPARE(messages_.asked[0], Text(u"IDS_MAIN_CLOSE_PENDING_PROMPT"));
        QVERIFY(!window_->Ended());
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->isVisible());

        messages_.threeWay = {Answer::Yes};
        ClickControl(*window_, ids::kClose);
        QVERIFY(ended.count() > 0 || ended.wait(10000));
        QVERIFY(KeyTable(0) != before);
    }

    // Close with an unapplied edit, No: the program ends and the keyboard keeps what it had.
    void close_withPendingEdits_noDropsThem() {
        QVERIFY(SwitchByButton(0));
        const QString before = KeyTable(0);
        QVERIFY(Assign(kKeyG, Qt::Key_U));
        messages_.threeWay = {Answer::No};
        ClickControl(*window_, ids::kClose);
        QCOMPARE(messages_.asked,
                 std::vector<std::u16string>{Text(u"IDS_MAIN_CLOSE_PENDING_PROMPT")});
        QVERIFY(window_->Ended());
        QTest::qWait(200);
        QCOMPARE(KeyTable(0), before);
    }

    // Unplugged with an unapplied edit: back again, the window says which edit was dropped.
    void replug_withPendingEdit_keepsItPending_andApplyWritesIt() {
        QVERIFY(SwitchByButton(0));
        QVERIFY(Assign(kKeyL, Qt::Key_U));
        QSignalSpy attached(window_.get(), &CKeyweaveDlg::keyboardAttached);
        keyboard_->Ctl({"unplug"});
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Session().Present(), 5000);
        keyboard_->Ctl({"plug"});
        QVERIFY(attached.wait(10000));
        QVERIFY(messages_.shown.empty());
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->Button(ids::kApply)->isEnabled());
        QVERIFY(KeyButton(kKeyL)->IsSelected());
        ClickControl(*window_, ids::kApply);
        QVERIFY(WaitIdle());
        QVERIFY(!window_->ApplyPending());
    }

    // While the keyboard is being written, clicks that would change it are not taken (the status
    // line says so) and never run later; Close still asks at once.
    void busy_clicksAreDropped_closeAsksAtOnce() {
        QVERIFY(SwitchByButton(0));
        QVERIFY(Assign(kKeyF, Qt::Key_U));
        // Every answer late: the Apply takes seconds.
        keyboard_->Ctl({"fault", "delay", "150"});
        window_->OnCommand(ids::kApply);
        QTRY_VERIFY_WITH_TIMEOUT(window_->Applying(), 5000);
        ClickControl(*window_, ids::kProfile2);
        QCOMPARE(window_->StatusText(), QString::fromStdU16String(Text(u"IDS_MAIN_STATUS_BUSY")));
        // A lighting control would write at once: not taken either.
        const int colourful = LightingByte(0, 4);
        QWidget* toggle = Panel().Controls().Control(lighting_ids::kColourfulB);
        QVERIFY(toggle->isVisible());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(2, 2));
        messages_.threeWay = {Answer::Cancel};
        ClickControl(*window_, ids::kClose);
        QCOMPARE(messages_.asked.size(), size_t(1));
        QVERIFY(WaitIdle());
        keyboard_->Ctl({"fault", "clear"});
        QTest::qWait(300);
        // The clicks were dropped, not replayed; the Cancel kept the window.
        QCOMPARE(keyboard_->ActiveProfile(), 0);
        QCOMPARE(LightingByte(0, 4), colourful);
        QVERIFY(!window_->Ended());
        QVERIFY(window_->StatusText().isEmpty());
    }
};

QTEST_MAIN(ProfileViewsTest)
#include "ProfileViews_test.moc"
