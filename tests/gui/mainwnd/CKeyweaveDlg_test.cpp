// The main window against a virtual keyboard that is attached from the start. One keyboard for the
// whole program (the device service library and its callback are process-wide); each test starts
// from a window of its own.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>
#include <vector>

#include "WindowFixture.h"
#include "core/app/InstanceListener.h"
#include "core/app/InstanceMutex.h"
#include "core/config/ConfigImage.h"
#include "core/config/KeyAssignment.h"
#include "core/wire/Report.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPngButton.h"
#include "gui/widgets/CHyperLink.h"

using namespace brindle;
using namespace brindle::testing;

// Each test gets a main window of its own through the fixture's window_, and the hooks handed in
// by init record what it does: process exits go to exitCode_, opened documents to opened_, and
// eventFilter counts its show events.
class CKeyweaveDlgTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    int shows_ = 0;
    // Counts only the show events that came while the session had no keyboard present, so anything
    // above 0 means the window appeared before the device was attached.
    int showsBeforeAttach_ = 0;
    // -1 means the exitProcess hook has not been called; init puts it back for each new window.
    int exitCode_ = -1;
    // Targets passed to the openDocument hook, in call order.
    std::vector<std::string> opened_;
    // Returned by the openDocument hook on every call; init puts 42 back before each test.
    int openResult_ = 42; // what the desktop answers: above 32 handed over, 2 no handler

    // Turns a position in the keyboard view into its button's command id, the id that OnCommand
    // and Button take.
    int KeyId(size_t position) const { return KeyViewButton(position).controlId; }
    // Reads one entry's lightFlag on the window's active page while holding the live context's
    // mutex, so the read cannot overlap anything else that takes that lock.
    uint32_t LightFlag(size_t entry) {
        ConfigContext& live = window_->Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        return live.image->pages[window_->ActivePage()].entries[entry].lightFlag;
    }

    // Returns false every time, so the window still gets each event; only the Show events of the
    // main window are counted.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == window_.get() && event->type() == QEvent::Show) {
            ++shows_;
            if (!window_->Session().Present())
                ++showsBeforeAttach_;
        }
        return false;
    }

