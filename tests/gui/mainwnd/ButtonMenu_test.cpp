// The main window's button menu, Import and Backup, against a virtual keyboard attached from the
// start, with scripted file dialogs. One window for the whole program: the device service library
// and its callback are process-wide.
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <deque>
#include <memory>

#include "WindowFixture.h"
#include "core/config/ConfigImage.h"
#include "core/config/ProfileFile.h"
#include "core/platform/FileChooser.h"
#include "core/wire/Report.h"
#include "gui/desktop/QtFileChooser.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// Stands in for file dialogs: each request is recorded, then answered from `answers`, front first.
class ScriptedFiles : public FileChooser {
public:
    std::string ChooseFileToOpen(const FileChoice& choice) override {
        opened.push_back(choice);
        return Next();
    }
    std::string ChooseFileToSave(const FileChoice& choice) override {
        saved.push_back(choice);
        return Next();
    }
    // An empty queue answers "" as well, so a dialog that is not scripted behaves as if cancelled.
    std::deque<std::string> answers; // "" is a cancelled dialog
    std::vector<FileChoice> opened, saved;

private:
    std::string Next() {
        std::string answer = answers.empty() ? std::string() : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
};

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ButtonMenuTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    ScriptedFiles files_;
    // What the popup-menu hook returns as the chosen command; 0 chooses nothing.
    int menuChoice_ = 0;
    std::vector<int> menuCommands_;

