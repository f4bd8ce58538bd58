// The button menu's "Undo last keyboard write" against a virtual keyboard: the real menu entry is
// clicked, the question is answered by script, and the keyboard's bytes are compared with what it
// held before the write. With BRINDLE_SCREENSHOT_DIR set the menu and the question are saved as
// pictures there.
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigImage.h"
#include "core/config/WriteHistory.h"
#include "core/device/KeyboardSession.h"
#include "core/wire/Report.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/KeyboardView.h"
#include "gui/skin/CPngButton.h"
#include "gui/widgets/CBitmapSlider.h"

using namespace brindle;
using namespace brindle::testing;

class UndoWriteTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    // What the last popped button menu showed: the undo entry's state.
    bool undoOffered_ = false;
    bool undoEnabled_ = false;
    bool clickUndo_ = false;

    static QString ScreenshotDir() { return qEnvironmentVariable("BRINDLE_SCREENSHOT_DIR"); }

    int Ctl(const QStringList& args) {
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", args);
        ctl.waitForFinished(20000);
        return ctl.exitCode();
    }
    bool WritesSeen() {
        for (const auto& report : keyboard_->Reports())
            if (report[3] == cmd::kWriteKeyTable || report[3] == cmd::kWriteMacroArea)
                return true;
        return false;
    }
    std::vector<HistoryEntry> History() { return WriteHistory().List(); }

    // Pops the real menu and, when asked to, clicks its undo entry with the mouse.
    int PopMenu(QMenu& menu) {
        QAction* undo = nullptr;
        for (QAction* action : menu.actions())
            if (action->data().toInt() == ids::kUndoWrite)
                undo = action;
        undoOffered_ = undo != nullptr;
        undoEnabled_ = undo != nullptr && undo->isEnabled();
        QTimer::singleShot(50, &menu, [this, &menu, undo] {
            if (!ScreenshotDir().isEmpty())
                menu.grab().save(ScreenshotDir() + "/undo-menu.png");
            if (clickUndo_ && undo != nullptr)
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(undo).center());
            else
                menu.close();
        });
        QAction* chosen = menu.exec(window_->mapToGlobal(QPoint(20, 20)));
        return chosen != nullptr ? chosen->data().toInt() : 0;
    }
    bool OpenWindow() {
        messages_ = ScriptedMessages();
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        setup.popupMenu = [this](QMenu& menu) { return PopMenu(menu); };
        return StartWindow(setup);
    }
    bool WaitIdle() { return WaitWindowIdle(*window_); }
    void Click(int controlId) { ClickControl(*window_, controlId); }
    // The fixture's skin does not place the menu button: its command, as its click sends it.
    void OpenButtonMenu() { window_->OnCommand(ids::kButtonMenu); }
    // Chooses the menu's undo and answers its question yes; the question begins with the text of
    // `prompt`, names the operation `operation` and is handed back. Returns once the undo ran.
    void UndoAnsweringYes(std::u16string_view prompt, std::u16string_view operation,
                          QString& question) {
        messages_.asked.clear();
        messages_.answers = {true};
        clickUndo_ = true;
        QSignalSpy finished(window_.get(), &CKeyweaveDlg::applyFinished);
        OpenButtonMenu();
        QCOMPARE(messages_.asked.size(), size_t{1});
        question = QString::fromStdU16String(messages_.asked[0]);
        const TextLookup lookup = window_->Lookup();
        QString expected = QString::fromStdU16String(lookup(prompt));
        expected = expected.left(expected.indexOf(QStringLiteral("%s")));
        QVERIFY2(!expected.isEmpty() && question.startsWith(expected), qPrintable(question));
        QVERIFY2(question.contains(QString::fromStdU16String(lookup(operation))),
                 qPrintable(question));
        QVERIFY(finished.count() > 0 || finished.wait(10000));
    }
    CPngButton* KeyButton(size_t keyIndex) {
        size_t n = 0;
        while (KeyViewButton(n).keyIndex != keyIndex)
            ++n;
        return window_->Button(KeyViewButton(n).controlId);
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        setenv("BRINDLE_ANSWER_TIMEOUT_MS", "1000", 1);
    }

    void cleanup() { window_.reset(); }

    void noHistory_entryIsThereButDisabled() {
        QDir(root_.path() + "/data/Brindle/history").removeRecursively();
        QVERIFY(OpenWindow());
        clickUndo_ = false;
        OpenButtonMenu();
        QVERIFY(undoOffered_);
        QVERIFY(!undoEnabled_);
    }

    void undoAfterDefaults_asksFirst_thenWritesBackWhatTheKeyboardHeld() {
        QCOMPARE(Ctl({"profile", "0"}), 0);
        QCOMPARE(Ctl({"assign", "Caps Lock", "disable"}), 0);
        QVERIFY(OpenWindow());
        // With the lighting switch off the Default button restores the keys alone (with it on
        // the lighting's defaults follow as entries of their own).
        if (window_->Lighting().LightingSwitchOn())
            window_->Lighting().TurnLightingOff();
        const std::vector<uint8_t> before = keyboard_->KeyboardBytes();
        QVERIFY(KeyButton(0x3A)->IsSelected());

        // Default, answered Yes: every key of the profile goes back to its default.
        messages_.answers = {true};
        Click(ids::kDefaultProfile);
        QVERIFY(WaitIdle());
        QVERIFY(keyboard_->KeyboardBytes() != before);
        QVERIFY(!KeyButton(0x3A)->IsSelected());
        QCOMPARE(History().front().operation, std::string("defaults"));

        // Undo, answered No (the default): asked, nothing written.
        messages_.asked.clear();
        messages_.answers = {false};
        keyboard_->Ctl({"clear-log"});
        clickUndo_ = true;
        OpenButtonMenu();
        QVERIFY(undoEnabled_);
        QCOMPARE(messages_.asked.size(), size_t{1});
        const QString question = QString::fromStdU16String(messages_.asked[0]);
        // It names what is undone and when.
        QVERIFY2(question.contains(
                     QString::fromStdU16String(window_->Lookup()(u"IDS_HISTORY_OP_DEFAULTS"))),
                 qPrintable(question));
        QVERIFY2(question.contains(QString::fromStdString(History().front().local)),
                 qPrintable(question));
        QVERIFY(WaitIdle());
        QVERIFY(!WritesSeen());
        QCOMPARE(History().front().operation, std::string("defaults"));
        if (!ScreenshotDir().isEmpty()) {
            QMessageBox box(QMessageBox::Question, QString(), question,
                            QMessageBox::Yes | QMessageBox::No, window_.get());
            box.setDefaultButton(QMessageBox::No);
            box.show();
            QTest::qWait(50);
            box.grab().save(ScreenshotDir() + "/undo-question.png");
        }

        QVERIFY(!question.contains(
            QString::fromStdU16String(window_->Lookup()(u"IDS_MAIN_PROMPT_UNDO_PENDING"))));

        // Undo, answered Yes, over an edit not applied yet: the question says it is dropped; the
        // keyboard holds its bytes from before, the keys show them.
        window_->EnableApply();
        messages_.asked.clear();
        messages_.answers = {true};
        QSignalSpy finished(window_.get(), &CKeyweaveDlg::applyFinished);
        OpenButtonMenu();
        QCOMPARE(messages_.asked.size(), size_t{1});
        QVERIFY(QString::fromStdU16String(messages_.asked[0])
                    .endsWith(QString::fromStdU16String(
                        window_->Lookup()(u"IDS_MAIN_PROMPT_UNDO_PENDING"))));
        QVERIFY(window_->Applying());
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QVERIFY(WaitIdle());
        QVERIFY(keyboard_->KeyboardBytes() == before);
        QVERIFY(KeyButton(0x3A)->IsSelected());
        QVERIFY(!window_->ApplyPending());
        QVERIFY(messages_.shown.empty());
        QCOMPARE(History().front().operation, std::string("restore"));
        if (!ScreenshotDir().isEmpty())
            window_->grab().save(ScreenshotDir() + "/undo-window.png");
    }

    void undoAfterLightingChange_asksAboutTheLighting_andGivesItsBytesBack() {
        QCOMPARE(Ctl({"--no-history", "lighting", "set", "--profile", "0", "brightness", "1"}), 0);
        QVERIFY(OpenWindow());
        const QString before = keyboard_->Ctl({"dump", "lighting"});
        const std::vector<uint8_t> keys = keyboard_->KeyboardBytes();
        // A change from the command line while the window is open.
        QCOMPARE(Ctl({"lighting", "set", "--profile", "0", "brightness", "4", "hue", "blue"}), 0);
        QVERIFY(keyboard_->Ctl({"dump", "lighting"}) != before);
        QCOMPARE(History().front().operation, std::string("lighting"));
        QVERIFY(WaitIdle());

        window_->EnableApply(); // an edit of the keys, which the lighting's undo leaves alone
        QString question;
        UndoAnsweringYes(u"IDS_MAIN_PROMPT_UNDO_LIGHTING", u"IDS_HISTORY_OP_LIGHTING", question);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!question.contains(
                     QString::fromStdU16String(window_->Lookup()(u"IDS_MAIN_PROMPT_UNDO_PENDING"))),
                 qPrintable(question));
        QVERIFY(WaitIdle());
        QCOMPARE(keyboard_->Ctl({"dump", "lighting"}), before);
        QVERIFY(keyboard_->KeyboardBytes() == keys);
        QVERIFY(window_->ApplyPending());
        QVERIFY(messages_.shown.empty());
        QCOMPARE(History().front().operation, std::string("restore"));
    }

    void undoAfterReportRateClick_asksAboutTheRate_andGivesItBack() {
        QCOMPARE(Ctl({"profile", "0"}), 0);
        QCOMPARE(Ctl({"--no-history", "lighting", "set", "--profile", "0", "rate", "1000"}), 0);
        QVERIFY(OpenWindow());
        QVERIFY(WaitIdle());
        const QString before = keyboard_->Ctl({"dump", "lighting"});
        Click(KeyboardView::kReportRateButtons[2]);
        QVERIFY(WaitIdle());
        QVERIFY(keyboard_->Ctl({"dump", "lighting"}) != before);
        QCOMPARE(History().front().operation, std::string("report-rate"));

        QString question;
        UndoAnsweringYes(u"IDS_MAIN_PROMPT_UNDO_RATE", u"IDS_HISTORY_OP_RATE", question);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(WaitIdle());
        QCOMPARE(keyboard_->Ctl({"dump", "lighting"}), before);
        QVERIFY(messages_.shown.empty());
        QTRY_COMPARE(window_->View().ReportRate(), 0);
        QVERIFY(window_->Button(KeyboardView::kReportRateButtons[0])->IsSelected());
    }

    void undoAfterBrightnessSteps_givesBackTheLightingFromBeforeTheFirstStep() {
        QCOMPARE(Ctl({"profile", "0"}), 0);
        QCOMPARE(Ctl({"--no-history", "lighting", "set", "--profile", "0", "brightness", "1"}), 0);
        QVERIFY(OpenWindow());
        QVERIFY(WaitIdle());
        const QString before = keyboard_->Ctl({"dump", "lighting"});
        const std::size_t entries = History().size();
        // Three steps of the slider, one write each: one entry, which the undo menu offers.
        CBitmapSlider* slider = window_->Lighting().Controls().Slider(lighting_ids::kBrightness);
        QTRY_VERIFY(slider->isVisible());
        slider->setFocus();
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(slider, Qt::Key_Right);
            window_->Session().WaitIdle(); // the lighting's writes run quietly
        }
        QVERIFY(keyboard_->Ctl({"dump", "lighting"}) != before);
        QCOMPARE(History().size(), entries + 1);

        messages_.answers = {true};
        clickUndo_ = true;
        QSignalSpy finished(window_.get(), &CKeyweaveDlg::applyFinished);
        OpenButtonMenu();
        QVERIFY(finished.count() > 0 || finished.wait(10000));
        QVERIFY(WaitIdle());
        QCOMPARE(keyboard_->Ctl({"dump", "lighting"}), before);
        QTRY_COMPARE(slider->value(), 1);
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(UndoWriteTest)
#include "UndoWrite_test.moc"
