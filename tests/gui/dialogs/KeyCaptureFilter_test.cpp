// Qt's key events as a keyboard hook sees them: the Qt key table by Qt's own key names (which
// also checks the table's numbers against Qt), and whole key events with and without the
// native scan code an X server gives.
#include <QKeyEvent>
#include <QTest>

#include "core/keys/KeyCodeMaps.h"
#include "gui/dialogs/KeyCaptureFilter.h"

namespace brindle {

// Qt Test runs each slot once for every row that its matching _data slot adds, and names any
// failure after that row.
class KeyCaptureFilterTest : public QObject {
    Q_OBJECT
private slots:
    void qtKeyToVirtualKey_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("keypad");
        QTest::addColumn<uint>("virtualKey");
        // The rows are named after Qt's own key names, so a wrong number in the table fails a
        // named row. 0xFF is what the table gives a key it has no code for, the same value the
        // switch it replaced returns by default.
        const struct {
            const char* name;
            int key;
            bool keypad;
            uint vk;
        } rows[] = {
            {"A", Qt::Key_A, false, 0x41},
            {"Z", Qt::Key_Z, false, 0x5A},
            {"0", Qt::Key_0, false, 0x30},
            {"keypad 9", Qt::Key_9, true, 0x69},
            {"F1", Qt::Key_F1, false, 0x70},
            {"F24", Qt::Key_F24, false, 0x87},
            {"F25 has none", Qt::Key_F25, false, 0xFF},
            {"* has none", Qt::Key_Asterisk, false, 0xFF},
            {"keypad *", Qt::Key_Asterisk, true, 0x6A},
            {"comma", Qt::Key_Comma, false, 0xBC},
            {"keypad comma is the decimal key", Qt::Key_Comma, true, 0x6E},
            {"keypad period", Qt::Key_Period, true, 0x6E},
            {"minus", Qt::Key_Minus, false, 0xBD},
            {"keypad minus", Qt::Key_Minus, true, 0x6D},
            {"keypad Enter is Return", Qt::Key_Enter, true, 0x0D},
            {"Backtab is Tab", Qt::Key_Backtab, false, 0x09},
            {"Meta", Qt::Key_Meta, false, 0x5B},
            {"Super_R", Qt::Key_Super_R, false, 0x5C},
            {"AltGr", Qt::Key_AltGr, false, 0xA5},
            {"SysReq is Print", Qt::Key_SysReq, false, 0x2C},
            {"Play/Pause", Qt::Key_MediaTogglePlayPause, false, 0xB3},
            {"Calculator", Qt::Key_Calculator, false, 0xB7},
            {"Sleep", Qt::Key_Sleep, false, 0x5F},
            {"VolumeUp", Qt::Key_VolumeUp, false, 0xAF},
            {"QuoteLeft", Qt::Key_QuoteLeft, false, 0xC0},
            {"! has none", Qt::Key_Exclam, false, 0xFF},
            {"unknown", Qt::Key_unknown, false, 0xFF},
        };
        for (const auto& r : rows)
            QTest::newRow(r.name) << r.key << r.keypad << r.vk;
    }
    // The keypad flag goes in beside the key because Asterisk, Comma and Minus give different
    // codes on and off the pad. Asterisk gives 0xFF off the pad but 0x6A on it.
    void qtKeyToVirtualKey() {
        QFETCH(int, key);
        QFETCH(bool, keypad);
        QFETCH(uint, virtualKey);
        QCOMPARE(QtKeyToVirtualKey(key, keypad), virtualKey);
    }

    void translateKeyEvent_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<uint>("scan"); // XKB key code, 0: none (a synthetic event)
        QTest::addColumn<uint>("expected");
        const int press = QEvent::KeyPress;
        // The scan 62 is the XKB key code of evdev 54 (evdev plus 8). That is the right Shift, so
        // the result is 0x036, while the row without a scan falls back to 0x02A.
        QTest::newRow("right Shift by its scan")
            << press << int(Qt::Key_Shift) << 0 << 62u << 0x036u;
        QTest::newRow("Shift without scan") << press << int(Qt::Key_Shift) << 0 << 0u << 0x02Au;
        // The Qt key is Exclam, but its scan 10 (evdev 2) decides the result: the 1 key, not a
        // code for "!".
        QTest::newRow("! is the 1 key") << press << int(Qt::Key_Exclam) << 0 << 10u << 0x002u;
        QTest::newRow("keypad 5") << press << int(Qt::Key_5) << int(Qt::KeypadModifier) << 84u
                                  << 0x04Cu;
        QTest::newRow("Num Lock") << press << int(Qt::Key_NumLock) << 0 << 77u << 0x145u;
        QTest::newRow("Volume up released")
            << int(QEvent::KeyRelease) << int(Qt::Key_VolumeUp) << 0 << 123u << 0x130u;
    }
    void translateKeyEvent() {
        QFETCH(int, type);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(uint, scan);
        QFETCH(uint, expected);
        // The scan goes in as the event's native scan code, and the native virtual key and
        // modifiers are 0. A scan of 0 makes the event look synthetic.
        const QKeyEvent event(static_cast<QEvent::Type>(type), key,
                              Qt::KeyboardModifiers(modifiers), scan, 0, 0);
        const HookKeyEvent hook = TranslateKeyEvent(event);
        QCOMPARE(uint(hook.key), expected);
        // Only the Volume up row is a release. Every other row must come out not released.
        QCOMPARE(hook.released, type == QEvent::KeyRelease);
    }
};

} // namespace brindle

// Only a core application is needed here, because the events are built and translated directly and
// no widget is shown.
QTEST_GUILESS_MAIN(brindle::KeyCaptureFilterTest)
#include "KeyCaptureFilter_test.moc"
