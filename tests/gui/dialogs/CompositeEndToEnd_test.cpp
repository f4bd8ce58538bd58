// The key assignment dialog on a keyboard session against the virtual keyboard: what the dialog
// and the main window's Apply leave in the keyboard, compared with what brindlectl leaves there.
#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <memory>

#include "SimKeyboard.h"
#include "core/device/KeyboardSession.h"
#include "core/keys/MacroBlock.h"
#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/skin/CPngButton.h"

namespace brindle {
namespace {

// Records each info text in `shown` so a test can compare it, and answers every yes/no question
// with false, so no dialog waits for a person.
class NoMessages : public UserMessages {
public:
    void ShowInfo(const std::u16string& text) override { shown.push_back(text); }
    bool AskYesNo(const std::u16string&) override { return false; }
    std::vector<std::u16string> shown;
};

} // namespace

class CompositeEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::SimKeyboard> keyboard_;
    std::filesystem::path home_;
    // Numbers the user folder of each session made by Session(); it is incremented before use, so
    // the first session gets user-1 and the next user-2, and no two sessions in a run share a
    // folder.
    int counter_ = 0;
    SessionEvents events_; // nobody listens: the test looks at the keyboard

    // Runs the build's brindlectl on the virtual keyboard: {"assign","F5","default"} becomes
    // {Bin()+"/brindlectl","assign","F5","default"}, and the tests require an exit of 0.
    testing::ProcessOutcome Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), testing::SimKeyboard::Bin() + "/brindlectl");
        return keyboard_->Run(args);
    }

    // Makes a session on the virtual keyboard with its own fresh user folder, then marks the
    // window ready and starts it in OneShot mode; the tests call Reload on it before opening a
    // dialog.
    std::unique_ptr<KeyboardSession> Session() {
        SessionSettings settings;
        settings.userFolder = (home_ / ("user-" + std::to_string(++counter_))).string();
        std::filesystem::create_directories(settings.userFolder);
        auto session = std::make_unique<KeyboardSession>(keyboard_->Api(), settings, &events_);
        session->SetWindowReady();
        session->Start(SessionMode::OneShot);
        return session;
    }

    // Opens the dialog for `entryIndex` on the session's live context, as the key view would.
    std::unique_ptr<Keyweave_DlgComposite> Open(KeyboardSession& session, int entryIndex,
                                                NoMessages& messages, const Language& language) {
        // markChanged forwards to the session, which is how an OK in the dialog shows up later as
        // ApplyPending on the session.
        CompositeServices s;
        s.keys = SessionKeyAccess(session);
        s.lookup = language.Lookup(5);
        s.skinFolder = QString::fromStdString(testing::SimKeyboard::Bin()) + "/Skins/";
        s.messages = &messages;
        s.markChanged = [&session] { session.MarkChanged(); };
        // Fails the test instead of ending the process, and its message names the only cause it is
        // given for.
        s.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
        CompositeTarget t;
        t.entryIndex = entryIndex;
        t.controlId = 1058;
        auto dialog = std::make_unique<Keyweave_DlgComposite>(t, std::move(s));
        // Initialise failing yields nullptr, which each caller catches with QVERIFY(dialog).
        if (!dialog->Initialise())
            return nullptr;
        dialog->show();
        return dialog;
    }

    // A failing QVERIFY here only returns from this helper: the failure is recorded, but the
    // calling test goes on past the click it never made.
    static void Click(Keyweave_DlgComposite& d, int id) {
        CPngButton* b = d.Button(id);
        QVERIFY(b != nullptr && b->isVisible() && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

private slots:
    // Skips every test when the simulator is not built. HOME, XDG_CONFIG_HOME and XDG_DATA_HOME
    // point under the keyboard's folder, so files found through them stay there. LANG=C with
    // LC_ALL and LC_MESSAGES unset fixes the locale.
    void initTestCase() {
        keyboard_ = std::make_unique<testing::SimKeyboard>("brindle-composite-e2e");
        if (!keyboard_->Ready())
            QSKIP("the virtual keyboard or libHidServ.so is not built");
        home_ = keyboard_->Folder() / "home";
        std::filesystem::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
    }
    void cleanupTestCase() { keyboard_.reset(); }

    // brindlectl writes Caps Lock as Ctrl and the table is saved as byCtl; the dialog plus Apply
    // must then leave the identical table.
    void capsLockSendsCtrl_sameTableAsBrindlectl() {
        QCOMPARE(Ctl({"assign", "Caps Lock", "key", "Ctrl"}).exit, 0);
        const std::vector<uint8_t> byCtl = keyboard_->Dump("keytable 0");
        QCOMPARE(Ctl({"assign", "Caps Lock", "default"}).exit, 0);
        // Restoring the default must change the table; otherwise the final comparison could pass
        // on brindlectl's leftover assignment alone.
        QVERIFY(keyboard_->Dump("keytable 0") != byCtl);

        KeyStore store(kSettingsKeyPath, home_.string());
        const Language language(testing::SimKeyboard::Bin() + "/", store,
                                [] { return std::uint16_t{0x0409}; });
        NoMessages messages;
        auto session = Session();
        QVERIFY(Succeeded(session->Reload()));
        auto dialog = Open(*session, 0x03A, messages, language);
        QVERIFY(dialog);
        QTest::keyClick(dialog.get(), Qt::Key_Control);
        // Checks the capture before OK, so a later table mismatch points at OK or Apply rather
        // than at the key capture.
        QCOMPARE(dialog->CapturedKey(), KeyCode(0x01D));
        Click(*dialog, Keyweave_DlgComposite::kOk);
        // OK alone must leave an apply pending; the keyboard is only written by the Apply that
        // follows.
        QVERIFY(session->ApplyPending());
        QVERIFY(session->Apply().Applied());
        QCOMPARE(keyboard_->Dump("keytable 0"), byCtl);
    }

    // Records a and b on entry 0x03F: four rows, press and release of each key. After Apply the
    // keyboard's macro area must hold exactly this one macro, and the key table must change only
    // at F5's position.
    void recordedMacroOnF5_isInTheMacroAreaAndF5PlaysIt() {
        KeyStore store(kSettingsKeyPath, home_.string());
        const Language language(testing::SimKeyboard::Bin() + "/", store,
                                [] { return std::uint16_t{0x0409}; });
        NoMessages messages;
        auto session = Session();
        QVERIFY(Succeeded(session->Reload()));
        // Taken after Reload and before the dialog, so every later difference comes from the
        // dialog and Apply.
        const std::vector<uint8_t> before = keyboard_->Dump("keytable 0");
        auto dialog = Open(*session, 0x03F, messages, language);
        QVERIFY(dialog);
        Click(*dialog, Keyweave_DlgComposite::kPageMacro);
        Click(*dialog, Keyweave_DlgComposite::kRecord);
        QVERIFY(dialog->Recording());
        QTest::keyClick(dialog.get(), Qt::Key_A);
        QTest::keyClick(dialog.get(), Qt::Key_B);
        Click(*dialog, Keyweave_DlgComposite::kRecord);
        QCOMPARE(dialog->Rows().actions.size(), std::size_t(4));
        Click(*dialog, Keyweave_DlgComposite::kOk);
        QVERIFY(session->Apply().Applied());

        const std::vector<uint8_t> memory = keyboard_->Dump("macros");
        const MacroList area = DecodeMacroBlock(memory, memory.size(), u"Macro ");
        QCOMPARE(area.size(), std::size_t(1));
        QCOMPARE(area[0].actionCount, std::uint16_t(4));
        const KeyCode keys[] = {0x01E, 0x01E, 0x030, 0x030};
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(area[0].actions[i].keyCode, keys[i]);
            // Actions alternate press and release: i%2 gives 0 for i=0 and 2 (pressed) and 1 for
            // i=1 and 3 (released).
            QCOMPARE(area[0].actions[i].released, std::uint16_t(i % 2));
        }
        // F5's position carries "play macro 0" (05 01 00) and nothing else changed.
        const std::vector<uint8_t> after = keyboard_->Dump("keytable 0");
        QCOMPARE(after.size(), before.size());
        int changed = 0;
        // Walks the table in 3-byte positions; pos + 2 < size leaves out any trailing partial
        // position. With 300 bytes, pos runs 0, 3, …, 297. Every differing position must read 05
        // 01 00, and exactly one may differ.
        for (std::size_t pos = 0; pos + 2 < after.size(); pos += 3) {
            if (std::equal(after.begin() + pos, after.begin() + pos + 3, before.begin() + pos))
                continue;
            ++changed;
            QCOMPARE(after[pos], uint8_t(5));
            QCOMPARE(after[pos + 1], uint8_t(1));
            QCOMPARE(after[pos + 2], uint8_t(0));
        }
        QCOMPARE(changed, 1);
        // The same position brindlectl gives F5.
        QCOMPARE(Ctl({"assign", "F5", "default"}).exit, 0);
        QCOMPARE(Ctl({"assign", "F5", "macro", "Macro 1"}).exit, 0);
        QCOMPARE(keyboard_->Dump("keytable 0"), after);
    }
};

} // namespace brindle

// QTEST_MAIN builds the QApplication and runs each private slot in order; the .moc include
// supplies the Q_OBJECT code for a class defined in a .cpp file.
QTEST_MAIN(brindle::CompositeEndToEndTest)
#include "CompositeEndToEnd_test.moc"