private slots:
    // Builds the shared window parts once for the whole run; each init depends on them.
    void initTestCase() { QVERIFY(PrepareWindowParts()); }

    // Every test starts from a window of its own, shown once the keyboard is read.
    void init() {
        // The old window is destroyed before the new one is created.
        window_.reset();
        // A fresh scripted message box, so answers and shown texts from an earlier test do not
        // carry over.
        messages_ = ScriptedMessages();
        shows_ = showsBeforeAttach_ = 0;
        exitCode_ = -1;
        opened_.clear();
        openResult_ = 42;
        MainWindowSetup setup = Setup();
        setup.exitProcess = [this](int code) { exitCode_ = code; };
        setup.openDocument = [this](const std::string& target) {
            opened_.push_back(target);
            return openResult_;
        };
        // The popup hook always answers 0, so no menu entry is ever chosen.
        setup.popupMenu = [](QMenu&) { return 0; };
        setup.exchange.answerTimeout = std::chrono::milliseconds(1000);
        // With no delay the busy indicator can show as soon as a write starts, which the
        // slow-apply test checks.
        setup.busyShowDelay = std::chrono::milliseconds(0);
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        window_->installEventFilter(this);
        // Create has not ended the process: the exitProcess hook was never called.
        QCOMPARE(exitCode_, -1);
        // Hidden in the tray so far: no skin picture has been decoded.
        QVERIFY(!window_->PicturesLoaded());
        QVERIFY(window_->Background().isNull());
        // The window shows itself only after the keyboard is read, so this waits up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QVERIFY(WaitWindowIdle(*window_));
    }
    void cleanup() { window_.reset(); }

    // What can keep the program from running is settled before a window is made: a skin that
    // cannot be read or a device service library that cannot be loaded ends the process with
    // exit code 0 once, and nothing of a window is left behind.
    void create_skinOrLibraryMissing_endsWithExitCodeZero_makesNoWindow_data() {
        // Each row takes away the skin's background, the library, or both; a folder with both
        // present would be a normal start.
        QTest::addColumn<bool>("withBackground");
        QTest::addColumn<bool>("withLibrary");
        QTest::addRow("skin names no background") << false << true;
        QTest::addRow("library missing") << true << false;
        QTest::addRow("both missing") << false << false;
    }
    void create_skinOrLibraryMissing_endsWithExitCodeZero_makesNoWindow() {
        QFETCH(bool, withBackground);
        QFETCH(bool, withLibrary);
        // The program folder is made under root_, so the shared program folder used by other tests
        // stays whole.
        QTemporaryDir folder(root_.path() + "/program-XXXXXX");
        QVERIFY(folder.isValid());
        MakeProgramFolder(folder.path(), withBackground);
        if (!withLibrary)
            QVERIFY(QFile::remove(folder.path() + "/libHidServ.so"));
        MainWindowSetup setup = Setup();
        // Paths are worked out from an executable inside the temporary folder, so the skin and
        // library are looked for there.
        setup.paths = ProgramPaths::FromExecutable((folder.path() + "/brindle").toStdString());
        std::vector<int> exits;
        setup.exitProcess = [&exits](int code) { exits.push_back(code); };
        // Counts the top-level widgets that are main windows, to prove Create leaves none behind.
        const auto windows = [] {
            int n = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                n += qobject_cast<CKeyweaveDlg*>(widget) != nullptr ? 1 : 0;
            return n;
        };
        const int before = windows();
        QVERIFY(!CKeyweaveDlg::Create(setup));
        // Exactly one exit with code 0, even when both the skin and the library are missing.
        QCOMPARE(exits, std::vector<int>{0});
        QCOMPARE(windows(), before);
    }

    void start_keyboardPresent_shownOnceAfterAttach() {
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QVERIFY(window_->TrayStepDone());
        // No show happened before the keyboard was present.
        QCOMPARE(showsBeforeAttach_, 0);
        // Gives a late second show time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(shows_, 1);
        QVERIFY(!window_->Tray().Added()); // no tray host here: the program goes on without
        // A fresh window has nothing to apply, so the Apply button starts disabled.
        QVERIFY(!window_->ApplyPending());
        QVERIFY(!window_->Button(ids::kApply)->isEnabled());
    }

    void pictures_decodedWhileShown_releasedWhenHidden() {
        QVERIFY(window_->isVisible());
        QVERIFY(window_->PicturesLoaded());
        QVERIFY(!window_->Background().isNull());
        QVERIFY(!window_->Shape().isEmpty());
        // A reference, so the checks after hide see the same members being released.
        const MainPictures& p = window_->Pictures();
        QVERIFY(!p.over.isNull() && !p.colour1.isNull() && !p.arrow.isNull());
        // The second set of state pictures shares the first one's pixels.
        QCOMPARE(p.normal2.cacheKey(), p.normal.cacheKey());
        CPngButton* key = window_->Button(KeyId(0));
        // A pixel of the first key, kept to compare after the pictures are decoded again.
        const QColor drawn = key->grab().toImage().pixelColor(3, 3);

        window_->hide();
        QVERIFY(!window_->PicturesLoaded());
        QVERIFY(p.normal.isNull() && p.over.isNull() && p.colour1.isNull());
        QVERIFY(window_->Background().isNull());

        // Shown again: decoded again, the key looks as before.
        window_->OnCommand(ids::kTrayOpen);
        QVERIFY(window_->isVisible());
        QVERIFY(window_->PicturesLoaded());
        QCOMPARE(key->grab().toImage().pixelColor(3, 3), drawn);
    }

    void messages_wrongCode_ignored() {
        // Through the window's own mailbox, as another copy of the program would send them.
        const std::string runtime = (root_.path() + "/run").toStdString();
        // Each of the four messages differs from a valid request in its id or its code; every one
        // must get the answer 0.
        const InstanceMessage wrong[] = {{kMessageKill, 0, 0},
                                         {kMessageKill, kCodeOpen, 0},
                                         {0x4753, 5, 0},
                                         {0x4D4E, kCodeKill, 0}};
        for (const InstanceMessage& m : wrong)
            QCOMPARE(DeliverInstanceMessage(runtime, getpid(), m), std::optional<int64_t>(0));
        // Gives the window time to act on the messages before checking it kept running.
        QTest::qWait(50);
        QVERIFY(!window_->Ended());
        QVERIFY(window_->isVisible());
    }

    void keyMissingFromSkin_disabledAndClickDoesNothing() {
        CPngButton* missing = window_->Button(KeyId(kUnplacedPosition));
        QVERIFY(!missing->isEnabled());
        QVERIFY(window_->Button(KeyId(0))->isEnabled());
        // With colour keys on, a taken click would toggle the key's light mark, so an unchanged
        // flag proves the click was dropped.
        shared_.colourKeysMode = 1;
        const uint32_t before = LightFlag(KeyViewButton(kUnplacedPosition).keyIndex);
        window_->OnCommand(KeyId(kUnplacedPosition));
        QCOMPARE(LightFlag(KeyViewButton(kUnplacedPosition).keyIndex), before);
        QVERIFY(!window_->ApplyPending());
        // shared_ is not reset by init, so the mode is put back for later tests.
        shared_.colourKeysMode = 0;
    }

    void colourKeys_clickA_togglesItsOwnEntryOnly_applyKeepsTheMarks() {
        messages_.shown.clear();
        // Switching the mode puts colour keys on and shows exactly one message.
        window_->OnCommand(ids::kModeSwitch);
        QCOMPARE(shared_.colourKeysMode.load(), 1);
        // The marks have no place in the keyboard's key table; the window says so up front.
        QCOMPARE(messages_.shown, std::vector<std::u16string>{
                                      window_->Lookup()(u"IDS_MAIN_COLOUR_KEYS_NOT_ON_KEYBOARD")});
        QCOMPARE(window_->Button(ids::kModeSwitch)->text(),
                 QString::fromStdU16String(
                     window_->Slots().Resolve(TextSlot::SwitchToFunctionKeys, window_->Lookup())));
        const size_t aIndex = KeyViewButton(0).keyIndex; // 0x1E: A's own entry
        QCOMPARE(aIndex, size_t{0x1E});
        CPngButton* a = window_->Button(KeyId(0));
        CPngButton* g1 = window_->Button(KeyViewExtraKeyId(0));
        // G1's entry depends on the session's bank: 265 when Bank() is true, otherwise 256.
        const size_t g1Entry = window_->Session().Bank() ? 265 : 256;
        window_->OnCommand(KeyId(0));
        QCOMPARE(LightFlag(aIndex), 1u);
        QCOMPARE(LightFlag(0), 0u); // the entry of A's place in the view, which G1 once shared
        QVERIFY(a->CustomPicturesOn() && a->CustomChoosesOn());
        QVERIFY(g1->CustomPicturesOn() && !g1->CustomChoosesOn()); // A lights A only
        // Two clicks on G1 turn its mark on and off again, but the apply stays pending.
        window_->OnCommand(KeyViewExtraKeyId(0));
        QCOMPARE(LightFlag(g1Entry), 1u);
        QVERIFY(g1->CustomChoosesOn() && a->CustomChoosesOn());
        window_->OnCommand(KeyViewExtraKeyId(0));
        QCOMPARE(LightFlag(g1Entry), 0u);
        QVERIFY(window_->ApplyPending());
        QVERIFY(window_->Button(ids::kApply)->isEnabled());
        // A is turned off and on again, so A is marked when Apply runs.
        window_->OnCommand(KeyId(0));
        QCOMPARE(LightFlag(aIndex), 0u);
        QVERIFY(!a->CustomChoosesOn());
        window_->OnCommand(KeyId(0));

        // The key table stays as it is (the marks have no place in it); the window keeps them.
        window_->OnCommand(ids::kApply);
        QVERIFY(WaitWindowIdle(*window_));
        QVERIFY(!window_->ApplyPending());
        QVERIFY(!window_->Button(ids::kApply)->isEnabled());
        // After the apply, A's mark is still set in the window's image.
        QCOMPARE(LightFlag(aIndex), 1u);
        window_->OnCommand(ids::kModeSwitch);
        QCOMPARE(shared_.colourKeysMode.load(), 0);
        // Switching back to function keys takes the custom pictures off A.
        QVERIFY(!a->CustomPicturesOn());
    }

    void apply_slowKeyboard_windowAnimatesAndClicksAreNotTaken() {
        // Waits until the keyboard is present and no earlier write is running, so the apply below
        // starts from an idle window.
        QTRY_VERIFY_WITH_TIMEOUT(window_->Session().Present() && !window_->Applying(), 5000);
        shared_.colourKeysMode = 1;
        window_->OnCommand(KeyId(2));
        const size_t c = KeyViewButton(2).keyIndex; // the C key's own entry holds its mark
        const uint32_t flag = LightFlag(c);
        // Makes the virtual keyboard answer late, so the write lasts long enough to be seen.
        keyboard_->Ctl({"fault", "delay", "100"});
        QVERIFY(window_->ApplyPending());
        QVERIFY(!window_->Applying());
        window_->OnCommand(ids::kApply);
        // Applying is already true when OnCommand returns: the write does not block the call.
        QVERIFY(window_->Applying());
        window_->OnCommand(KeyId(2)); // would change the image: not taken
        QCOMPARE(LightFlag(c), flag);
        QVERIFY(!window_->StatusText().isEmpty());
        // The GUI thread keeps running during the write: the indicator shows and animates.
        const int firstFrame = window_->BusyFrame();
        bool animated = false, shown = false;
        QElapsedTimer waited;
        waited.start();
        while (window_->Applying() && waited.elapsed() < 10000) {
            QTest::qWait(10);
            animated |= window_->BusyFrame() != firstFrame;
            shown |= window_->BusyVisible();
        }
        QVERIFY(animated);
        QVERIFY(shown);
        QVERIFY(WaitWindowIdle(*window_));
        // Later tests get normal answers again.
        keyboard_->Ctl({"fault", "clear"});
        QCOMPARE(LightFlag(c), flag); // the click made during the write never runs
        QVERIFY(!window_->ApplyPending());
        QVERIFY(window_->StatusText().isEmpty());
        shared_.colourKeysMode = 0;
    }

    void reportRate_click_writesOneByteAtShownProfileOffset() {
        const int shown = window_->Session().ShownProfile();
        // Clears the report log, so only reports caused by this click are counted.
        keyboard_->Ctl({"clear-log"});
        window_->OnCommand(KeyboardView::kReportRateButtons[2]);
        QVERIFY(window_->Button(KeyboardView::kReportRateButtons[2])->IsSelected());
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Applying(), 5000);
        QVERIFY(!window_->Button(KeyboardView::kReportRateButtons[0])->IsSelected());
        std::vector<std::vector<int>> writes;
        for (const auto& report : keyboard_->Reports())
            if (report[3] == cmd::kWriteLighting)
                writes.push_back(report);
        QCOMPARE(writes.size(), size_t{1});
        QCOMPARE(writes[0][4], 1);                                     // length
        // Address sent low byte first: for shown profile 2 it is 2 * 42 + 15 = 99, so byte 5 is 99
        // and byte 6 is 0.
        QCOMPARE(writes[0][5] | (writes[0][6] << 8), shown * 42 + 15); // address
        // The value written is 2, the same index as the clicked rate button.
        QCOMPARE(writes[0][8], 2);
        // A rate click writes at once and leaves nothing pending for Apply.
        QVERIFY(!window_->ApplyPending());
    }

    void flip_storedSeven_actsAsOneAndNextClickWritesZero() {
        // 7 is neither 0 nor 1; ApplyFlip treats it as 1, and the next left flip stores 0.
        parts_->appProfiles.WriteString(u"Flip", u"7");
        window_->View().ApplyFlip();
        QVERIFY(!window_->Button(1010)->isEnabled()); // F1..F4 give way to D1..D6
        QVERIFY(window_->Button(1016)->isEnabled());
        window_->OnCommand(KeyboardView::kFlipLeft);
        QCOMPARE(parts_->appProfiles.ReadString(u"Flip").value_or(u""), std::u16string(u"0"));
        QVERIFY(window_->Button(1010)->isEnabled());
        QVERIFY(!window_->Button(1016)->isEnabled());
        window_->OnCommand(KeyboardView::kFlipRight);
        QCOMPARE(parts_->appProfiles.ReadString(u"Flip").value_or(u""), std::u16string(u"1"));
    }

    void flip_theKeysSwitchedOffLookOffAndD1SaysWhyItCannotBeAssigned() {
        parts_->appProfiles.WriteString(u"Flip", u"0");
        window_->View().ApplyFlip();
        CPngButton* f1 = window_->Button(1010);
        CPngButton* d1 = window_->Button(KeyboardView::kFirstFlipKey);
        // F1's picture while it is switched on, kept to compare after each flip.
        const QImage f1On = f1->grab().toImage();
        QVERIFY(window_->Button(KeyboardView::kFlipLeft)
                    ->TooltipText()
                    .startsWith(QStringLiteral("F1-F4 are in use")));
        window_->OnCommand(KeyboardView::kFlipLeft);
        QVERIFY(!f1->isEnabled() && d1->isEnabled());
        QVERIFY(f1->grab().toImage() != f1On); // F1 now looks switched off
        QVERIFY(window_->Button(KeyboardView::kFlipRight)
                    ->TooltipText()
                    .startsWith(QStringLiteral("D1-D6 are in use")));

        // D1 has no place in the keyboard's key table: it says so, as G1 does, and changes
        // nothing.
        messages_.shown.clear();
        const bool pendingBefore = window_->ApplyPending();
        // A real mouse click, so the click goes through the button's own handling and not straight
        // to OnCommand.
        QTest::mouseClick(d1, Qt::LeftButton, {}, d1->rect().center());
        QCOMPARE(messages_.shown, std::vector<std::u16string>{KeyHoldReason(
                                      KeyHold::NoPlaceInKeyTable, u"D1", window_->Lookup())});
        QCOMPARE(window_->ApplyPending(), pendingBefore);
        window_->OnCommand(KeyboardView::kFlipLeft);
        // Flipping back gives F1 exactly its old picture.
        QCOMPARE(f1->grab().toImage(), f1On);
    }

    void defaultProfile_yes_clearsEntriesAndApplies() {
        const int page = window_->ActivePage();
        {
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            live.image->pages[page].entries[KeyViewButton(0).keyIndex] = {kKeyDisabled, 0, 0, 0, 0};
            live.image->pages[page].entries[kExtraKeyBank0Entry] = {kKeyDisabled, 0x301, 0, 0, 0};
        }
        // The keyboard holds them, so that going back to the defaults changes its table.
        window_->Session().MarkChanged();
        window_->OnCommand(ids::kApply);
        QVERIFY(WaitWindowIdle(*window_));
        // The key buttons are redrawn from the image; A's button is selected while its entry is
        // not the default.
        window_->View().RefreshKeyButtons();
        QVERIFY(window_->Button(KeyId(0))->IsSelected());

        // The scripted box answers the next question with No.
        messages_.answers = {false};
        window_->OnCommand(ids::kDefaultProfile);
        // Exactly one question was asked.
        QCOMPARE(messages_.asked.size(), size_t{1});
        QVERIFY(window_->Button(KeyId(0))->IsSelected()); // No keeps everything

        messages_.answers = {true};
        // Clears the report log, so the scan below sees only the reports of this default apply.
        keyboard_->Ctl({"clear-log"});
        window_->OnCommand(ids::kDefaultProfile);
        QVERIFY(WaitWindowIdle(*window_));
        QVERIFY(!window_->Button(KeyId(0))->IsSelected());
        QVERIFY(!window_->ApplyPending());
        {
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            QCOMPARE(live.image->pages[page].entries[KeyViewButton(0).keyIndex].type,
                     uint16_t{kKeyDefault});
            QCOMPARE(live.image->pages[page].entries[kExtraKeyBank0Entry].type,
                     uint16_t{kKeyDefault});
        }
        // At least one report carries the write-key-table command in byte 3.
        bool keyTableWritten = false;
        for (const auto& report : keyboard_->Reports())
            keyTableWritten |= report[3] == cmd::kWriteKeyTable;
        QVERIFY(keyTableWritten);
    }

    void linkAndWebButtons_openSkinAddresses_buttonsWithoutAddressHidden() {
        CPngButton* link = window_->Button(ids::kLink);
        // 1219, 1220 and 1221 are button ids the skin places; only 1219 has an address.
        CPngButton* globe = window_->Button(1219);
        QVERIFY(link->isVisible() && link->isEnabled());
        QVERIFY(globe->isVisible());
        // Placed by the skin, but the skin gives them no address.
        QVERIFY(!window_->Button(1220)->isVisible());
        QVERIFY(!window_->Button(1221)->isVisible());

        opened_.clear();
        QTest::mouseClick(link, Qt::LeftButton);
        QTest::mouseClick(globe, Qt::LeftButton);
        // One open per click: the link's address first, then the help page.
        QCOMPARE(opened_.size(), size_t{2});
        QCOMPARE(opened_[0], std::string("https://keyweave.example/test"));
        const QString help = QDir::cleanPath(root_.path() + "/program/Help/index.html");
        // The help page is opened as a file URL; its local path must match the cleaned path of the
        // help file.
        QCOMPARE(QUrl(QString::fromStdString(opened_[1])).toLocalFile(), help);
        // The help page's button says what it is for, not where the page lies.
        QCOMPARE(globe->TooltipText(), QStringLiteral("Help"));
        QCOMPARE(link->TooltipText(), QStringLiteral("https://keyweave.example/test"));
    }

    // With nothing on the desktop to open a web page, the help (F1, as "?") says where it is.
    void help_withoutABrowser_saysWhereTheHelpIs() {
        // 2 stands for no handler, as the field's comment says.
        openResult_ = 2;
        messages_.shown.clear();
        // Shows the window, so it can take the F1 key.
        window_->ShowRequest();
        QTest::keyClick(window_.get(), Qt::Key_F1);
        openResult_ = 42;
        QCOMPARE(messages_.shown.size(), size_t{1});
        const QString shown = QString::fromStdU16String(messages_.shown[0]);
        // The text starts with the sentence about the missing browser and ends with the help
        // file's path.
        QVERIFY2(shown.startsWith("No web browser was found to show the help.") &&
                     shown.endsWith(QDir::cleanPath(root_.path() + "/program/Help/index.html")),
                 qPrintable(shown));
    }

    void about_smallFramelessBoxInSkinColours_captionsLinkAndOk() {
        window_->OpenAbout();
        QPointer<CAboutDlg> about = window_->About();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QVERIFY(about->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(about->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Upper bounds on the box's size, in pixels.
        QVERIFY(about->width() <= 480 && about->height() <= 320);
        const TextLookup lookup = window_->Lookup();
        auto text = [&](std::u16string_view key) { return QString::fromStdU16String(lookup(key)); };
        QCOMPARE(about->windowTitle(), text(u"IDS_ABOUT_TITLE"));
        QCOMPARE(about->VersionText()->text(), text(u"IDS_ABOUT_VERSION"));
        QCOMPARE(about->CopyrightText()->text(), text(u"IDS_ABOUT_COPYRIGHT"));
        QCOMPARE(about->OkButton()->text(), text(u"IDS_ABOUT_OK"));
        // The skin places the link button, so its picture is the box's wordmark.
        QCOMPARE(about->Wordmark()->pixmap().size(), window_->Button(ids::kLink)->size());
        // Dark like the skin, not the style's light grey.
        const QImage shot = about->grab().toImage();
        // A pixel in the middle of row 6 is darker than gray level 60 of 255.
        QVERIFY(qGray(shot.pixel(shot.width() / 2, 6)) < 60);

        opened_.clear();
        QTest::mouseClick(about->Link(), Qt::LeftButton);
        QCOMPARE(opened_, std::vector<std::string>{"https://keyweave.example/test"});
        QTest::mouseClick(about->OkButton(), Qt::LeftButton);
        // OK closes the box and deletes it, which makes the QPointer null.
        QTRY_VERIFY(about.isNull());
    }

    void profileSwitchOnKeyboard_timerFollowsIt() {
        const int before = window_->Session().ActiveProfile();
        // The target is 2 unless profile 2 is already active, then 1, so the switch always changes
        // the profile.
        const int target = before == 2 ? 1 : 2;
        // Presses the profile key on the virtual keyboard; the window must follow without any
        // click of its own.
        keyboard_->Ctl({"profile-key", QString::number(target)});
        QTRY_VERIFY_WITH_TIMEOUT(
            window_->Button(KeyboardView::kProfileButtons[target])->IsSelected(), 5000);
        QVERIFY(!window_->Button(KeyboardView::kProfileButtons[before])->IsSelected());
        QCOMPARE(window_->Session().ShownProfile(), target);
    }

    void unplug_hidesAndClosesAbout_showRequestGivesNoKeyboardText() {
        // The window is shown first, so hiding it on unplug can be seen.
        window_->OnCommand(ids::kTrayOpen);
        QVERIFY(window_->isVisible());
        window_->OpenAbout();
        QPointer<CAboutDlg> about = window_->About();
        QVERIFY(about);
        keyboard_->Ctl({"unplug"});
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isVisible(), 5000);
        QTRY_VERIFY(about.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Session().Present(), 5000);

        messages_.shown.clear();
        // With no keyboard, an open request shows the no-keyboard text once and leaves the window
        // hidden.
        window_->OnInstanceRequest(InstanceRequest::Open);
        QCOMPARE(messages_.shown.size(), size_t{1});
        QCOMPARE(messages_.shown[0],
                 window_->Slots().Resolve(TextSlot::NoKeyboard, window_->Lookup()));
        QVERIFY(!window_->isVisible());

        // Plugged back: refreshed through PROF, but the window does not show itself again.
        keyboard_->Ctl({"plug"});
        QTRY_VERIFY_WITH_TIMEOUT(window_->Session().Present(), 5000);
        // Gives a late show time to arrive before checking the window stayed hidden.
        QTest::qWait(200);
        QVERIFY(!window_->isVisible());
    }

    void kill_runsExitSequence() {
        QSignalSpy ended(window_.get(), &CKeyweaveDlg::ended);
        window_->OnInstanceRequest(InstanceRequest::Kill);
        // The ended signal fires exactly once.
        QCOMPARE(ended.count(), 1);
        QVERIFY(window_->Ended());
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->ApplyPending());
        QVERIFY(!window_->TrayPictureShown());
        ConfigContext& live = window_->Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        // The live image is gone; the lock is held while this is checked.
        QVERIFY(!live.image);
    }

    // The window goes first, then the virtual keyboard shared by all tests, so no window is left
    // attached when the keyboard goes away.
    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

// Runs the private slots in the order they are declared, with init and cleanup around each test.
QTEST_MAIN(CKeyweaveDlgTest)
#include "CKeyweaveDlg_test.moc"
