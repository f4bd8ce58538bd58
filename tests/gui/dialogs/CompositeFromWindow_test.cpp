// The main window's clicks that open the key assignment dialog: a key button, an extra key (which
// the keyboard cannot hold) and the Macros button (macros alone), against a virtual keyboard.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigImage.h"
#include "core/config/KeyAssignment.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

// The window, keyboard and messages used here come from the AttachedWindow fixture. The slots
// share one window, and restoreDefaultThenCancel relies on Caps Lock possibly being assigned by
// the test before it.
class CompositeFromWindowTest : public QObject, public AttachedWindow {
    Q_OBJECT

    int exitCode_ = -1;

    // Clicks `controlId` in the main window; `inDialog` runs in the dialog it opens.
    bool ClickAndUse(int controlId, const std::function<void(Keyweave_DlgComposite&)>& inDialog) {
        // The timer is queued before the click because a modal dialog's click does not return
        // until the dialog closes. The lambda therefore runs inside the dialog's own event loop
        // and rejects the dialog if inDialog left it open, so that the click can return.
        bool opened = false;
        QTimer::singleShot(50, this, [&] {
            auto* d = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (d == nullptr)
                d = window_->findChild<Keyweave_DlgComposite*>();
            if (d == nullptr)
                return;
            opened = true;
            inDialog(*d);
            if (d->isVisible())
                d->reject();
        });
        CPngButton* button = window_->Button(controlId);
        if (controlId == ids::kMacroEditor) {
            // The fixture skin has no place for the Macros button: its command, as a click sends.
            window_->OnCommand(controlId);
        } else {
            if (button == nullptr || !button->isEnabled())
                return false;
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
        if (!opened)
            QTest::qWait(150); // the look for a dialog runs before `opened` goes away
        return opened;
    }

    // Returns a copy taken under the live context's lock, so the result stays valid after the lock
    // is released.
    KeyEntry Entry(int index) {
        ConfigContext& live = window_->Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        return live.image->pages[window_->ActivePage()].entries[index];
    }

private slots:
    // Copies the build's dialog skin pictures next to the program. exitProcess only records its
    // code, which later tests require to stay -1. The test then waits up to 10 s for the window
    // and keyboard session, and up to 20 s for any apply to finish.
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        // The key assignment dialog's skin: the build's default one.
        const QDir skins(BinDir() + "/Skins");
        for (const QString& name : skins.entryList(
                 {"Composite*", "key_*", "macro_*", "macro2_*", "media_*", "function_*"}))
            QFile::copy(skins.filePath(name), program_ + "/Skins/" + name);
        MainWindowSetup setup = Setup();
        setup.exitProcess = [this](int code) { exitCode_ = code; };
        setup.openDocument = [](const std::string&) { return 42; };
        setup.popupMenu = [](QMenu&) { return 0; };
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible() && window_->Session().Present(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 20000);
    }
    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }

    // Pressing Control in the dialog for Caps Lock (entry 0x03A) must make a single-key entry with
    // payload 0x01D. The key button must show it as selected with Ctrl in its tooltip, and Apply
    // must clear the pending state.
    void keyButton_capsLockMadeCtrl_thenApplyWritesIt() {
        const int capsLock = 1069;
        const bool opened = ClickAndUse(capsLock, [](Keyweave_DlgComposite& d) {
            QTest::keyClick(&d, Qt::Key_Control);
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
        });
        QVERIFY(opened);
        QCOMPARE(exitCode_, -1);
        QCOMPARE(Entry(0x03A).type, std::uint16_t(kKeySingleKey));
        QCOMPARE(Entry(0x03A).payload, 0x01Du);
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->Button(capsLock)->IsSelected()); // the view shows the assignment
        QVERIFY(window_->Button(capsLock)->TooltipText().contains(QStringLiteral("Ctrl")));
        window_->OnCommand(ids::kApply);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 20000);
        QVERIFY(!window_->ApplyPending());
    }

    void restoreDefaultThenCancel_keyKeepsItsAssignedLook() {
        const int capsLock = 1069;
        // When this test runs alone, Caps Lock is still default, so it is assigned first to give
        // the test an assigned key.
        if (Entry(0x03A).type == kKeyDefault) {
            QVERIFY(ClickAndUse(capsLock, [](Keyweave_DlgComposite& d) {
                QTest::keyClick(&d, Qt::Key_Control);
                QTest::mouseClick(d.Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
            }));
        }
        CPngButton* key = window_->Button(capsLock);
        QVERIFY(key->IsSelected());
        const ButtonPicture before = key->CurrentPicture();
        const QImage look = key->grab().toImage();
        // Clear followed by Cancel must leave the entry, the button's picture and its grabbed
        // pixels exactly as before.
        QVERIFY(ClickAndUse(capsLock, [](Keyweave_DlgComposite& d) {
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kClear), Qt::LeftButton);
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kCancel), Qt::LeftButton);
        }));
        QCOMPARE(Entry(0x03A).type, std::uint16_t(kKeySingleKey));
        QVERIFY(key->IsSelected());
        QCOMPARE(key->CurrentPicture(), before);
        QCOMPARE(key->grab().toImage(), look);
    }

    // Control 1000 maps to entry 256. The dialog must not open: exactly one message appears,
    // carrying brindlectl's reason, and the entry keeps its type and payload.
    void extraKey_refusedWithBrindlectlsReasonAndLeftUnassigned() {
        messages_.shown.clear();
        const KeyEntry before = Entry(256);
        QVERIFY(!ClickAndUse(1000, [](Keyweave_DlgComposite&) {}));
        QCOMPARE(messages_.shown.size(), std::size_t(1));
        QCOMPARE(messages_.shown[0],
                 KeyHoldReason(KeyHold::NoPlaceInKeyTable, u"G1", window_->Lookup()));
        QVERIFY(messages_.shown[0].starts_with(u"G1 has no place in the keyboard's key table"));
        QCOMPARE(Entry(256).type, before.type);
        QCOMPARE(Entry(256).payload, before.payload);
    }

    void macrosButton_okAddsAMacroAndAssignsNoKey() {
        std::size_t macrosBefore = 0;
        {
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            macrosBefore = live.macros.size();
        }
        bool macroOnly = false;
        QVERIFY(ClickAndUse(ids::kMacroEditor, [&](Keyweave_DlgComposite& d) {
            macroOnly = d.MacroOnly();
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kMacroAdd), Qt::LeftButton);
            QTest::mouseClick(d.Button(Keyweave_DlgComposite::kOk), Qt::LeftButton);
        }));
        QVERIFY(macroOnly);
        {
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            QCOMPARE(live.macros.size(), macrosBefore + 1);
        }
        // The 18 entries from 256 through 273 all stay default, so a macro-only OK assigns no
        // extra key.
        for (int g = 0; g < 18; ++g)
            QCOMPARE(Entry(256 + g).type, std::uint16_t(kKeyDefault)); // G9 above all
        QVERIFY(!window_->Button(1143)->IsSelected());
    }
};

// QTEST_MAIN creates the application and runs the slots in declaration order, which the shared
// window state depends on.
QTEST_MAIN(CompositeFromWindowTest)
#include "CompositeFromWindow_test.moc"
