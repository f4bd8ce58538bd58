// The window against a keyboard that others write too: brindlectl changing keys while the window
// holds unapplied edits, and a keyboard that stops answering in the middle of an Apply. The
// window is driven as a user drives it (a click on a key, a key typed into the assignment dialog,
// its OK, the Apply button); what the keyboard holds is read back by brindlectl, as another
// program would.
#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigContext.h"
#include "core/config/KeyAssignment.h"
#include "core/config/ProfileFile.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/mainwnd/CKeyweaveDlg.h"

using namespace brindle;
using namespace brindle::testing;

class WindowTruthTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    int backups_ = 0;

    static int Brindlectl(const QStringList& args, QString* out = nullptr) {
        QProcess ctl;
        ctl.start(BinDir() + "/brindlectl", args);
        if (!ctl.waitForFinished(60000))
            return -1;
        if (out != nullptr)
            *out = QString::fromUtf8(ctl.readAllStandardOutput() + ctl.readAllStandardError());
        return ctl.exitCode();
    }

    static size_t Entry(const char* key) { return KeyEntryByName(key, 0, {}).value_or(0); }
    static std::string Key(const char* name) {
        std::string problem;
        const std::optional<KeyAssignment> a =
            ParseKeyAssignment("key", name, nullptr, {}, problem);
        return "key " + std::to_string(a ? a->payload : 0);
    }
    static std::string Describe(const KeyEntry& e) {
        if (e.type == kKeyDefault)
            return "default";
        if (e.type != kKeySingleKey)
            return "type " + std::to_string(e.type);
        return "key " + std::to_string(e.payload);
    }

    // What the keyboard holds for a key of profile 1's page, read by brindlectl into a file.
    std::string OnKeyboard(const char* key) {
        const QString file = root_.path() + QString("/backup-%1.kwv").arg(++backups_);
        QString out;
        if (Brindlectl({"backup", file}, &out) != 0)
            return "backup failed: " + out.toStdString();
        ConfigContext context;
        std::lock_guard<std::mutex> guard(context.lock);
        if (LoadProfileFile(file.toStdString(), context) != 1)
            return "unreadable backup";
        return Describe(context.image->pages[0].entries[Entry(key)]);
    }
    // What the window shows for a key of profile 1's page.
    std::string InWindow(const char* key) {
        ConfigContext& live = window_->Contexts().live;
        std::lock_guard<std::mutex> guard(live.lock);
        return Describe(live.image->pages[0].entries[Entry(key)]);
    }

    // Clicks the key's button in the window and types `target` into the dialog that opens, then
    // its OK.
    void AssignInWindow(size_t entry, Qt::Key target) {
        bool typed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            QTest::keyClick(dialog, target);
            CPngButton* ok = dialog->Button(Keyweave_DlgComposite::kOk);
            QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
            typed = true;
        });
        poll.start(10);
        int controlId = 0;
        for (size_t k = 0; k < kViewKeyCount; ++k)
            if (KeyViewButton(k).keyIndex == entry)
                controlId = KeyViewButton(k).controlId;
        QVERIFY(controlId != 0);
        ClickControl(*window_, controlId);
        QTRY_VERIFY_WITH_TIMEOUT(typed, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(window_->Button(ids::kApply)->isEnabled(), 5000);
    }

    // The window's session reads the keyboard again (a job of its worker, waited for).
    void ReadKeyboardAgain() {
        KeyboardSession* session = &window_->Session();
        session->Submit([session] { (void)session->Reload(); });
        session->WaitIdle();
        QVERIFY(WaitWindowIdle(*window_));
    }

    void ClickApply() {
        ClickControl(*window_, ids::kApply);
        QVERIFY(WaitWindowIdle(*window_));
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Built));
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        QVERIFY(StartWindow(setup));
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QVERIFY(WaitWindowIdle(*window_));
        QCOMPARE(window_->Session().ActiveProfile(), 0);
    }
    void init() { messages_ = ScriptedMessages(); }
    void cleanup() {
        keyboard_->Ctl({"fault", "clear"});
        QVERIFY(WaitWindowIdle(*window_));
    }

    void outsideAssign_thenWindowApply_keepsBoth_andUndoGivesTheOutsideChangeBack() {
        QString out;
        QCOMPARE(Brindlectl({"assign", "S", "key", "T"}, &out), 0);
        AssignInWindow(Entry("D"), Qt::Key_E);
        QCOMPARE(InWindow("D"), Key("E"));
        ClickApply();
        QVERIFY(!window_->ApplyPending());
        QCOMPARE(OnKeyboard("S"), Key("T"));
        QCOMPARE(OnKeyboard("D"), Key("E"));
        QCOMPARE(InWindow("S"), Key("T")); // the window shows the keyboard, not its old copy

        // The history entry of that Apply holds the outside change.
        QCOMPARE(Brindlectl({"restore"}, &out), 0);
        QCOMPARE(OnKeyboard("S"), Key("T"));
        QCOMPARE(OnKeyboard("D"), std::string("default"));
    }

    void outsideChangeOfTheEditedKey_isToldAndWrittenOnlyWhenAppliedAgain() {
        // The window reads the keyboard again (the restore above changed it).
        ReadKeyboardAgain();
        AssignInWindow(Entry("F"), Qt::Key_G);
        QString out;
        QCOMPARE(Brindlectl({"assign", "F", "key", "H"}, &out), 0);
        ClickApply();
        QCOMPARE(messages_.shown.size(), size_t(1));
        QVERIFY2(QString::fromStdU16String(messages_.shown[0]).contains("F (profile 1)"),
                 qPrintable(QString::fromStdU16String(messages_.shown[0])));
        QCOMPARE(OnKeyboard("F"), Key("H"));
        QVERIFY(window_->ApplyPending());
        QCOMPARE(InWindow("F"), Key("G"));
        ClickApply();
        QVERIFY(!window_->ApplyPending());
        QCOMPARE(OnKeyboard("F"), Key("G"));
    }

    void failedApply_keyboardStopsAnswering_windowKeepsWhatItShowed_nextApplyKeepsAll() {
        ReadKeyboardAgain();
        QString out;
        QCOMPARE(Brindlectl({"assign", "Q", "key", "Z"}, &out), 0);
        QCOMPARE(Brindlectl({"assign", "A", "key", "D"}, &out), 0);
        ReadKeyboardAgain();
        QCOMPARE(InWindow("Q"), Key("Z"));

        AssignInWindow(Entry("A"), Qt::Key_Y);
        // A slow keyboard: how long a read of it takes, so that it can stop answering while the
        // Apply writes (after the read every write starts with).
        keyboard_->Ctl({"fault", "delay", "30"});
        QElapsedTimer read;
        read.start();
        const std::string timing = (root_.path() + "/timing.kwv").toStdString();
        window_->Session().Submit(
            [s = &window_->Session(), timing] { (void)s->BackupKeyboard(timing); });
        window_->Session().WaitIdle();
        const qint64 readMs = read.elapsed();
        ClickControl(*window_, ids::kApply);
        QTest::qWait(static_cast<int>(readMs) + 200);
        keyboard_->Ctl({"fault", "drop", "100000"});
        QVERIFY(WaitWindowIdle(*window_));
        QVERIFY(window_->ApplyPending());
        QCOMPARE(messages_.shown.size(), size_t(1));
        QCOMPARE(InWindow("Q"), Key("Z")); // never a blank keyboard
        QCOMPARE(InWindow("A"), Key("Y"));

        keyboard_->Ctl({"fault", "clear"});
        AssignInWindow(Entry("W"), Qt::Key_X);
        ClickApply();
        QVERIFY(!window_->ApplyPending());
        QCOMPARE(OnKeyboard("Q"), Key("Z"));
        QCOMPARE(OnKeyboard("A"), Key("Y"));
        QCOMPARE(OnKeyboard("W"), Key("X"));
    }

    // A keyboard that does not answer when the window starts: the window says so rather than show
    // a keyboard it never read, and reads it again until it answers.
    void unansweredArrivalRead_isToldAndReadAgainUntilTheKeyboardAnswers() {
        window_.reset();
        QString out;
        QCOMPARE(Brindlectl({"assign", "Q", "key", "X"}, &out), 0);
        keyboard_->Ctl({"fault", "drop", "100000"});
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        setup.exchange.retryAfterGiveUp = std::chrono::milliseconds(500);
        QVERIFY(StartWindow(setup));
        const QString unread =
            QString::fromStdU16String(window_->Lookup()(u"IDS_MAIN_STATUS_UNREAD"));
        QTRY_COMPARE_WITH_TIMEOUT(window_->StatusText(), unread, 10000);
        QVERIFY(InWindow("Q") != Key("X"));
        QTest::qWait(1000); // a read tried again meanwhile finds it still silent
        QCOMPARE(window_->StatusText(), unread);

        keyboard_->Ctl({"fault", "clear"});
        QTRY_VERIFY_WITH_TIMEOUT(window_->StatusText().isEmpty(), 15000);
        QCOMPARE(InWindow("Q"), Key("X"));
        QCOMPARE(window_->Session().ActiveProfile(), 0);
        QVERIFY(!window_->ApplyPending());
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(WindowTruthTest)
#include "WindowTruth_test.moc"
