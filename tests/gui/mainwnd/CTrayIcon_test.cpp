/*
 * Tests the tray icon on its own, with a bare dialog as owner and lambdas in place of the tray
 * host check, the menu popup and the menu text callback. Create must succeed before anything else
 * does work. Mouse events go straight into OnTrayNotification under icon id 140, and chosen
 * commands come out through the command signal, which a QSignalSpy watches. The tooltip is read
 * back after Create, after a long text and after Delete.
 */
#include "gui/mainwnd/CTrayIcon.h"

#include <QAction>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

using namespace brindle;

class CTrayIconTest : public QObject {
    Q_OBJECT

    static std::vector<CTrayIcon::MenuItem> Items() {
        // Three menu entries as id and text pairs; the ids come back in the command signal and in
        // the texts the menu callback writes.
        return {{32771, "Open"}, {32773, "About"}, {32774, "Exit"}};
    }

private slots:
    void noTrayHost_createFailsAndEverythingIsQuiet() {
        QDialog owner;
        CTrayIcon tray;
        tray.trayAvailable = [] { return false; };
        // With no tray host Create fails, and after that SetTooltip and any notification do
        // nothing and emit no command.
        QVERIFY(!tray.Create(&owner, "tip", QIcon(), 140, Items()));
        QSignalSpy commands(&tray, &CTrayIcon::command);
        tray.SetTooltip("other");
        tray.OnTrayNotification(140, CTrayIcon::Mouse::LeftButtonDoubleClick);
        QCOMPARE(commands.count(), 0);
        QVERIFY(!tray.Added());
        CTrayIcon orphan;
        orphan.trayAvailable = [] { return true; };
        // Even with a tray host, Create fails when there is no owner widget.
        QVERIFY(!orphan.Create(nullptr, "tip", QIcon(), 140, Items()));
    }

    void mouse_singleClickNothingDoubleClickOpensMenuChooses() {
        QDialog owner;
        CTrayIcon tray;
        tray.trayAvailable = [] { return true; };
        QStringList shownTexts;
        int chosen = 32774;
        // Records the text of every entry the menu would show and returns the chosen id; when
        // chosen is 0, no command is emitted.
        tray.popup = [&](QMenu& menu) {
            for (QAction* a : menu.actions())
                shownTexts << a->text();
            return chosen;
        };
        // Runs before the popup and rewrites each entry's text from its data, so "text 32771" in
        // shownTexts proves both that the callback ran and that each action's data holds its id.
        tray.SetMenuCallback([](QMenu& menu) {
            for (QAction* a : menu.actions())
                a->setText(QString("text %1").arg(a->data().toInt()));
        });
        QVERIFY(tray.Create(&owner, "tip", QIcon(), 140, Items()));
        // A button down only marks the single-click command 1009 as pending; nothing is emitted
        // yet.
        tray.SetSingleClickCommand(1009);
        QSignalSpy commands(&tray, &CTrayIcon::command);

        tray.OnTrayNotification(140, CTrayIcon::Mouse::LeftButtonDown);
        QCOMPARE(commands.count(), 0);
        QVERIFY(tray.SingleClickPending());
        // The double click drops the pending single click and emits the first item's id, 32771,
        // instead.
        tray.OnTrayNotification(140, CTrayIcon::Mouse::LeftButtonDoubleClick);
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands.takeFirst().at(0).toInt(), 32771);
        QVERIFY(!tray.SingleClickPending());

        // A notification for id 141 does not match the icon's id 140, so no menu is built.
        tray.OnTrayNotification(141, CTrayIcon::Mouse::RightButtonUp); // another icon's id
        QVERIFY(shownTexts.isEmpty());
        tray.OnTrayNotification(140, CTrayIcon::Mouse::RightButtonUp);
        QCOMPARE(shownTexts, QStringList({"text 32771", "text 32773", "text 32774"}));
        QCOMPARE(commands.takeFirst().at(0).toInt(), 32774);
        chosen = 0;
        tray.OnTrayNotification(140, CTrayIcon::Mouse::RightButtonUp);
        QCOMPARE(commands.count(), 0);
    }

    void tooltip_longTextCutToTheRecordWithoutSplittingPairs() {
        QDialog owner;
        CTrayIcon tray;
        tray.trayAvailable = [] { return true; };
        QVERIFY(tray.Create(&owner, "tip", QIcon(), 140, Items()));
        QCOMPARE(tray.Tooltip(), QString("tip"));
        // 126 'x' plus an emoji that takes two UTF-16 units and then "tail"; the cut lands inside
        // the pair, so the whole pair goes and the tooltip keeps the 126 'x'.
        QString text = QString(126, 'x') + QString::fromUtf16(u"\U0001F600") + "tail";
        tray.SetTooltip(text);
        QCOMPARE(tray.Tooltip(), QString(126, 'x'));
        // Once the icon is deleted, SetTooltip no longer changes the stored text.
        tray.Delete();
        tray.SetTooltip("after");
        QCOMPARE(tray.Tooltip(), QString(126, 'x'));
    }
};

QTEST_MAIN(CTrayIconTest)
#include "CTrayIcon_test.moc"
