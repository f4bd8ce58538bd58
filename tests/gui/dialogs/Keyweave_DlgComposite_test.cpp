// The key assignment dialog on the default skin of the build, driven by real clicks and by key
// events through the application-wide capture filter. Each test opens its own dialog on its own
// live context.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstring>
#include <deque>
#include <memory>

#include "ContextKeyAccess.h"
#include "core/config/ConfigContext.h"
#include "core/keys/MacroList.h"
#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/skin/CPngButton.h"

namespace brindle {
namespace {

// Records every text shown and every question asked. AskYesNo takes the next scripted answer from
// the front of the queue and answers No once the queue is empty.
class ScriptedMessages : public UserMessages {
public:
    void ShowInfo(const std::u16string& text) override { shown.push_back(text); }
    bool AskYesNo(const std::u16string& text) override {
        asked.push_back(text);
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    std::vector<std::u16string> shown;
    std::vector<std::u16string> asked;
    std::deque<bool> answers;
};

// Keeps written values in a map keyed by name alone, ignoring the section argument, and falls back
// only for names never written. The recording test reads the first map entry as the record-delay
// setting, which holds while that is the only value written.
class MemorySettings : public MacroSettingStore {
public:
    std::u16string ReadString(std::u16string_view, std::u16string_view name,
                              std::u16string_view fallback) override {
        const auto it = values.find(std::u16string(name));
        return it == values.end() ? std::u16string(fallback) : it->second;
    }
    bool WriteString(std::u16string_view, std::u16string_view name,
                     std::u16string_view value) override {
        values[std::u16string(name)] = value;
        return true;
    }
    std::map<std::u16string, std::u16string> values;
};

// The BRINDLE_BIN_DIR environment variable, when set, takes precedence over the build-time value,
// so the skins and language files can be found elsewhere.
QString BinDir() {
    const char* dir = std::getenv("BRINDLE_BIN_DIR");
    return QString::fromUtf8(dir ? dir : BRINDLE_BIN_DIR);
}

// Starts from a zero-initialised record, so a macro made here has no actions and is played once.
MacroRecord Macro(std::u16string_view name, std::uint16_t id) {
    MacroRecord m{};
    SetMacroName(m, name);
    m.playCount = 1;
    m.id = id;
    return m;
}

// The code the A key captures to (evdev 30, inside the 1-83 range that maps to itself). It is also
// used as the index of the edited entry, so capturing A on it captures the key's own code.
constexpr int kKeyA = 0x01E;
constexpr int kButtonA = 1058;
// The screen every placement row and the macro-only centring are computed against.
const QRect kScreen(0, 0, 1920, 1080);

} // namespace

class CompositeDialogTest : public QObject {
    Q_OBJECT

    struct Harness {
        // The context the dialog reads its image and macros from and commits them to on OK.
        ConfigContext live;
        ScriptedMessages messages;
        MemorySettings settings;
        KeyStore languageStore{kSettingsKeyPath, "/nonexistent"};
        Language language{BinDir().toStdString() + "/", languageStore,
                          [] { return std::uint16_t{0x0409}; }};
        // Counters of the dialog's callbacks. The tests set now before sending a key to give the
        // recorder its time stamps, and activePage is the page the key access reports as current.
        int refreshes = 0;
        int changes = 0;
        std::uint64_t now = 1000;
        int activePage = 0;
        std::string onScreenKeyboard;
        std::vector<std::string> started;
        int helps = 0;

        // The default image is installed under the context's lock before any dialog can see it.
        Harness() {
            std::lock_guard<std::mutex> guard(live.lock);
            InstallDefaultImage(live);
        }
        // Tests write entries through this before opening a dialog and read them back after OK or
        // Cancel.
        KeyEntry& Entry(int page, int index) { return live.image->pages[page].entries[index]; }

        // Returns null when Initialise fails, so every test checks the pointer first. exitProcess
        // fails the test because the dialog calls it when a skin picture is missing.
        std::unique_ptr<Keyweave_DlgComposite> Open(int entryIndex, int controlId = kButtonA) {
            CompositeServices s;
            s.keys = testing::ContextKeyAccess(live, [this] { return activePage; });
            s.lookup = language.Lookup(5);
            s.skinFolder = BinDir() + "/Skins/";
            s.messages = &messages;
            s.settings = &settings;
            s.markChanged = [this] { ++changes; };
            s.refreshKeys = [this] { ++refreshes; };
            s.clockMs = [this] { return now; };
            s.screen = [] { return kScreen; };
            s.onScreenKeyboard = onScreenKeyboard;
            s.startProgram = [this](const std::string& p) {
                started.push_back(p);
                return true;
            };
            s.openHelp = [this] { ++helps; };
            s.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
            CompositeTarget t;
            t.entryIndex = entryIndex;
            t.controlId = controlId;
            t.buttonRect = QRect(100, 100, 40, 40);
            auto dialog = std::make_unique<Keyweave_DlgComposite>(t, std::move(s));
            if (!dialog->Initialise())
                return nullptr;
            dialog->show();
            return dialog;
        }
    };

