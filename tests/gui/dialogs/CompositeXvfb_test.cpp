// The key assignment dialog under a real X server: its own Xvfb, real X key events sent with
// XTest (xdotool), the keyboard grab and the native scan codes of the xcb platform. Skips with a
// message when Xvfb or xdotool is not installed (tools/install-deps.sh installs both).
#include <QApplication>
#include <QCheckBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "ContextKeyAccess.h"
#include "Xvfb.h"
#include "core/config/ConfigContext.h"
#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/skin/CPngButton.h"

namespace brindle {
namespace {

class NoMessages : public UserMessages {
public:
    void ShowInfo(const std::u16string&) override {}
    bool AskYesNo(const std::u16string&) override { return false; }
};

QString BinDir() {
    const char* dir = std::getenv("BRINDLE_BIN_DIR");
    return QString::fromUtf8(dir ? dir : BRINDLE_BIN_DIR);
}

// xdotool with its arguments against the test's display; true when it ran.
bool XdoTool(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// XF86AudioRaiseVolume in the server's evdev key map (KEY_VOLUMEUP 115 + 8).
constexpr xcb_keycode_t kVolumeUp = 123;

// A second X client on the test's display, as the desktop's volume handler is one: it listens for
// one key either with a passive grab on the root window (how media key handlers listen) or on a
// window of someone else's, and counts what arrives.
class KeyListener {
public:
    enum class How { PassiveGrabOnRoot, SelectOnWindow };

    KeyListener(How how, xcb_window_t window = 0) : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_void_cookie_t cookie;
        if (how == How::PassiveGrabOnRoot) {
            cookie = xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_ANY, kVolumeUp,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        } else {
            const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
            cookie = xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_generic_error_t* error = xcb_request_check(c_, cookie);
        ok_ = error == nullptr;
        std::free(error);
    }
    ~KeyListener() { xcb_disconnect(c_); }
    KeyListener(const KeyListener&) = delete;
    KeyListener& operator=(const KeyListener&) = delete;

    bool Ok() const { return ok_; }

    // Presses and releases of the volume key that reached this client so far.
    int Presses() { return Drain(), presses_; }
    int Releases() { return Drain(), releases_; }

    // True while another client holds the keyboard grab.
    bool KeyboardGrabbedElsewhere() {
        xcb_grab_keyboard_reply_t* reply =
            xcb_grab_keyboard_reply(c_,
                                    xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool taken = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::free(reply);
        return taken;
    }

private:
    void Drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(e);
            const int type = e->response_type & 0x7F;
            if (type == XCB_KEY_PRESS && key->detail == kVolumeUp)
                ++presses_;
            else if (type == XCB_KEY_RELEASE && key->detail == kVolumeUp)
                ++releases_;
            std::free(e);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
    int presses_ = 0;
    int releases_ = 0;
};

} // namespace

class CompositeXvfbTest : public QObject {
    Q_OBJECT

    ConfigContext live_;
    NoMessages messages_;
    KeyStore store_{kSettingsKeyPath, "/nonexistent"};
    Language language_{BinDir().toStdString() + "/", store_, [] { return std::uint16_t{0x0409}; }};

    std::unique_ptr<Keyweave_DlgComposite> Open(int entryIndex) {
        {
            std::lock_guard<std::mutex> guard(live_.lock);
            InstallDefaultImage(live_);
        }
        CompositeServices s;
        s.keys = testing::ContextKeyAccess(live_);
        s.lookup = language_.Lookup(5);
        s.skinFolder = BinDir() + "/Skins/";
        s.messages = &messages_;
        s.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
        CompositeTarget t;
        t.entryIndex = entryIndex;
        t.controlId = 1058;
        auto dialog = std::make_unique<Keyweave_DlgComposite>(t, std::move(s));
        if (!dialog->Initialise())
            return nullptr;
        dialog->show();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowExposed(dialog.get()))
            return nullptr;
        QTest::qWait(100);
        return dialog;
    }

    static void Click(Keyweave_DlgComposite& d, int id) {
        CPngButton* b = d.Button(id);
        QVERIFY(b != nullptr && b->isVisible() && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }

    void Record(bool recordDelay, const QStringList& keys, std::size_t rows = 4) {
        auto d = Open(0x03F);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        auto* check = static_cast<QCheckBox*>(d->Control(Keyweave_DlgComposite::kRecordDelay));
        if (check->isChecked() != recordDelay)
            QTest::mouseClick(check, Qt::LeftButton);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(d->Recording());
        QVERIFY(XdoTool(keys));
        QTRY_COMPARE(d->Rows().actions.size(), rows);
        QTest::qWait(100); // nothing more arrives
        Click(*d, Keyweave_DlgComposite::kRecord);
        rows_ = d->Rows().actions;
    }
    std::vector<MacroAction> rows_;

private slots:
    void mediaKey_whileRecording_reachesTheDesktop_notTheMacro() {
        KeyListener desktop(KeyListener::How::PassiveGrabOnRoot);
        QVERIFY(desktop.Ok());
        auto d = Open(0x03F);
        QVERIFY(d);
        Click(*d, Keyweave_DlgComposite::kPageMacro);
        Click(*d, Keyweave_DlgComposite::kRecord);
        QVERIFY(d->Recording());
        QVERIFY(XdoTool({"key", "a", "XF86AudioRaiseVolume", "b"}));
        QTRY_COMPARE(desktop.Presses(), 1);
        QTRY_COMPARE(desktop.Releases(), 1);
        QTRY_COMPARE(d->Rows().actions.size(), std::size_t(4));
        QCOMPARE(d->Rows().actions[0].keyCode, KeyCode(0x01E));
        QCOMPARE(d->Rows().actions[2].keyCode, KeyCode(0x030));
        // The dialog holds the keyboard again.
        QVERIFY(desktop.KeyboardGrabbedElsewhere());
        // A held volume key goes on changing the volume: each auto-repeated press is handed on.
        QVERIFY(XdoTool(
            {"keydown", "XF86AudioRaiseVolume", "sleep", "1", "keyup", "XF86AudioRaiseVolume"}));
        QTRY_VERIFY(desktop.Presses() >= 3);
        QCOMPARE(desktop.Presses(), desktop.Releases());
        QCOMPARE(d->Rows().actions.size(), std::size_t(4));
        QVERIFY(d->Recording());
    }

    void mediaKey_whileCapturing_goesWhereItWouldGo_once_andCaptureGoesOn() {
        auto d = Open(0x03A);
        QVERIFY(d);
        QVERIFY(d->Capturing());
        // No volume handler: without the grab the key would go to the focused window, the
        // dialog. It arrives there once; the dialog neither takes it nor hands it on again.
        KeyListener window(KeyListener::How::SelectOnWindow, static_cast<xcb_window_t>(d->winId()));
        QVERIFY(window.Ok());
        QVERIFY(window.KeyboardGrabbedElsewhere());
        QVERIFY(XdoTool({"key", "XF86AudioRaiseVolume"}));
        QTRY_COMPARE(window.Presses(), 1);
        QTRY_VERIFY(window.Releases() >= 1);
        QTest::qWait(300);
        QCOMPARE(window.Presses(), 1);
        QCOMPARE(d->CapturedKey(), kNoKey);
        QVERIFY(XdoTool({"key", "c"}));
        QTRY_COMPARE(d->CapturedKey(), KeyCode(0x02E));
        QVERIFY(window.KeyboardGrabbedElsewhere());
    }

    void capturesControlL() {
        auto d = Open(0x03A);
        QVERIFY(d);
        QVERIFY(d->Capturing());
        QVERIFY(XdoTool({"key", "Control_L"}));
        QTRY_COMPARE(d->CapturedKey(), KeyCode(0x01D));
        QVERIFY(XdoTool({"key", "Super_L"}));
        QTRY_COMPARE(d->CapturedKey(), KeyCode(0x15B));
        QVERIFY(XdoTool({"key", "Shift_R"}));
        QTRY_COMPARE(d->CapturedKey(), KeyCode(0x036));
        QVERIFY(d->isVisible());
    }

    void recordsAB_fixedDelays() {
        Record(false, {"key", "a", "b"});
        const KeyCode keys[] = {0x01E, 0x01E, 0x030, 0x030};
        const std::uint32_t delays[] = {50, 50, 50, 0};
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(rows_[i].keyCode, keys[i]);
            QCOMPARE(rows_[i].released, std::uint16_t(i % 2));
            QCOMPARE(rows_[i].delayMs, delays[i]);
        }
    }

    void recordsAB_measuredDelays() {
        // a held 100 ms, 300 ms to b, b released at once.
        Record(true, {"keydown", "a", "sleep", "0.1", "keyup", "a", "sleep", "0.3", "keydown", "b",
                      "keyup", "b"});
        QCOMPARE(rows_[0].keyCode, KeyCode(0x01E));
        QCOMPARE(rows_[2].keyCode, KeyCode(0x030));
        const QByteArray delays = QByteArray::number(rows_[0].delayMs) + " " +
                                  QByteArray::number(rows_[1].delayMs) + " " +
                                  QByteArray::number(rows_[2].delayMs);
        QVERIFY2(rows_[0].delayMs >= 90 && rows_[0].delayMs < 290, delays);
        QVERIFY2(rows_[1].delayMs >= 290, delays);
        QVERIFY2(rows_[2].delayMs < 90, delays);
        QCOMPARE(rows_[3].delayMs, 0u);
    }

    void heldKey_isOnePressAndOneRelease() {
        // X11 repeats a held key (after its repeat delay) as release + press pairs.
        Record(true, {"keydown", "a", "sleep", "1.5", "keyup", "a"}, 2);
        QCOMPARE(rows_.size(), std::size_t(2));
        QCOMPARE(rows_[0].released, std::uint16_t(kActionPressed));
        QCOMPARE(rows_[1].released, std::uint16_t(kActionReleased));
        QVERIFY2(rows_[0].delayMs >= 1400, QByteArray::number(rows_[0].delayMs));
        QCOMPARE(rows_[0].delayMs % 10, 0u); // as the macro area keeps it
    }
};

} // namespace brindle

int main(int argc, char** argv) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fprintf(stderr, "Xvfb or xdotool is not installed (tools/install-deps.sh installs "
                             "them)\n");
        return 1;
    }
    std::string display;
    const pid_t xvfb = brindle::testing::StartXvfb(display);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        brindle::CompositeXvfbTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return result;
}

#include "CompositeXvfb_test.moc"
