// The key code tables against the switch statements they replace: every evdev code and every Qt
// key value (with its neighbours), on and off the numeric pad, gives what the switches gave.
#include <QObject>
#include <QTest>

#include <climits>
#include <vector>

#include "core/keys/KeyCodeMaps.h"

namespace brindle {
namespace {

KeyCode SwitchEvdevToKeyCode(unsigned code) {
    // Evdev codes 1-83 are the set-1 make codes of the classic keys, except Num Lock (69), which
    // the key table keeps at 0x145 and whose 0x045 is Pause there.
    if (code == 69)
        return 0x145;
    if (code >= 1 && code <= 83)
        return static_cast<KeyCode>(code);
    switch (code) {
    case 86:
        return 0x056; // 102nd key (K45)
    case 87:
        return 0x057; // F11
    case 88:
        return 0x058; // F12
    case 89:
        return 0x073; // RO (K56)
    case 92:
        return 0x079; // Henkan (CHG)
    case 93:
        return 0x070; // Katakana/Hiragana (ROMA)
    case 94:
        return 0x07B; // Muhenkan (N-CHG)
    case 96:
        return 0x11C; // Num Enter
    case 97:
        return 0x11D; // Right Ctrl
    case 98:
        return 0x135; // Num /
    case 99:
        return 0x137; // Print Screen (SysRq)
    case 100:
        return 0x138; // Right Alt
    case 102:
        return 0x147; // Home
    case 103:
        return 0x148; // Up
    case 104:
        return 0x149; // Page Up
    case 105:
        return 0x14B; // Left
    case 106:
        return 0x14D; // Right
    case 107:
        return 0x14F; // End
    case 108:
        return 0x150; // Down
    case 109:
        return 0x151; // Page Down
    case 110:
        return 0x152; // Insert
    case 111:
        return 0x153; // Delete
    case 113:
        return 0x120; // Mute
    case 114:
        return 0x12E; // Volume down
    case 115:
        return 0x130; // Volume up
    case 116:
        return 0x15E; // Power
    case 119:
        return 0x045; // Pause
    case 121:
        return 0x07E; // keypad comma (K107)
    case 122:
        return 0x072; // Hangeul (KR)
    case 123:
        return 0x071; // Hanja (KL)
    case 124:
        return 0x07D; // Yen (K14)
    case 125:
        return 0x15B; // left Super
    case 126:
        return 0x15C; // right Super
    case 127:
        return 0x15D; // Menu (App)
    case 128:
        return 0x168; // browser Stop
    case 140:
        return 0x121; // Calculator
    case 142:
        return 0x15F; // Sleep
    case 143:
        return 0x163; // Wake
    case 155:
        return 0x16C; // Mail
    case 156:
        return 0x166; // Favorites
    case 157:
        return 0x16B; // My Computer
    case 158:
        return 0x16A; // browser Back
    case 159:
        return 0x169; // browser Forward
    case 163:
        return 0x119; // Next track
    case 164:
        return 0x122; // Play/Pause
    case 165:
        return 0x110; // Previous track
    case 166:
        return 0x124; // Stop
    case 172:
        return 0x132; // browser Home
    case 173:
        return 0x167; // browser Refresh
    case 183:
        return 0x064; // F13
    case 217:
        return 0x165; // Search
    case 226:
        return 0x16D; // Media player
    default:
        return kNoKey;
    }
}

std::uint32_t SwitchQtKeyToVirtualKey(int key, bool keypad) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + static_cast<std::uint32_t>(key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? 0x60u : 0x30u) + static_cast<std::uint32_t>(key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return 0x6B;
        case Qt::Key_Minus:
            return 0x6D;
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E;
        case Qt::Key_Slash:
            return 0x6F;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_AltGr:
        return 0xA5;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Print:
    case Qt::Key_SysReq:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return 0x5B;
    case Qt::Key_Super_R:
        return 0x5C;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_Sleep:
        return 0x5F;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    case Qt::Key_Back:
        return 0xA6;
    case Qt::Key_Forward:
        return 0xA7;
    case Qt::Key_Refresh:
        return 0xA8;
    case Qt::Key_Stop:
        return 0xA9;
    case Qt::Key_Search:
        return 0xAA;
    case Qt::Key_Favorites:
        return 0xAB;
    case Qt::Key_HomePage:
        return 0xAC;
    case Qt::Key_VolumeMute:
        return 0xAD;
    case Qt::Key_VolumeDown:
        return 0xAE;
    case Qt::Key_VolumeUp:
        return 0xAF;
    case Qt::Key_MediaNext:
        return 0xB0;
    case Qt::Key_MediaPrevious:
        return 0xB1;
    case Qt::Key_MediaStop:
        return 0xB2;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return 0xB3;
    case Qt::Key_LaunchMail:
        return 0xB4;
    case Qt::Key_LaunchMedia:
        return 0xB5;
    case Qt::Key_Launch0:
        return 0xB6;
    case Qt::Key_Calculator:
    case Qt::Key_Launch1:
        return 0xB7;
    case Qt::Key_Semicolon:
        return 0xBA;
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Period:
        return 0xBE;
    case Qt::Key_Slash:
        return 0xBF;
    case Qt::Key_QuoteLeft:
        return 0xC0;
    case Qt::Key_BracketLeft:
        return 0xDB;
    case Qt::Key_Backslash:
        return 0xDC;
    case Qt::Key_BracketRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
        return 0xDE;
    default:
        return 0xFF;
    }
}

} // namespace

class KeyCodeMapsAgainstSwitchesTest : public QObject {
    Q_OBJECT
private slots:
    void evdev_everyCode_sameAsTheSwitch() {
        for (unsigned code = 0; code <= 0x10000; ++code)
            QCOMPARE(EvdevToKeyCode(code), SwitchEvdevToKeyCode(code));
        for (unsigned code : {0x7FFFFFFFu, 0xFFFFFFFFu})
            QCOMPARE(EvdevToKeyCode(code), SwitchEvdevToKeyCode(code));
    }

    void qtKey_everyKeyValue_sameAsTheSwitch() {
        std::vector<int> keys = {INT_MIN, -1, INT_MAX};
        for (int k = 0; k <= 0x3000; ++k)
            keys.push_back(k);
        for (int k = 0x01000000; k <= 0x01001200; ++k)
            keys.push_back(k);
        for (int k = 0x01020000; k <= 0x01020020; ++k)
            keys.push_back(k);
        const QMetaEnum meta = QMetaEnum::fromType<Qt::Key>();
        for (int i = 0; i < meta.keyCount(); ++i) {
            for (int d = -1; d <= 1; ++d)
                keys.push_back(meta.value(i) + d);
        }
        for (int k : keys) {
            for (bool keypad : {false, true})
                QCOMPARE(QtKeyToVirtualKey(k, keypad), SwitchQtKeyToVirtualKey(k, keypad));
        }
    }
};

} // namespace brindle

QTEST_GUILESS_MAIN(brindle::KeyCodeMapsAgainstSwitchesTest)
#include "KeyCodeMapsAgainstSwitches_test.moc"