    // Fails the test unless the button exists, is shown and is enabled, then clicks its centre as
    // a user would.
    static void Click(Keyweave_DlgComposite& d, int id) {
        CPngButton* b = d.Button(id);
        QVERIFY2(b != nullptr && b->isVisible() && b->isEnabled(), "button is not clickable");
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    // A key event as X11 or Wayland delivers it: with the XKB key code (evdev + 8).
    static void SendNative(QWidget* to, QEvent::Type type, int key, unsigned evdev,
                           bool autoRepeat = false) {
        // For example, evdev 30 (A) goes out as 38, the same code the repeat event in the
        // recording test passes directly.
        QKeyEvent event(type, key, Qt::NoModifier, evdev + 8, 0, 0, QString(), autoRepeat);
        QApplication::sendEvent(to, &event);
    }

private slots:
    // The entry starts as a single key, and capturing A on A's own entry makes OK write the
    // default type. The light flag survives, and exactly one change is reported.
    void capturingTheEditedKeyThenOk_givesDefault() {
        Harness h;
        h.Entry(0, kKeyA) = {kKeySingleKey, 0, 0x030, 7, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        QVERIFY(d->Capturing());
        QTest::keyClick(d.get(), Qt::Key_A);
        QCOMPARE(d->CapturedKey(), KeyCode(kKeyA));
        QCOMPARE(static_cast<QLineEdit*>(d->Control(Keyweave_DlgComposite::kKeyName))->text(),
                 QStringLiteral("A"));
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.Entry(0, kKeyA).type, std::uint16_t(kKeyDefault));
        QCOMPARE(h.Entry(0, kKeyA).lightFlag, 7u); // the light flag is kept
        QCOMPARE(h.changes, 1);
    }

    // An OK with no edits must keep types the dialog cannot edit, and must keep the program path
    // text stored beside the entry.
    void okWithoutChanges_keepsWhatTheDialogCannotEdit() {
        Harness h;
        h.Entry(0, 0x01E) = {kKeyLaunchProgram, 0, 0, 0, 0};
        h.live.texts.SetText(0x01E, u"/usr/bin/true");
        h.Entry(0, 0x030) = {kKeyDisabled, 0, 0, 0, 0};
        for (int index : {0x01E, 0x030}) {
            auto d = h.Open(index);
            QVERIFY(d);
            Click(*d, Keyweave_DlgComposite::kOk);
        }
        QCOMPARE(h.Entry(0, 0x01E).type, std::uint16_t(kKeyLaunchProgram));
        QCOMPARE(h.live.texts.Text(0x01E), std::u16string(u"/usr/bin/true"));
        QCOMPARE(h.Entry(0, 0x030).type, std::uint16_t(kKeyDisabled));
    }

    // Without an on-screen keyboard path the button is disabled and its tooltip says so, and with
    // a path a click starts that program. Escape and Return never close the dialog and F1 opens
    // help. While recording, F1 is recorded as a press and a release, which makes the two action
    // rows.
    void onScreenKeyboardHelpEnterAndEscape() {
        Harness h;
        {
            auto d = h.Open(kKeyA);
            QVERIFY(d);
            QVERIFY(!d->Button(Keyweave_DlgComposite::kOnScreenKeyboard)->isEnabled());
            QVERIFY(d->Button(Keyweave_DlgComposite::kOnScreenKeyboard)
                        ->TooltipText()
                        .contains(QStringLiteral("No on-screen keyboard")));
        }
        h.onScreenKeyboard = "/usr/bin/onboard";
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kOnScreenKeyboard);
        QCOMPARE(h.started, std::vector<std::string>{"/usr/bin/onboard"});
        Click(*d, Keyweave_DlgComposite::kPageMedia);
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QTest::keyClick(d.get(), Qt::Key_Return);
        QVERIFY(d->isVisible());
        QTest::keyClick(d.get(), Qt::Key_F1);
        QCOMPARE(h.helps, 1);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QTest::keyClick(d.get(), Qt::Key_F1); // recorded, not help
        QCOMPARE(h.helps, 1);
        QCOMPARE(d->Rows().actions.size(), std::size_t(2));
    }

