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
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
        s.live = &live_;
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
