// The profile manager, the fast switch with its menu, and the update dialog, clicked through
// their real buttons against a keyboard whose jobs run on a worker thread.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "CaptionFit.h"
#include "Clicks.h"
#include "DialogFixture.h"
#include "core/config/ProfileFile.h"
#include "core/platform/Utf.h"
#include "gui/app/QtUserMessages.h"
#include "gui/desktop/QtFileChooser.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/skin/CPngButton.h"
#include "gui/widgets/CColorStatic.h"

using namespace brindle;
using namespace brindle::testing;

// Drives both dialogs and the switcher through real clicks. The parts, the keyboard and the
// switcher are rebuilt in init for every test. The updater path is read and set through static
// calls on CKeyweave_DlgUpdate rather than through a dialog object, and the update tests set or
// check it themselves.
class ProfileDialogsTest : public QObject, protected ProfileDialogParts {
    Q_OBJECT

private:
    // Made fresh in init and destroyed in cleanup after the switcher that was built against it.
    // Tests set active, pending, applyWorks and bootWorks on it before acting, then compare its
    // call log, e.g. {"switch 2", "reload 2"}.
    std::unique_ptr<WorkerKeyboard> keyboard_;
    // Profile numbers passed to the switcher's redraw callback, in order. A single switch to
    // profile 0 leaves exactly {0}.
    std::vector<int> redrawn_;

    // Builds an update dialog whose program folder is the test binary's folder. When start is
    // given it receives the updater path and its return value is taken as the start's success; the
    // tests pass ones that record the path and return true. Left empty, the dialog starts the
    // program by itself, which update_systemStart_detachedOrShellError relies on.
    std::unique_ptr<CKeyweave_DlgUpdate>
    UpdateDialog(std::function<bool(const std::string&)> start = {}) {
        UpdateDialogSetup setup;
        Fill(setup);
        setup.programFolder = BinDir().toStdString();
        setup.startProgram = std::move(start);
        return std::make_unique<CKeyweave_DlgUpdate>(setup);
    }
    // Called before checking that the keyboard got no call at all, and in cleanup before the
    // switcher and keyboard are released.
    void Settle() { keyboard_->Settle(); }
    // Screenshots go to BRINDLE_SHOT_DIR when it is set (to look at them), else are dropped with
    // the test's folder.
    QString Shot(const QString& name) const {
        const QByteArray dir = qgetenv("BRINDLE_SHOT_DIR");
        // The file name is fixed per screenshot, so with the variable set each run overwrites the
        // previous picture of the same name.
        return dir.isEmpty() ? root_->filePath(name) : QDir(QString::fromUtf8(dir)).filePath(name);
    }

private slots:
    // Order matters: the switcher is made against the keyboard, so the keyboard must exist first.
    // redrawn_ is emptied before the callback that appends to it is handed over.
    void init() {
        MakeParts();
        keyboard_ = std::make_unique<WorkerKeyboard>();
        redrawn_.clear();
        MakeSwitcher(*keyboard_, [this](int profile) { redrawn_.push_back(profile); });
    }
    // The keyboard's work is settled first, then the switcher is released before the keyboard it
    // was built against.
    void cleanup() {
        Settle();
        switcher_.reset();
        keyboard_.reset();
    }

    // ---- the profile manager ---------------------------------------------------------------

    void manager_opensWithThreeRowsAndTheActiveProfileChecked() {
        // Profile 1 is active, so of the three rows the second (row 1) must carry the check.
        keyboard_->active = 1;
        auto dialog = Manager();
        // OpenModal returns while the dialog stays up: the open count goes from 0 to 1, and
        // exitCode_ still holds -1 right after the call.
        QCOMPARE(CKeyweave_DlgProfile::Open().Count(), 0);
        dialog->OpenModal();
        QCOMPARE(exitCode_, -1);
        QCOMPARE(CKeyweave_DlgProfile::Open().Count(), 1);
        QTreeWidget* list = dialog->List();
        QCOMPARE(list->topLevelItemCount(), 3);
        // Rows 0 to 2 are the snapshots $Profile0 to $Profile2, each listed with the user folder
        // in the third column.
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(list->topLevelItem(r)->text(1), QString("$Profile%1").arg(r));
            QCOMPARE(list->topLevelItem(r)->text(2), QString::fromStdString(userFolder_));
        }
        QCOMPARE(dialog->CheckedRow(), 1);
        // Nothing is pending on opening, so Apply starts disabled.
        QVERIFY(!dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());
        QCOMPARE(list->headerItem()->text(0), QString("Active"));
        QCOMPARE(dialog->Button(CKeyweave_DlgProfile::kAdd)->text(), QString("New..."));
        QCOMPARE(dialog->Button(1)->text(), QString("OK"));

