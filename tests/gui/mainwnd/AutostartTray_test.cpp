// The tray menu's "Start with the desktop" and "Lights off while locked" items on a window with a
// virtual keyboard and a pretend tray host, in private XDG folders.
#include <QMenu>
#include <QTest>
#include <functional>
#include <memory>

#include "WindowFixture.h"
#include "core/app/DarkLighting.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"

using namespace brindle;
using namespace brindle::testing;

class AutostartTrayTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    QString Entry() const { return root_.path() + "/config/autostart/brindle.desktop"; }

    // Opens the tray menu; returns the item's texts in order and its check state, and clicks it
    // when `click` is set.
    struct Seen {
        QStringList texts;
        bool found = false, checked = false;
    };
    Seen OpenTrayMenu(bool click, const QString& itemName = QStringLiteral("AutostartItem")) {
        Seen seen;
        window_->Tray().popup = [&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (!action->menu())
                    seen.texts << action->text();
            auto* item = menu.findChild<QAction*>(itemName);
            seen.found = item != nullptr && item->isCheckable();
            if (item) {
                seen.checked = item->isChecked();
                if (click)
                    item->trigger();
            }
            return 0; // the item is no command: nothing else happens
        };
        window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::RightButtonUp);
        return seen;
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts());
        MainWindowSetup setup = ClickSetup(std::chrono::milliseconds(1000));
        setup.trayAvailable = [] { return true; }; // a pretend tray host: its menu is tested
        QVERIFY(StartWindow(setup));
        QVERIFY(window_->Tray().Added());
    }

    void item_writesTheEntryStartingInTheTray_andRemovesItAgain() {
        Seen seen = OpenTrayMenu(true);
        QVERIFY(seen.found);
        QVERIFY(!seen.checked);
        QCOMPARE(seen.texts, (QStringList{"Open Brindle", "About", "Start with the desktop",
                                          "Lights off while locked", "Exit"}));
        QFile entry(Entry());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        entry.close();
        QVERIFY2(text.contains("\nExec=\"" + program_ + "/brindle\" /Start\n"), qPrintable(text));

        seen = OpenTrayMenu(true);
        QVERIFY(seen.checked);
        QVERIFY(!QFile::exists(Entry()));
        QVERIFY(!OpenTrayMenu(false).checked);
        QVERIFY(messages_.shown.empty());
    }

    void item_entryThatCannotBeWritten_isToldAndStaysUnchecked() {
        // A file where the autostart folder should be.
        QDir(root_.path() + "/config/autostart").removeRecursively();
        QFile blocker(root_.path() + "/config/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        messages_.shown.clear();
        OpenTrayMenu(true);
        QCOMPARE(messages_.shown.size(), size_t{1});
        QVERIFY2(QString::fromStdU16String(messages_.shown[0])
                     .startsWith("The autostart entry could not be changed: "),
                 qPrintable(QString::fromStdU16String(messages_.shown[0])));
        QVERIFY(!OpenTrayMenu(false).checked);
        QFile::remove(root_.path() + "/config/autostart");
    }

    void idleLightsItem_offByDefault_switchesTheSettingTheProgramKeeps() {
        const QString item = QStringLiteral("IdleLightsItem");
        const KeyStore settings(kSettingsKeyPath, root_.path().toStdString() + "/config");
        Seen seen = OpenTrayMenu(true, item);
        QVERIFY(seen.found);
        QVERIFY(!seen.checked);
        QVERIFY(IdleLightsEnabled(settings));
        QVERIFY(OpenTrayMenu(false, item).checked);
        // Switched off with brindlectl meanwhile: the menu shows what is kept.
        KeyStore other(kSettingsKeyPath, root_.path().toStdString() + "/config");
        QVERIFY(SetIdleLightsEnabled(other, false));
        QVERIFY(!OpenTrayMenu(false, item).checked);
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(AutostartTrayTest)
#include "AutostartTray_test.moc"