    // Rows with evdev 0 go through QTest::keyClick with no scan code, and the others go through
    // SendNative.
    void capturedKeys_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("evdev"); // 0: a synthetic event without a scan code
        QTest::addColumn<int>("expected");
        QTest::addRow("Right Shift by scan code") << int(Qt::Key_Shift) << 54 << 0x036;
        QTest::addRow("Left Ctrl by scan code") << int(Qt::Key_Control) << 29 << 0x01D;
        QTest::addRow("Right Ctrl by scan code") << int(Qt::Key_Control) << 97 << 0x11D;
        // With no scan code, a left and right Control cannot be told apart, and the left code
        // 0x01D is expected.
        QTest::addRow("Ctrl without scan code") << int(Qt::Key_Control) << 0 << 0x01D;
        QTest::addRow("Win") << int(Qt::Key_Meta) << 125 << 0x15B;
        QTest::addRow("Right Win") << int(Qt::Key_Super_R) << 126 << 0x15C;
        QTest::addRow("Menu") << int(Qt::Key_Menu) << 127 << 0x15D;
        QTest::addRow("shifted 1") << int(Qt::Key_Exclam) << 2 << 0x002;
        QTest::addRow("Print Screen") << int(Qt::Key_Print) << 99 << 0x137;
        QTest::addRow("Pause") << int(Qt::Key_Pause) << 119 << 0x045;
        // Escape is captured like any other key instead of closing the dialog.
        QTest::addRow("Escape is a key too") << int(Qt::Key_Escape) << 1 << 0x001;
    }
    void capturedKeys() {
        QFETCH(int, qtKey);
        QFETCH(int, evdev);
        QFETCH(int, expected);
        Harness h;
        // Editing the Caps Lock entry keeps every captured key different from the edited one. OK
        // therefore writes a single-key entry whose payload is the captured code rather than
        // falling back to the default.
        auto d = h.Open(0x03A); // Caps Lock
        QVERIFY(d);
        if (evdev == 0)
            QTest::keyClick(d.get(), static_cast<Qt::Key>(qtKey));
        else
            SendNative(d.get(), QEvent::KeyPress, qtKey, static_cast<unsigned>(evdev));
        QCOMPARE(int(d->CapturedKey()), expected);
        QVERIFY(d->isVisible()); // Escape and Enter never close it
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.Entry(0, 0x03A).type, std::uint16_t(kKeySingleKey));
        QCOMPARE(int(h.Entry(0, 0x03A).payload), expected);
    }

    // A media key, whether synthetic or native, and a key release both leave the capture at 0 and
    // the dialog unmodified.
    void mediaKeysAndReleasesAreNotCaptured() {
        Harness h;
        auto d = h.Open(0x03A);
        QVERIFY(d);
        QTest::keyClick(d.get(), Qt::Key_VolumeUp);
        SendNative(d.get(), QEvent::KeyPress, Qt::Key_VolumeMute, 113);
        QCOMPARE(d->CapturedKey(), KeyCode(0));
        SendNative(d.get(), QEvent::KeyRelease, Qt::Key_B, 48);
        QCOMPARE(d->CapturedKey(), KeyCode(0));
        QVERIFY(!d->Modified());
    }