        // A disabled Apply shows the dim picture, not the pressed one.
        CPngButton* apply = dialog->Button(CKeyweave_DlgProfile::kApply);
        QCOMPARE(apply->CurrentPicture(), ButtonPicture::Disabled);
        const QPixmap* disabled = apply->PictureFor(ButtonPicture::Disabled);
        const QPixmap* pressed = apply->PictureFor(ButtonPicture::Pressed);
        QVERIFY(disabled && pressed && disabled != pressed);
        // The two pictures are cut at Apply's geometry in the dialog, so they are expected to
        // cover the whole dialog. Only that rectangle must differ between the disabled and the
        // pressed look.
        const QRect r = apply->geometry();
        QVERIFY(disabled->copy(r).toImage() != pressed->copy(r).toImage());

        dialog->grab().save(Shot("profile-manager.png"));
        qInfo() << "screenshot" << Shot("profile-manager.png");
        // Button 2 closes without applying: the dialog hides, the open count drops back to 0, and
        // the keyboard received nothing.
        Click(dialog->Button(2));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(CKeyweave_DlgProfile::Open().Count(), 0);
        QVERIFY(keyboard_->Calls().empty());
    }

    void manager_applyWithTheCheckMoved_switchesReloadsWritesTheListAndRebuildsTheMenu() {
        // Active 0, with the check moved to row 2. Apply must send "switch 2" then "reload 2", and
        // it must do so in that order.
        keyboard_->active = 0;
        auto dialog = Manager();
        dialog->OpenModal();
        // The spy is set up before the click so that the applied signal cannot be missed.
        QSignalSpy applied(dialog.get(), &CKeyweave_DlgProfile::applied);
        ClickCheck(dialog->List(), 2);
        QCOMPARE(dialog->CheckedRow(), 2);
        QVERIFY(dialog->Pending());
        Click(dialog->Button(CKeyweave_DlgProfile::kApply));
        // The keyboard work runs on the worker thread, so the test waits for applied instead of
        // asserting right after the click.
        QVERIFY(applied.wait(2000));
        QCOMPARE(keyboard_->Calls(), (std::vector<std::string>{"switch 2", "reload 2"}));
        QCOMPARE(keyboard_->active.load(), 2);
        QVERIFY(!dialog->Pending());
        QVERIFY(!dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());
        // The written list counts from 1. PROFILE00 holds the count (3) and PROFILE03 the path of
        // row 2, $Profile2. The menu id 9003 and the caption "Profile 3" follow the same
        // off-by-one for profile 2.
        QCOMPARE(profiles_->ReadString(u"PROFILE00"), std::u16string(u"3"));
        QCOMPARE(profiles_->ReadString(u"PROFILE03"), Utf8ToUtf16(userFolder_ + "/$Profile2"));
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9003);
        QCOMPARE(switcher_->Caption(), QString("Current profile: Profile 3"));
        QCOMPARE(redrawn_, std::vector<int>{2});
        // Apply keeps the dialog open, unlike OK further down.
        QVERIFY(dialog->isVisible());
    }

    void manager_addLoadDelete() {
        auto dialog = Manager();
        dialog->OpenModal();
        const std::string added = root_->filePath("Gaming.kwv").toStdString();
        // The file chooser answers the next request with this path. New writes a valid profile
        // file there and lists it as row 3, shown without its .kwv suffix.
        files_->answers = {added};
        Click(dialog->Button(CKeyweave_DlgProfile::kAdd));
        QCOMPARE(files_->saved.size(), size_t(1));
        QCOMPARE(files_->saved[0].extension, std::string("kwv"));
        QCOMPARE(files_->saved[0].defaultName, userFolder_ + "/New profile");
        QCOMPARE(ValidateProfileFile(added), ProfileFileResult::Valid);
        QCOMPARE(dialog->List()->topLevelItemCount(), 4);
        QCOMPARE(dialog->List()->topLevelItem(3)->text(1), QString("Gaming"));
        // An added row is a pending change, so Apply becomes enabled.
        QVERIFY(dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());

        // Load lists a file without reading it.
        files_->answers = {"/nowhere/Office.kwv"};
        // The folder does not exist. The row is still listed, with its folder column taken from
        // the path, because Load does not read the file.
        Click(dialog->Button(CKeyweave_DlgProfile::kLoad));
        QCOMPARE(files_->opened[0].folder, userFolder_);
        QCOMPARE(dialog->List()->topLevelItemCount(), 5);
        QCOMPARE(dialog->List()->topLevelItem(4)->text(2), QString("/nowhere"));

        // The chooser's profile filter lists the snapshots, which have no suffix.
        const QStringList filters = QtNameFilters(files_->opened[0].filter);
        QVERIFY(!filters.isEmpty());
        // Takes the text between the first filter's parentheses and splits it into patterns. For
        // example "Profiles (*.a b*)" gives "*.a" and "b*". Each name must match one of them,
        // including the suffix-less snapshot names.
        const QString first = filters.front().section('(', 1).section(')', 0, 0);
        const QStringList patterns = first.split(' ', Qt::SkipEmptyParts);
        for (const QString name : {"$Profile0", "$Profile2", "Gaming.kwv"})
            QVERIFY2(QDir::match(patterns, name), qPrintable(filters.front() + " " + name));

        // The keyboard's own rows stay, and the user is told why; an added row goes.
        messages_->shown.clear();
        // Row 1 is one of the keyboard's three rows. Delete keeps all five rows and shows exactly
        // one message.
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(1));
        Click(dialog->Button(CKeyweave_DlgProfile::kDelete));
        QCOMPARE(dialog->List()->topLevelItemCount(), 5);
        QCOMPARE(messages_->shown.size(), size_t(1));
        QCOMPARE(messages_->shown[0], Text(u"IDS_PROFILE_DELETE_KEYBOARD_ROW"));
        // Row 3 is Gaming, added above. Deleting it leaves four rows, with Office moving up into
        // row 3.
        dialog->List()->setCurrentItem(dialog->List()->topLevelItem(3));
        Click(dialog->Button(CKeyweave_DlgProfile::kDelete));
        QCOMPARE(dialog->List()->topLevelItemCount(), 4);
        QCOMPARE(dialog->List()->topLevelItem(3)->text(1), QString("Office"));

        // OK applies, then closes; the list holds what was shown.
        Click(dialog->Button(1));
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(profiles_->ReadString(u"PROFILE00"), std::u16string(u"4"));
        QCOMPARE(profiles_->ReadString(u"PROFILE04"), std::u16string(u"/nowhere/Office.kwv"));
        QCOMPARE(keyboard_->Calls(), (std::vector<std::string>{"switch 0", "reload 0"}));

        // Rows added last only until the dialog closes.
        dialog->OpenModal();
        QCOMPARE(dialog->List()->topLevelItemCount(), 3);
    }

    // Keyboard edits are pending and the user answers No. The apply first sends "discard on 0",
    // then switches and reloads profile 1. The prompt is asked exactly once.
    void manager_applyWithPendingWindowEdits_asksAndNoDropsThemFirst() {
        keyboard_->pending = true;
        auto dialog = Manager();
        dialog->OpenModal();
        ClickCheck(dialog->List(), 1);
        messages_->answers = {false};
        QSignalSpy applied(dialog.get(), &CKeyweave_DlgProfile::applied);
        Click(dialog->Button(CKeyweave_DlgProfile::kApply));
        QVERIFY(applied.wait(2000));
        QCOMPARE(messages_->asked, std::vector<std::u16string>{Text(u"IDS_PROFILE_SELECT_PROMPT")});
        QCOMPARE(keyboard_->Calls(),
                 (std::vector<std::string>{"discard on 0", "switch 1", "reload 1"}));
    }

    // Every caption of both dialogs fits its control in each of the nine languages.
    // The main window moved, hidden and shown between two openings: each opening is centred on it.
    void dialogs_openCentredOnTheMainWindowEveryTime() {
        // A frameless top-level widget acts as the main window and is passed as parent to both
        // dialogs.
        QWidget main;
        main.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        main.setGeometry(20, 20, 560, 440);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        ProfileDialogSetup profile;
        Fill(profile);
        profile.profileSettings = profiles_.get();
        profile.switcher = switcher_.get();
        CKeyweave_DlgProfile manager(profile, &main);
        UpdateDialogSetup update;
        Fill(update);
        update.programFolder = BinDir().toStdString();
        CKeyweave_DlgUpdate updater(update, &main);
        struct Opening {
            CBaseDialog* dialog;
            std::function<void()> open;
        };
        const Opening openings[] = {{&manager, [&] { manager.OpenModal(); }},
                                    {&updater, [&] { updater.OpenModal(); }}};
        for (const Opening& o : openings) {
            const char* name = o.dialog->metaObject()->className();
            // Before each opening the window is hidden, moved and shown again. Each dialog must
            // centre on the window's current position, not on where it stood at an earlier
            // opening.
            for (const QPoint at : {QPoint(20, 20), QPoint(220, 140), QPoint(60, 100)}) {
                main.hide();
                main.move(at);
                main.show();
                o.open();
                QVERIFY2(o.dialog->isVisible(), name);
                const QPoint off = o.dialog->geometry().center() - main.geometry().center();
                // Tolerates up to 2 pixels summed over x and y. For example, an offset of (1,1)
                // passes and (2,1) fails.
                QVERIFY2(off.manhattanLength() <= 2,
                         qPrintable(QStringLiteral("%1 off by %2,%3 with the window at %4,%5")
                                        .arg(name)
                                        .arg(off.x())
                                        .arg(off.y())
                                        .arg(at.x())
                                        .arg(at.y())));
                // Each opening is rejected before the next position, and the queued work is
                // settled before the window moves again.
                o.dialog->reject();
                Settle();
            }
        }
    }

    void captions_fitInEveryLanguage() {
        int language = 0;
        auto fill = [&](SkinnedDialogSetup& setup) {
            // language is captured by reference, so raising it in the loop below changes the text
            // that each dialog looks up on its next OpenModal.
            setup.lookup = [&] { return language_->Lookup(language); };
        };
        ProfileDialogSetup profile;
        Fill(profile);
        fill(profile);
        profile.profileSettings = profiles_.get();
        profile.switcher = switcher_.get();
        CKeyweave_DlgProfile manager(profile);
        UpdateDialogSetup update;
        Fill(update);
        fill(update);
        CKeyweave_DlgUpdate updater(update);
        QStringList misfits;
        int measured = 0;
        // Nine languages, indexes 0 to 8. Both dialogs are opened, measured and rejected for each
        // one.
        for (language = 0; language < 9; ++language) {
            manager.OpenModal();
            updater.OpenModal();
            // Each call appends the captions that do not fit and adds the number of controls it
            // measured to measured.
            misfits << CaptionMisfits(&manager, &measured) << CaptionMisfits(&updater, &measured);
            manager.reject();
            updater.reject();
        }
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
        // At least 14 measured captions per language across both dialogs (9 × 14 = 126). This
        // keeps an empty measurement from passing as a fit.
        QVERIFY(measured >= 9 * 14);
    }

    void dialogs_closed_keepNoPicturesAndReopenWhole() {
        auto manager = Manager();
        // The start callback only reports success; it is never reached here.
        auto updater = UpdateDialog([](const std::string&) { return true; });
        const std::pair<CBaseDialog*, std::function<void()>> dialogs[] = {
            {manager.get(), [&] { manager->OpenModal(); }},
            {updater.get(), [&] { updater->OpenModal(); }}};
        for (const auto& [dialog, open] : dialogs) {
            open();
            // The background picture exists only while the dialog is open. It is dropped on close,
            // and the second opening must rebuild it so that the grab matches the first one pixel
            // for pixel.
            QVERIFY(!dialog->Background().isNull());
            const QImage shown = dialog->grab().toImage();
            dialog->close();
            QVERIFY(dialog->Background().isNull());
            // Opened again, it looks as it did the first time.
            open();
            QCOMPARE(dialog->grab().toImage(), shown);
            dialog->close();
        }
    }

    // ---- the fast switch -------------------------------------------------------------------

    void switch_indexOutsideTheProfilesIsProfileZero() {
        // Profile 2 is active, so the menu checks 9003 before the switch. Index 5 lies outside the
        // three profiles and is switched as profile 0.
        keyboard_->active = 2;
        switcher_->BuildProfileMenu(false);
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9003);
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        QVERIFY(switcher_->SwitchProfile(5));
        QVERIFY(finished.wait(2000));
        QCOMPARE(keyboard_->Calls(), std::vector<std::string>{"switch 0"});
        QCOMPARE(keyboard_->busyJobs.load(), 1);
        // After the switch, profile 0 shows as menu id 9001 and caption "Profile 1". The redraw
        // callback reports 0 once.
        QCOMPARE(CheckedMenuId(switcher_->Menu()), 9001);
        QCOMPARE(redrawn_, std::vector<int>{0});
        QCOMPARE(switcher_->Caption(), QString("Current profile: Profile 1"));
    }

    // Each row pairs an active profile with the menu id expected to be checked and the caption.
    // Active -1 checks 9000, the Default profile entry.
    void switch_menuModel_data() {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("checkedId");
        QTest::addColumn<QString>("caption");
        QTest::addRow("profile 0") << 0 << 9001 << "Current profile: Profile 1";
        QTest::addRow("profile 2") << 2 << 9003 << "Current profile: Profile 3";
        QTest::addRow("unknown") << -1 << 9000 << "Current profile: Default profile";
    }
    void switch_menuModel() {
        QFETCH(int, active);
        QFETCH(int, checkedId);
        QFETCH(QString, caption);
        keyboard_->active = active;
        QSignalSpy captions(switcher_.get(), &ProfileSwitcher::captionChanged);
        switcher_->BuildProfileMenu(false);
        QMenu* menu = switcher_->Menu();
        // The checks fix index 0 as Default profile, index 1 as a separator and index 3 as Profile
        // 2, in a menu of five entries.
        QCOMPARE(menu->actions().size(), 5);
        QVERIFY(menu->actions()[1]->isSeparator());
        QCOMPARE(menu->actions()[0]->text(), QString("Default profile"));
        QCOMPARE(menu->actions()[3]->text(), QString("Profile 2"));
        QCOMPARE(CheckedMenuId(menu), checkedId);
        // Building the menu emits captionChanged exactly once, carrying the caption from the data
        // row.
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions[0][0].toString(), caption);
    }

    void switch_refusedWhileTheAssignmentDialogIsOpen() {
        // While the scope lives the editor counts as open. The switch is refused with one message
        // even though edits are pending. Nothing is asked, and after settling nothing has reached
        // the keyboard.
        OpenCounter::Scope open(*editor_);
        keyboard_->pending = true;
        QVERIFY(!switcher_->SwitchProfile(1));
        QCOMPARE(messages_->shown,
                 std::vector<std::u16string>{Text(u"IDS_PROFILE_CLOSE_EDITOR_FIRST")});
        QVERIFY(messages_->asked.empty());
        Settle();
        QVERIFY(keyboard_->Calls().empty());
    }

    void switch_pendingEdits_data() {
        // Yes applies the pending edits to profile 0 before switching. No discards them. Either
        // way "switch 1" follows.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("calls");
        QTest::addRow("yes writes them to the old profile")
            << true << QStringList{"apply on 0", "switch 1"};
        QTest::addRow("no drops them before the switch")
            << false << QStringList{"discard on 0", "switch 1"};
    }
    void switch_pendingEdits() {
        QFETCH(bool, yes);
        QFETCH(QStringList, calls);
        keyboard_->pending = true;
        // The scripted answer is consumed by the single pending-edits prompt that the switch
        // raises.
        messages_->answers = {yes};
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        QVERIFY(switcher_->SwitchProfile(1));
        QVERIFY(finished.wait(2000));
        QCOMPARE(messages_->asked, std::vector<std::u16string>{Text(u"IDS_PROFILE_SELECT_PROMPT")});
        QStringList got;
        for (const std::string& c : keyboard_->Calls())
            got << QString::fromStdString(c);
        QCOMPARE(got, calls);
        // Both answers leave no edits pending and profile 1 active.
        QVERIFY(!keyboard_->pending);
        QCOMPARE(keyboard_->active.load(), 1);
    }

    // The program's own message box: Yes and No, No the default, so Enter drops the edits.
    void switch_question_isYesNoWithNoAsTheDefault() {
        // Uses the real message boxes instead of the scripted messages_, so the prompt's buttons
        // can be inspected.
        QtUserMessages boxes;
        ProfileSwitcherSetup setup;
        setup.keyboard = keyboard_.get();
        setup.messages = &boxes;
        setup.lookup = [this] { return Lookup(); };
        setup.userFolder = userFolder_;
        ProfileSwitcher switcher(setup);
        keyboard_->pending = true;
        QString text;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QTimer poll;
        // The box is modal and blocks inside SwitchProfile, so a 10 ms timer polls for it. When
        // found, it records the box's text, buttons and default, then presses Return. Return picks
        // the default, so the No default leads to "discard on 0".
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped first, so the box is read and answered only once.
            poll.stop();
            text = box->text();
            for (QAbstractButton* b : box->buttons())
                buttons << box->standardButton(b);
            defaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start(10);
        QSignalSpy finished(&switcher, &ProfileSwitcher::switchFinished);
        QVERIFY(switcher.SwitchProfile(1));
        QVERIFY(finished.wait(2000));
        QCOMPARE(text, QString::fromStdU16String(Text(u"IDS_PROFILE_SELECT_PROMPT")));
        // Exactly two buttons, Yes and No, with nothing else such as Cancel.
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(QMessageBox::Yes) && buttons.contains(QMessageBox::No));
        QCOMPARE(defaultButton, QMessageBox::No);
        QCOMPARE(keyboard_->Calls(), (std::vector<std::string>{"discard on 0", "switch 1"}));
    }

    void switch_yesButTheApplyFails_keepsProfileAndEdits_andSaysSo() {
        // Edits are pending, the user answers Yes, and the keyboard refuses the apply.
        keyboard_->pending = true;
        keyboard_->applyWorks = false;
        messages_->answers = {true};
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        QVERIFY(switcher_->SwitchProfile(2));
        QVERIFY(finished.wait(2000));
        // The outcome travels as an int in the signal's first argument.
        QCOMPARE(finished[0][0].toInt(), static_cast<int>(SwitchOutcome::ApplyFailed));
        // Only the apply was tried. No switch followed, profile 0 stays active and the edits
        // remain pending.
        QCOMPARE(keyboard_->Calls(), std::vector<std::string>{"apply on 0"});
        QCOMPARE(keyboard_->active.load(), 0);
        QVERIFY(keyboard_->pending);
        // The user hears that the keyboard stays on its profile.
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"IDS_PROFILE_SWITCH_FAILED")});
    }

    void switch_whileTheManagerIsOpen_movesItsCheck() {
        auto dialog = Manager();
        dialog->OpenModal();
        QSignalSpy finished(switcher_.get(), &ProfileSwitcher::switchFinished);
        QVERIFY(switcher_->SwitchProfile(2));
        QVERIFY(finished.wait(2000));
        // A switch made through the switcher moves the open manager's check to row 2. This is no
        // pending change for the manager, so Apply stays disabled.
        QCOMPARE(dialog->CheckedRow(), 2);
        QVERIFY(!dialog->Button(CKeyweave_DlgProfile::kApply)->isEnabled());

        // With rows added the manager has pending changes: the switch asks first.
        files_->answers = {"/nowhere/Office.kwv"};
        // The loaded row makes the manager pending, so the switch now asks even though the
        // keyboard has no edits. Answered No, it still switches and moves the check to row 0.
        Click(dialog->Button(CKeyweave_DlgProfile::kLoad));
        messages_->answers = {false};
        QVERIFY(switcher_->SwitchProfile(0));
        QVERIFY(finished.wait(2000));
        QCOMPARE(messages_->asked.size(), size_t(1));
        QCOMPARE(dialog->CheckedRow(), 0);
    }

    // ---- the update dialog -----------------------------------------------------------------

    void update_withoutAFile_showsTheUpdateErrorAndSendsNothing() {
        // The start reports success but must never be reached. The path field shows the prompt
        // text, so no updater is chosen.
        auto dialog = UpdateDialog([](const std::string&) { return true; });
        dialog->OpenModal();
        QCOMPARE(exitCode_, -1);
        QCOMPARE(dialog->PathText()->text(),
                 QString("Choose the update program for your keyboard"));
        // The combo box is hidden in this dialog.
        QVERIFY(!dialog->Combo()->isVisible());
        dialog->grab().save(Shot("update-dialog.png"));
        qInfo() << "screenshot" << Shot("update-dialog.png");
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"MAIN_UPDATE_ERROR_TEXT")});
        // A folder is no updater either.
        CKeyweave_DlgUpdate::SetUpdaterPath(root_->path().toStdString());
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QCOMPARE(messages_->shown.size(), size_t(2));
        // After settling, neither attempt has reached the keyboard, and the dialog stays open.
        Settle();
        QVERIFY(keyboard_->Calls().empty());
        QVERIFY(dialog->isVisible());
    }

    void update_started_closesTheDialogAndClearsThePath() {
        // An empty file is enough here because the start is scripted; the file only has to exist.
        const QString updater = root_->filePath("updater");
        QFile(updater).open(QIODevice::WriteOnly);
        std::vector<std::string> started;
        auto dialog = UpdateDialog([&](const std::string& p) {
            started.push_back(p);
            return true;
        });
        dialog->OpenModal();
        files_->answers = {updater.toStdString()};
        Click(dialog->Button(CKeyweave_DlgUpdate::kOpen));
        // The chooser opens in the program folder.
        QCOMPARE(files_->opened[0].folder, BinDir().toStdString());
        QCOMPARE(files_->opened[0].filter, std::string("(*.*)|*.*||"));
        QVERIFY(dialog->PathText()->text().endsWith("updater"));
        dialog->grab().save(Shot("update-dialog-chosen.png"));

        // The path survives closing and opening again.
        dialog->close();
        dialog->OpenModal();
        QVERIFY(dialog->PathText()->text().endsWith("updater"));

        QSignalSpy finished(dialog.get(), &CKeyweave_DlgUpdate::finished);
        // Update sends "boot" to the keyboard, then hands the chosen path to start. On success the
        // dialog closes as rejected, no message is shown and the stored path is emptied.
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QVERIFY(finished.wait(2000));
        QCOMPARE(keyboard_->Calls(), std::vector<std::string>{"boot"});
        QCOMPARE(started, std::vector<std::string>{updater.toStdString()});
        QVERIFY(messages_->shown.empty());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(CKeyweave_DlgUpdate::UpdaterPath().empty());
    }

    void update_bootRefused_showsTheBootErrorAndStartsNothing() {
        const QString updater = root_->filePath("updater");
        QFile(updater).open(QIODevice::WriteOnly);
        // The path is set before opening and the boot is refused. The boot error is shown, start
        // is never called, and the path is kept for another try.
        CKeyweave_DlgUpdate::SetUpdaterPath(updater.toStdString());
        keyboard_->bootWorks = false;
        bool started = false;
        // Assigns and returns true in one expression, so started is true only if start was called.
        auto dialog = UpdateDialog([&](const std::string&) { return started = true; });
        dialog->OpenModal();
        QSignalSpy finished(dialog.get(), &CKeyweave_DlgUpdate::finished);
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QVERIFY(finished.wait(2000));
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"MAIN_BOOT_ERROR_TEXT")});
        QVERIFY(!started);
        QVERIFY(dialog->isVisible());
        QCOMPARE(CKeyweave_DlgUpdate::UpdaterPath(), updater.toStdString());
    }

    // The system's start: a file that exists but cannot be executed gives the shell error and
    // leaves the dialog open; a real program runs in a session of its own.
    void update_systemStart_detachedOrShellError() {
        // With no start given the dialog runs the file itself. A plain, non-executable file fails
        // with the shell error: the dialog stays open and the path is cleared, unlike the refused
        // boot above.
        const QString plain = root_->filePath("notes.txt");
        QFile(plain).open(QIODevice::WriteOnly);
        auto dialog = UpdateDialog();
        dialog->OpenModal();
        CKeyweave_DlgUpdate::SetUpdaterPath(plain.toStdString());
        QSignalSpy finished(dialog.get(), &CKeyweave_DlgUpdate::finished);
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QVERIFY(finished.wait(2000));
        QCOMPARE(messages_->shown, std::vector<std::u16string>{Text(u"MAIN_SHELL_ERROR_TEXT")});
        QVERIFY(dialog->isVisible());
        QVERIFY(CKeyweave_DlgUpdate::UpdaterPath().empty());

        const QString script = root_->filePath("updater.sh");
        const QString out = root_->filePath("session.txt");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script skips five fields of its own /proc stat line and keeps the sixth, the session
        // id, then writes its pid beside it. It writes to a .tmp file and renames it, so the file
        // appears only when complete and the poll below never reads a partial line.
        file.write(QString("#!/bin/sh\nread -r _ _ _ _ _ sid _ < /proc/$$/stat\n"
                           "echo \"$$ $sid\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                       .arg(out)
                       .toUtf8());
        file.close();
        // Owner read, write and execute, so the system start can run the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        CKeyweave_DlgUpdate::SetUpdaterPath(script.toStdString());
        Click(dialog->Button(CKeyweave_DlgUpdate::kUpdate));
        QVERIFY(finished.wait(2000));
        QVERIFY(!dialog->isVisible());
        // The program runs detached, so its output is polled for up to 5 seconds after finished
        // has fired.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 5000);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QStringList ids = QString::fromUtf8(result.readAll()).split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[0].trimmed(), ids[1].trimmed()); // the updater leads its own session
    }

    void backup_reportsSuccessOrFailure() {
        auto dialog = UpdateDialog();
        dialog->OpenModal();
        QSignalSpy finished(dialog.get(), &CKeyweave_DlgUpdate::finished);
        const std::string good = root_->filePath("backup.kwv").toStdString();
        // Below a plain file nothing can be written, whoever runs the test.
        const QString plain = root_->filePath("plain");
        QFile(plain).open(QIODevice::WriteOnly);
        // One answer per click. The first path is writable; the second lies under a plain file,
        // where no folder can exist. So the first backup succeeds and the second fails.
        files_->answers = {good, (plain + "/backup.kwv").toStdString()};
        Click(dialog->Button(CKeyweave_DlgUpdate::kBackup));
        QVERIFY(finished.wait(2000));
        QCOMPARE(files_->saved[0].extension, std::string("kwv"));
        QVERIFY(std::filesystem::exists(good));
        Click(dialog->Button(CKeyweave_DlgUpdate::kBackup));
        QVERIFY(finished.wait(2000));
        QCOMPARE(messages_->shown, (std::vector<std::u16string>{Text(u"MAIN_UPDATE_BACKUP_OK"),
                                                                Text(u"MAIN_UPDATE_BACKUP_NG")}));
        // Both clicks reach the keyboard as "save". The messages follow the outcome of writing
        // each path, OK then NG, and the dialog stays open.
        QCOMPARE(keyboard_->Calls(), (std::vector<std::string>{"save", "save"}));
        QVERIFY(dialog->isVisible());
    }
};

// Creates the application object the widgets need and runs each private slot in turn, calling init
// before each one and cleanup after. The .moc include after it is needed because a Q_OBJECT class
// is declared in this .cpp.
QTEST_MAIN(ProfileDialogsTest)
#include "ProfileDialogs_test.moc"