    QString UserFile(const QString& name) const { return root_.path() + "/user/" + name; }
    std::string Path(const QString& name) const {
        return (root_.path() + "/" + name).toStdString();
    }
    // One dump per profile, taken from the virtual keyboard itself, so the comparisons look at
    // what the device holds and not at the window's image.
    QStringList KeyTables() {
        QStringList tables;
        for (int p = 0; p < kProfileCount; ++p)
            tables << keyboard_->Ctl({"dump", "keytable", QString::number(p)});
        return tables;
    }
    // Byte 3 of each logged report is taken as its command code. Only meaningful after a
    // "clear-log", since the log keeps every report since the last clear.
    bool AnythingWritten() {
        for (const auto& report : keyboard_->Reports())
            switch (report[3]) {
            case cmd::kBeginTransfer:
            case cmd::kWriteSettings:
            case cmd::kWriteLighting:
            case cmd::kWriteKeyTable:
            case cmd::kWriteMacroArea:
            case cmd::kWriteKeyColours:
                return true;
            default:
                break;
            }
        return false;
    }
    // True at once when nothing is being written; otherwise waits up to 10 s for `applyFinished`.
    bool WaitForWrite() {
        if (!window_->Applying())
            return true;
        QSignalSpy finished(window_.get(), &CKeyweaveDlg::applyFinished);
        return finished.wait(10000);
    }
    // Restore from File with the file `path`, answering the question with `confirm`.
    void Import(const std::string& path, bool confirm = true) {
        files_.answers = {path};
        messages_.asked.clear();
        messages_.answers.clear();
        if (!path.empty())
            messages_.answers = {confirm};
        window_->OnCommand(ids::kImport);
    }
    std::u16string WithPath(std::u16string_view key, const std::string& path) {
        std::u16string text = window_->Lookup()(key);
        // Replaces the first "%s" of the looked-up text with the path, as the window fills it in.
        text.replace(text.find(u"%s"), 2, QString::fromStdString(path).toStdU16String());
        return text;
    }
    void Backup(const std::string& path) {
        files_.answers = {path};
        window_->OnCommand(ids::kExport);
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        MainWindowSetup setup = Setup();
        setup.files = &files_;
        setup.exitProcess = [](int) {};
        setup.openDocument = [](const std::string&) { return 0; };
        // Records the command ids of the menu's direct actions in order; submenus are skipped.
        setup.popupMenu = [this](QMenu& menu) {
            menuCommands_.clear();
            for (QAction* action : menu.actions())
                if (!action->menu()) // the Language submenu has its own test
                    menuCommands_.push_back(action->data().toInt());
            return menuChoice_;
        };
        setup.exchange.answerTimeout = std::chrono::milliseconds(1000);
        // Zero so the busy indicator shows as soon as a write starts, which the import test
        // checks.
        setup.busyShowDelay = std::chrono::milliseconds(0);
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        // The keyboard has been read into the active profile's snapshot and the image.
        const int active = window_->Session().ActiveProfile();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(UserFile(QString("$Profile%1").arg(active))), 5000);
        // The arrival's lighting (and the per-key colours it sends) has reached the keyboard.
        for (int i = 0; i < 3; ++i) {
            window_->Session().WaitIdle();
            QCoreApplication::processEvents();
        }
    }

    // "|"-separated text, description then pattern: "*.*" becomes "(*)", ";" between patterns
    // becomes a space, and an empty string gives no filters.
    void nameFilters_windowsForm_becomeQtNameFilters() {
        QCOMPARE(QtNameFilters("(*.kwv)|*.kwv|(*.*)|*.*||"), QStringList({"(*.kwv)", "(*)"}));
        QCOMPARE(QtNameFilters("Logs (*.txt;*.log)|*.txt;*.log||"),
                 QStringList({"Logs (*.txt *.log)"}));
        QCOMPARE(QtNameFilters(""), QStringList());
    }

    void menu_offersImportAndBackup_withProfileFileDialogs() {
        menuChoice_ = ids::kExport;
        files_.answers = {""};
        window_->OnCommand(ids::kButtonMenu);
        // Order and contents of the menu's commands are fixed here.
        QCOMPARE(menuCommands_, std::vector<int>({ids::kImport, ids::kExport, ids::kUndoWrite,
                                                  ids::kUpdateFirmware, ids::kAppRules}));
        QCOMPARE(files_.saved.size(), size_t{1});
        QCOMPARE(files_.saved[0].extension, std::string("kwv"));
        QCOMPARE(files_.saved[0].defaultName, std::string("*.kwv"));
        QCOMPARE(files_.saved[0].filter, std::string("(*.kwv)|*.kwv|(*.*)|*.*||"));

        menuChoice_ = ids::kImport;
        files_.answers = {""};
        window_->OnCommand(ids::kButtonMenu);
        QCOMPARE(files_.opened.size(), size_t{1});
        QCOMPARE(files_.opened[0].filter, files_.saved[0].filter);
        // Reset so later menus choose nothing.
        menuChoice_ = 0;
    }

    void cancelledDialogs_doNothing() {
        messages_.shown.clear();
        keyboard_->Ctl({"clear-log"});
        const QStringList tables = KeyTables();
        Import("");
        Backup("");
        QVERIFY(!window_->Applying());
        QVERIFY(messages_.shown.empty());
        QVERIFY(!AnythingWritten());
        // Key tables equal to those before, and no report of a write command in the log.
        QCOMPARE(KeyTables(), tables);
        QVERIFY(!window_->ApplyPending());
    }

    void backupThenImport_writesAllThreeKeyTablesBackByteForByte() {
        const QStringList original = KeyTables();
        Backup(Path("original.kwv"));
        QVERIFY(messages_.shown.empty());
        QVERIFY(QFile::exists(root_.path() + "/original.kwv"));

        // A changed key on every page, backed up and imported: each profile's table changes.
        const size_t key = KeyViewButton(0).keyIndex;
        {
            // The lock is held only while the image is edited; the backup below reads the edited
            // image.
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            for (int page = 0; page < kProfileCount; ++page)
                live.image->pages[page].entries[key] = {kKeyDisabled, 0, 0, 0, 0};
        }
        Backup(Path("changed.kwv"));
        const int active = window_->Session().ActiveProfile();
        // Declined: nothing is written and the window keeps its image.
        keyboard_->Ctl({"clear-log"});
        Import(Path("changed.kwv"), false);
        QCOMPARE(messages_.asked.size(), size_t{1});
        QCOMPARE(messages_.asked[0],
                 WithPath(u"IDS_MAIN_PROMPT_IMPORT_CONFIRM", Path("changed.kwv")));
        QVERIFY(messages_.asked[0].find(u"All three profiles and the macros") !=
                std::u16string::npos);
        QVERIFY(!window_->Applying());
        QVERIFY(!AnythingWritten());
        QVERIFY(messages_.shown.empty());
        QCOMPARE(KeyTables(), original);
        // A slow keyboard: the write runs while the window goes on animating.
        keyboard_->Ctl({"fault", "delay", "10"});
        Import(Path("changed.kwv"));
        QCOMPARE(messages_.asked.size(), size_t{1});
        QVERIFY(window_->Applying());
        // Either the indicator appeared or the write already ended; both pass.
        QTRY_VERIFY_WITH_TIMEOUT(window_->BusyVisible() || !window_->Applying(), 5000);
        QVERIFY(WaitForWrite());
        keyboard_->Ctl({"fault", "clear"});
        // Done, and said so.
        QCOMPARE(messages_.shown, std::vector<std::u16string>{WithPath(
                                      u"IDS_MAIN_PROMPT_IMPORT_DONE", Path("changed.kwv"))});
        messages_.shown.clear();
        QVERIFY(!window_->ApplyPending());
        QVERIFY(!window_->Button(ids::kApply)->isEnabled());
        QVERIFY(window_->Button(KeyViewButton(0).controlId)->IsSelected()); // redrawn
        const QStringList changed = KeyTables();
        // Every profile's table must differ, because the key was changed on every page.
        for (int p = 0; p < kProfileCount; ++p)
            QVERIFY2(changed[p] != original[p], qPrintable(QString("profile %1").arg(p)));
        // The active profile's snapshot now holds the imported file.
        QCOMPARE(ReadAll(UserFile(QString("$Profile%1").arg(active))),
                 ReadAll(root_.path() + "/changed.kwv"));

        // Marks edits pending; the import must clear them and disable Apply again.
        window_->EnableApply(); // pending changes are replaced by the import as well
        Import(Path("original.kwv"));
        QVERIFY(WaitForWrite());
        QCOMPARE(KeyTables(), original);
        QVERIFY(!window_->ApplyPending());
        QVERIFY(!window_->Button(ids::kApply)->isEnabled());
        QVERIFY(!window_->Button(KeyViewButton(0).controlId)->IsSelected());
        QCOMPARE(messages_.shown.size(), size_t{1});
        messages_.shown.clear();
    }

    void import_invalidFile_promptsAndLeavesImageAndKeyboardAlone() {
        // A valid profile file of this keyboard, spoiled below in different ways.
        Backup(Path("valid.kwv"));
        const QByteArray valid = ReadAll(root_.path() + "/valid.kwv");
        // The size a valid file must at least have; the short case below is one byte under it,
        // 32831.
        QVERIFY(valid.size() >= 32832);
        QByteArray badMagic = valid;
        // Flipping the lowest bit of the first byte spoils the header.
        badMagic[0] = char(badMagic[0] ^ 0x01);
        struct Case {
            const char* name;
            QByteArray bytes; // null: no file at all
            bool wrongFormat; // the header is at fault
        };
        const Case cases[] = {
            {"badMagic.kwv", badMagic, true},
            {"short.kwv", valid.left(32831), false},
            {"missing.kwv", QByteArray(), false},
        };
        const std::u16string prompt = window_->Lookup()(u"IDS_MAIN_PROMPT_INPORT");
        for (const Case& c : cases) {
            const QString path = root_.path() + "/" + c.name;
            if (!c.bytes.isNull()) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(c.bytes);
            }
            std::unique_ptr<ConfigImage> before;
            {
                ConfigContext& live = window_->Contexts().live;
                std::lock_guard<std::mutex> guard(live.lock);
                before = std::make_unique<ConfigImage>(*live.image);
            }
            messages_.shown.clear();
            keyboard_->Ctl({"clear-log"});
            Import(path.toStdString());
            QVERIFY2(!window_->Applying(), c.name);
            std::vector<std::u16string> expected;
            // Only a wrong header adds its own message, with the path, before the general prompt
            // that every case shows.
            if (c.wrongFormat) {
                std::u16string text = kWrongFileFormatText;
                text.replace(text.find(u"%s"), 2, path.toStdU16String());
                expected.push_back(text);
            }
            expected.push_back(prompt);
            QVERIFY2(messages_.shown == expected, c.name);
            QVERIFY2(messages_.asked.empty(),
                     c.name); // a file that cannot be restored asks nothing
            QVERIFY2(!AnythingWritten(), c.name);
            ConfigContext& live = window_->Contexts().live;
            std::lock_guard<std::mutex> guard(live.lock);
            // Byte-for-byte comparison of the whole image with the copy taken before the import.
            QVERIFY2(std::memcmp(live.image.get(), before.get(), sizeof(ConfigImage)) == 0, c.name);
        }
    }

    void backup_targetNotAFile_saysSo() {
        messages_.shown.clear();
        // A folder under the chosen name, so the backup cannot be written.
        QVERIFY(QDir().mkpath(root_.path() + "/folder.kwv")); // a folder cannot become the file
        Backup(Path("folder.kwv"));
        QCOMPARE(messages_.shown.size(), size_t{1});
        QCOMPARE(messages_.shown[0], window_->Lookup()(u"MAIN_UPDATE_BACKUP_NG"));
        // Proves the key was found in the language file, not echoed back as it was given.
        QVERIFY(messages_.shown[0] != u"MAIN_UPDATE_BACKUP_NG"); // the language file has it
    }

    void cleanupTestCase() {
        // The window goes before the keyboard it talks to.
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(ButtonMenuTest)
#include "ButtonMenu_test.moc"