    // The picker's items carry key codes as item data. Setting the index in code does not emit
    // activated, so the test emits it to stand for a user's choice.
    void keyPicker_setsTheKeyAsPressingWould() {
        Harness h;
        auto d = h.Open(0x03A);
        QVERIFY(d);
        auto* picker = static_cast<QComboBox*>(d->Control(Keyweave_DlgComposite::kKeyPicker));
        QVERIFY(picker->isVisible());
        const int f13 = picker->findData(0x064u);
        QVERIFY(f13 > 0);
        picker->setCurrentIndex(f13);
        emit picker->activated(f13);
        QCOMPARE(d->CapturedKey(), KeyCode(0x064));
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.Entry(0, 0x03A).payload, 0x064u);
    }

    // The popup may be at most maxVisibleItems rows tall plus 24 pixels of frame, and its scroll
    // bar must have range, so the list scrolls inside the popup. The highlight colour must be the
    // skin's accent.
    void keyPickerAndMacroRows_inTheSkinsAccent_pickerListScrollsInside() {
        Harness h;
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        const QColor accent(0xf2, 0xa3, 0x3a);
        auto* picker = static_cast<QComboBox*>(d->Control(Keyweave_DlgComposite::kKeyPicker));
        picker->showPopup();
        QAbstractItemView* list = picker->view();
        QTRY_VERIFY(list->isVisible());
        const int rows = picker->maxVisibleItems();
        QVERIFY2(list->window()->height() <= rows * list->sizeHintForRow(0) + 24,
                 qPrintable(QString::number(list->window()->height())));
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        QCOMPARE(list->palette().color(QPalette::Highlight), accent);
        picker->hidePopup();
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        QWidget* actions = d->Control(Keyweave_DlgComposite::kActions);
        actions->ensurePolished();
        QCOMPARE(actions->palette().color(QPalette::Highlight), accent);
    }

    // The count field corrects as typed: 300 becomes 255 and 0 becomes 1. On OK the 42 goes both
    // into the macro's play count and into the entry's extra key id.
    void playCount_isCorrectedAsTyped() {
        Harness h;
        h.live.macros = {Macro(u"One", 1)};
        h.live.macros[0].playCount = 7;
        h.Entry(0, kKeyA) = {kKeyPlayMacro, 0, 1, 0, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        auto* count = static_cast<QLineEdit*>(d->Control(Keyweave_DlgComposite::kPlayCount));
        QCOMPARE(count->text(), QStringLiteral("7"));
        count->selectAll();
        QTest::keyClicks(count, "300");
        QCOMPARE(count->text(), QStringLiteral("255"));
        count->selectAll();
        QTest::keyClicks(count, "0");
        QCOMPARE(count->text(), QStringLiteral("1"));
        count->selectAll();
        QTest::keyClicks(count, "42");
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.live.macros[0].playCount, std::uint8_t(42));
        QCOMPARE(h.Entry(0, kKeyA).extraKeyId, std::uint16_t(42));
    }

    // The macro page sets the type to play-macro, but with no macro to assign, OK writes the
    // default type.
    void applyOnMacroPageWithoutMacros_writesDefault() {
        Harness h;
        h.Entry(0, kKeyA) = {kKeySingleKey, 0, 0x030, 0, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        QCOMPARE(d->Type(), int(kKeyPlayMacro));
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.Entry(0, kKeyA).type, std::uint16_t(kKeyDefault));
    }

    // A new macro is selected as index 0. OK commits it with its new flag cleared and stores its
    // id as the entry's payload.
    void addedMacroAssignedByOk() {
        Harness h;
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        Click(*d, Keyweave_DlgComposite::kMacroAdd);
        QCOMPARE(d->CurrentMacro(), 0);
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.live.macros.size(), std::size_t(1));
        QCOMPARE(h.live.macros[0].newFlag, std::uint16_t(0));
        QCOMPARE(h.Entry(0, kKeyA).type, std::uint16_t(kKeyPlayMacro));
        QCOMPARE(h.Entry(0, kKeyA).payload, std::uint32_t(h.live.macros[0].id));
    }

    // The active page is 1, so the use on page 0 is ignored and only the use on page 2 makes the
    // dialog ask. Deleting "Free" asks nothing. Deleting "Used" asks, a No keeps it and a Yes
    // removes it.
    void deletingAMacro_asksOnlyWhenAKeyUsesIt() {
        Harness h;
        h.activePage = 1;
        h.live.macros = {Macro(u"Free", 1), Macro(u"Used", 2)};
        h.Entry(2, 0x030) = {kKeyPlayMacro, 0, 2, 0, 0}; // a following page uses "Used"
        h.Entry(0, 0x031) = {kKeyPlayMacro, 0, 1, 0, 0}; // an earlier page does not count
        auto d = h.Open(kKeyA, Keyweave_DlgComposite::kMacroOnlyControl);
        QVERIFY(d);
        QCOMPARE(d->CurrentMacro(), 0);
        Click(*d, Keyweave_DlgComposite::kMacroDelete); // "Free": no question
        QVERIFY(h.messages.asked.empty());
        QCOMPARE(d->EditedMacros().size(), std::size_t(1));
        h.messages.answers = {false};
        Click(*d, Keyweave_DlgComposite::kMacroDelete); // "Used": asked, No keeps it
        QCOMPARE(h.messages.asked.size(), std::size_t(1));
        QCOMPARE(d->EditedMacros().size(), std::size_t(1));
        h.messages.answers = {true};
        Click(*d, Keyweave_DlgComposite::kMacroDelete);
        QCOMPARE(d->EditedMacros().size(), std::size_t(0));
    }

    // Two macros are added to the edited list of three, then Cancel is clicked. The context must
    // still hold only "Keep", the media-key entry must be unchanged, and no change may be
    // reported.
    void cancel_leavesImageAndMacrosUntouched() {
        Harness h;
        h.live.macros = {Macro(u"Keep", 1)};
        h.Entry(0, kKeyA) = {kKeyMediaKey, 0, 3, 0, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        Click(*d, Keyweave_DlgComposite::kMacroAdd);
        Click(*d, Keyweave_DlgComposite::kMacroAdd);
        QCOMPARE(d->EditedMacros().size(), std::size_t(3));
        Click(*d, Keyweave_DlgComposite::kCancel);
        QVERIFY(!d->isVisible());
        QCOMPARE(h.live.macros.size(), std::size_t(1));
        QCOMPARE(MacroName(h.live.macros[0]), std::u16string(u"Keep"));
        QCOMPARE(h.Entry(0, kKeyA).type, std::uint16_t(kKeyMediaKey));
        QCOMPARE(h.Entry(0, kKeyA).payload, 3u);
        QCOMPARE(h.changes, 0);
    }

    // Entry 0x100 + 8 with the macro-only control opens only the macro page. The other pages and
    // Clear are disabled, no key is captured, and the dialog is centred: ((1920 - width) / 2,
    // (1080 - height) / 2).
    void macroOnly_showsOnlyTheMacroPageCentred() {
        Harness h;
        auto d = h.Open(0x100 + 8, Keyweave_DlgComposite::kMacroOnlyControl);
        QVERIFY(d);
        QVERIFY(d->MacroOnly());
        QTemporaryDir pictures;
        QVERIFY(d->grab().save(pictures.filePath("macro-only.png")));
        QCOMPARE(d->Type(), int(kKeyPlayMacro));
        for (int id : {Keyweave_DlgComposite::kPageKey, Keyweave_DlgComposite::kPageMedia,
                       Keyweave_DlgComposite::kPageFunction, Keyweave_DlgComposite::kClear})
            QVERIFY(!d->Button(id)->isEnabled());
        QVERIFY(d->Control(Keyweave_DlgComposite::kActions)->isVisible());
        QVERIFY(!d->Control(Keyweave_DlgComposite::kKeyName)->isVisible());
        QVERIFY(!d->Control(Keyweave_DlgComposite::kMediaList)->isVisible());
        QVERIFY(!d->Capturing());
        QCOMPARE(d->pos(),
                 QPoint((kScreen.width() - d->width()) / 2, (kScreen.height() - d->height()) / 2));
    }

    // The image bytes are copied before both opens. Each open adds one macro, so two are
    // committed, while the image must stay byte for byte the same.
    void macroEditor_okCommitsTheMacrosAndAssignsNoKey() {
        Harness h;
        std::vector<std::uint8_t> before(sizeof(ConfigImage));
        std::memcpy(before.data(), h.live.image.get(), before.size());
        // Opened as the Macros button opens it (no key), and as it once was (the ninth extra key).
        for (int entry : {-1, 0x100 + 8}) {
            auto d = h.Open(entry, Keyweave_DlgComposite::kMacroOnlyControl);
            QVERIFY(d);
            Click(*d, Keyweave_DlgComposite::kMacroAdd);
            Click(*d, Keyweave_DlgComposite::kOk);
        }
        QCOMPARE(h.live.macros.size(), std::size_t(2));
        QVERIFY(std::memcmp(before.data(), h.live.image.get(), before.size()) == 0);
    }

    // The dialog is 560 by 424 on 1920 by 1080. For a button at y 900 the dialog would end at 940
    // + 424 = 1364, past 1080, so it goes above at 900 - 424 = 476. When it does not fit to the
    // right it goes left at 1600 - 560 = 1040. When it fits neither way, it stays at the button's
    // far corner.
    void placement_data() {
        QTest::addColumn<QRect>("button");
        QTest::addColumn<QPoint>("expected");
        QTest::addRow("room right and below") << QRect(100, 100, 40, 40) << QPoint(140, 140);
        QTest::addRow("room right, above only") << QRect(100, 900, 40, 40) << QPoint(140, 476);
        QTest::addRow("no room right or left") << QRect(300, 900, 1400, 40) << QPoint(1700, 940);
        QTest::addRow("left, below") << QRect(1600, 100, 40, 40) << QPoint(1040, 140);
        QTest::addRow("left, above") << QRect(1600, 900, 40, 40) << QPoint(1040, 476);
        QTest::addRow("left, neither") << QRect(1600, 400, 40, 400) << QPoint(1640, 800);
    }
    void placement() {
        QFETCH(QRect, button);
        QFETCH(QPoint, expected);
        QCOMPARE(Keyweave_DlgComposite::Placement(kScreen, button, QSize(560, 424), false),
                 expected);
        // Centred placement ignores the button: ((1920 - 560) / 2, (1080 - 424) / 2) = (680, 328).
        QCOMPARE(Keyweave_DlgComposite::Placement(kScreen, button, QSize(560, 424), true),
                 QPoint(680, 328));
    }

    // With the record delay on, delays are the gaps between events: A down at 1500 and up at 1620
    // give 120, B down at 1850 gives 230, B up at 1930 gives 80, and the last delay is 0. With it
    // off, each delay is 50 and the last is 0.
    void recording_data() {
        QTest::addColumn<bool>("recordDelay");
        QTest::addColumn<QList<unsigned>>("delays");
        QTest::addRow("record delay off") << false << QList<unsigned>{50, 50, 50, 0};
        QTest::addRow("record delay on") << true << QList<unsigned>{120, 230, 80, 0};
    }
    void recording() {
        QFETCH(bool, recordDelay);
        QFETCH(QList<unsigned>, delays);
        Harness h;
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        auto* check = static_cast<QCheckBox*>(d->Control(Keyweave_DlgComposite::kRecordDelay));
        // The box starts as the stored setting says, so it is clicked only when that differs from
        // the row.
        if (check->isChecked() != recordDelay)
            QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(check->isChecked(), recordDelay);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(d->Recording());
        QVERIFY(!d->Control(Keyweave_DlgComposite::kMacroList)->isEnabled());
        auto* count = d->Control(Keyweave_DlgComposite::kPlayCount);
        const std::uint64_t times[] = {1500, 1620, 1850, 1930};
        h.now = times[0];
        SendNative(count, QEvent::KeyPress, Qt::Key_A, 30);
        h.now = times[1];
        {
            // An auto-repeated press of the held A at scan 38 (evdev 30 plus 8) must add no row,
            // which leaves four actions.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0, 0, QString(),
                             true);
            QApplication::sendEvent(count, &repeat);
        }
        SendNative(count, QEvent::KeyRelease, Qt::Key_A, 30);
        h.now = times[2];
        QTest::keyPress(count, Qt::Key_B);
        h.now = times[3];
        QTest::keyRelease(count, Qt::Key_B);
        QTest::keyClick(count, Qt::Key_VolumeUp); // media keys are never recorded
        // Recorded keys never reach the dialog's controls.
        QCOMPARE(static_cast<QLineEdit*>(count)->text(), QStringLiteral("1"));
        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(!d->Recording());
        const MacroActionRows& rows = d->Rows();
        QCOMPARE(rows.actions.size(), std::size_t(4));
        const KeyCode keys[] = {0x01E, 0x01E, 0x030, 0x030};
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(rows.actions[i].keyCode, keys[i]);
            QCOMPARE(rows.actions[i].released, std::uint16_t(i % 2));
            QCOMPARE(rows.actions[i].delayMs, delays[static_cast<int>(i)]);
        }
        auto* table = static_cast<QTableWidget*>(d->Control(Keyweave_DlgComposite::kActions));
        // A press shows a down arrow, and a release shows an indented up arrow.
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("\u2193"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("  \u2191"));
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.live.macros.size(), std::size_t(1));
        QCOMPARE(h.live.macros[0].actionCount, std::uint16_t(4));
        // The record-delay setting is written on OK as "1" or "0".
        QCOMPARE(h.settings.values.begin()->second, std::u16string(recordDelay ? u"1" : u"0"));
    }

    void macroEndingWithAKeyDown_okNamesTheKeyAndOffersItsRelease_data() {
        QTest::addColumn<bool>("addReleases");
        QTest::addRow("releases added") << true;
        QTest::addRow("kept as recorded") << false;
    }
    // Recording Ctrl down, then an A click, ends with Ctrl still down in three rows. OK asks once,
    // naming Ctrl with no placeholder left in the text. A Yes appends Ctrl's release (0x01D) as a
    // fourth action. The older macro also ends down but is not asked about and keeps its single
    // action.
    void macroEndingWithAKeyDown_okNamesTheKeyAndOffersItsRelease() {
        QFETCH(bool, addReleases);
        Harness h;
        // A macro the window already had, left down as it is: not asked about again.
        MacroRecord old = Macro(u"Old", 1);
        old.actions[old.actionCount++] = {0, 0x02A, kActionPressed};
        h.live.macros = {old};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        Click(*d, Keyweave_DlgComposite::kMacroAdd);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QWidget* count = d->Control(Keyweave_DlgComposite::kPlayCount);
        QTest::keyPress(count, Qt::Key_Control);
        QTest::keyClick(count, Qt::Key_A);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QCOMPARE(d->Rows().actions.size(), std::size_t(3));
        h.messages.answers = {addReleases};
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.messages.asked.size(), std::size_t(1));
        const QString asked = QString::fromStdU16String(h.messages.asked[0]);
        QVERIFY2(asked.contains(QStringLiteral("Ctrl")) && !asked.contains(QStringLiteral("%s")),
                 qPrintable(asked));
        QCOMPARE(h.live.macros.size(), std::size_t(2));
        const MacroRecord& made = h.live.macros[1];
        QCOMPARE(made.actionCount, std::uint16_t(addReleases ? 4 : 3));
        if (addReleases) {
            QCOMPARE(made.actions[3].keyCode, std::uint16_t(0x01D));
            QCOMPARE(made.actions[3].released, kActionReleased);
        }
        QCOMPARE(h.live.macros[0].actionCount, std::uint16_t(1));
    }

    // After Add, waiting past the tooltip delay checks that Add's tooltip never shows over Record.
    // While recording, every listed control is disabled and drawn differently.
    void newMacroThenRecord_theClickRecordsAndTypedKeysGoOnlyToTheRecorder() {
        Harness h;
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        CPngButton* add = d->Button(Keyweave_DlgComposite::kMacroAdd);
        QTest::mouseMove(add, add->rect().center());
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        QTest::qWait(450); // past the tooltip's delay: it must not come up over Record
        QVERIFY(!QToolTip::isVisible());
        auto* selector = static_cast<QComboBox*>(d->Control(Keyweave_DlgComposite::kMacroList));
        const QString name = selector->currentText();
        QVERIFY(!name.isEmpty());
        const QImage addLook = add->grab().toImage();
        const QImage selectorLook = selector->grab().toImage();

        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(d->Recording());
        for (int id : {Keyweave_DlgComposite::kMacroAdd, Keyweave_DlgComposite::kMacroDelete,
                       Keyweave_DlgComposite::kActionDelete, Keyweave_DlgComposite::kActionClear,
                       Keyweave_DlgComposite::kMoveTop, Keyweave_DlgComposite::kMoveBottom,
                       Keyweave_DlgComposite::kMacroList, Keyweave_DlgComposite::kPlayCount,
                       Keyweave_DlgComposite::kRecordDelay, Keyweave_DlgComposite::kActions})
            QVERIFY2(!d->Control(id)->isEnabled(), qPrintable(QString::number(id)));
        // ...and look it.
        QVERIFY(add->grab().toImage() != addLook);
        QVERIFY(selector->grab().toImage() != selectorLook);

        // Keys typed anywhere, the name box included, are recorded and land nowhere else.
        QWidget* focus = QApplication::focusWidget();
        // Typing "ab" twice, once through the focused widget and once into the name box, gives
        // four keys of a press and a release each: eight rows, while the macro name stays the
        // same.
        QTest::keyClicks(focus != nullptr ? focus : d.get(), "ab");
        QTest::keyClicks(selector->lineEdit(), "ab");
        QCOMPARE(selector->currentText(), name);
        QCOMPARE(d->Rows().actions.size(), std::size_t(8));

        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(!d->Recording());
        for (int id : {Keyweave_DlgComposite::kMacroAdd, Keyweave_DlgComposite::kMacroList,
                       Keyweave_DlgComposite::kActions})
            QVERIFY(d->Control(id)->isEnabled());
        // Once recording stops, Add must look exactly as before it started.
        QCOMPARE(add->grab().toImage(), addLook);
    }

    // X11 repeats a held key as release + press pairs at one moment, marked auto-repeat or not
    // (Qt marks them only when it sees both at once).
    void heldKeyOnX11_recordsOnePressAndOneReleaseWithTheDelayAsStored_data() {
        QTest::addColumn<bool>("marked");
        QTest::addRow("marked as repeats") << true;
        QTest::addRow("unmarked") << false;
    }
    // A press at 1000, then release-and-press pairs at 1500, 1533 and 1566, then a release at
    // 2107, must come out as one press and one release, whether or not the pairs are marked as
    // repeats.
    void heldKeyOnX11_recordsOnePressAndOneReleaseWithTheDelayAsStored() {
        QFETCH(bool, marked);
        Harness h;
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        auto* check = static_cast<QCheckBox*>(d->Control(Keyweave_DlgComposite::kRecordDelay));
        if (!check->isChecked())
            QTest::mouseClick(check, Qt::LeftButton);
        Click(*d, Keyweave_DlgComposite::kRecord);
        h.now = 1000;
        SendNative(d.get(), QEvent::KeyPress, Qt::Key_A, 30);
        for (std::uint64_t t : {1500, 1533, 1566}) {
            h.now = t;
            SendNative(d.get(), QEvent::KeyRelease, Qt::Key_A, 30, marked);
            SendNative(d.get(), QEvent::KeyPress, Qt::Key_A, 30, marked);
        }
        h.now = 2107;
        SendNative(d.get(), QEvent::KeyRelease, Qt::Key_A, 30);
        Click(*d, Keyweave_DlgComposite::kRecord);
        const MacroActionRows& rows = d->Rows();
        QCOMPARE(rows.actions.size(), std::size_t(2));
        QCOMPARE(rows.actions[0].released, std::uint16_t(kActionPressed));
        QCOMPARE(rows.actions[1].released, std::uint16_t(kActionReleased));
        // Held 1107 ms: the macro area keeps 10 ms steps, and the list shows what it keeps.
        QCOMPARE(rows.actions[0].delayMs, 1100u);
        auto* table = static_cast<QTableWidget*>(d->Control(Keyweave_DlgComposite::kActions));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1100"));
        Click(*d, Keyweave_DlgComposite::kOk);
        QCOMPARE(h.live.macros[0].actions[0].delayMs, 1100u);
    }

    // A typed 1234 is cut to 1230 with no message. A typed 50000 is limited to 40000 and shows one
    // message. The cell then shows the stored value.
    void delayCell_cutToTenAndLimited() {
        Harness h;
        MacroRecord m = Macro(u"One", 1);
        m.actions[0] = {50, 0x01E, kActionPressed};
        m.actions[1] = {0, 0x01E, kActionReleased};
        m.actionCount = 2;
        h.live.macros = {m};
        h.Entry(0, kKeyA) = {kKeyPlayMacro, 0, 1, 0, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        auto* table = static_cast<QTableWidget*>(d->Control(Keyweave_DlgComposite::kActions));
        for (const auto& [typed, stored, message] :
             {std::tuple{"1234", 1230u, false}, std::tuple{"50000", 40000u, true}}) {
            h.messages.shown.clear();
            table->setCurrentCell(0, 2);
            table->editItem(table->item(0, 2));
            auto* editor = table->findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->selectAll();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return); // commits through a queued call
            QCoreApplication::processEvents();
            // The closed editor is only scheduled for deletion. Flushing deferred deletes stops
            // findChild from returning the old editor on the next pass.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(d->Rows().actions[0].delayMs, stored);
            QCOMPARE(h.messages.shown.size(), std::size_t(message ? 1 : 0));
            QCOMPARE(table->item(0, 2)->text(), QString::number(stored));
        }
    }

    // Each page is grabbed and saved into a temporary folder that is removed afterwards. Only the
    // saving itself is checked.
    void screenshots() {
        Harness h;
        MacroRecord m = Macro(u"Greeting", 1);
        const MacroAction actions[] = {{10, 0x02A, kActionPressed},  {50, 0x023, kActionPressed},
                                       {50, 0x023, kActionReleased}, {30, 0x02A, kActionReleased},
                                       {50, 0x012, kActionPressed},  {0, 0x012, kActionReleased}};
        for (const MacroAction& a : actions)
            m.actions[m.actionCount++] = a;
        h.live.macros = {m};
        h.Entry(0, kKeyA) = {kKeySingleKey, 0, 0x01D, 0, 0};
        auto d = h.Open(kKeyA);
        QVERIFY(d);
        QTemporaryDir pictures;
        QVERIFY(d->grab().save(pictures.filePath("key.png")));
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        QVERIFY(d->grab().save(pictures.filePath("macro.png")));
        Click(*d, Keyweave_DlgComposite::kPageMedia);
        QVERIFY(d->grab().save(pictures.filePath("media.png")));
    }
};

} // namespace brindle

// A full application is needed because the tests show real widgets and click them.
QTEST_MAIN(brindle::CompositeDialogTest)
#include "Keyweave_DlgComposite_test.moc"
