// Every caption of the main window fits its control in each of the nine languages: the window is
// built on the default skin and the shipped language files, started in each language, and every
// text is measured with the font its control draws it in.
//
// With BRINDLE_SCREENSHOT_DIR set, the window is also saved as screenshot-<tag>.png there for
// French, Korean and Traditional Chinese.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "CaptionFit.h"
#include "WindowFixture.h"
#include "core/app/KeyViewTable.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "gui/app/QtUserMessages.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"
#include "gui/dialogs/ProfileSwitcher.h"
#include "gui/lighting/LightingPanel.h"
#include "gui/lighting/LightingPanelControls.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/CTrayIcon.h"
#include "gui/mainwnd/LanguageMenu.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

class CaptionFitTest : public QObject, protected AttachedWindow {
    Q_OBJECT

    std::function<int(QMenu&)> popupMenu_;

    // A new main window started with language `index` stored as the user's choice, shown on the
    // virtual keyboard, with its About box open.
    void OpenWindowIn(int index) {
        window_.reset();
        shared_.colourKeysMode = 0;
        QVERIFY(parts_->settingsKey.WriteDword(u"dwLanguageId",
                                               kLanguageIds[static_cast<size_t>(index)]));
        MainWindowSetup setup = Setup();
        setup.exitProcess = [](int code) { QFAIL(qPrintable(QString("exit %1").arg(code))); };
        setup.openDocument = [](const std::string&) { return 42; };
        setup.popupMenu = [this](QMenu& menu) { return popupMenu_ ? popupMenu_(menu) : 0; };
        setup.trayAvailable = [] { return true; }; // a pretend tray host: its menu is tested
        window_ = CKeyweaveDlg::Create(setup);
        QVERIFY(window_);
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 30000);
        QCOMPARE(window_->LanguageIndex(), index);
        window_->OpenAbout();
        QVERIFY(window_->About());
        window_->About()->adjustSize();
    }
    // Two clicks on the mode switch: it shows its other caption and then its first one again.
    // The misfits of both states; `measured` counts the texts measured.
    QStringList MisfitsWithBothModeCaptions(int* measured) {
        QStringList misfits;
        for (int state = 0; state < 2; ++state) {
            QTest::mouseClick(window_->Button(ids::kModeSwitch), Qt::LeftButton);
            misfits << CaptionMisfits(window_.get(), measured);
        }
        misfits.removeDuplicates();
        return misfits;
    }
    // Opens `menu` and clicks the item of language `index`, as a user does.
    static void ClickItem(LanguageMenu& menu, int index) {
        menu.popup(QPoint(20, 20));
        if (!QTest::qWaitForWindowExposed(&menu))
            return;
        const QPoint centre = menu.actionGeometry(menu.Item(index)).center();
        QTest::mouseMove(&menu, centre);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, centre);
    }
    // The standard buttons of the program's Yes/No question, read while it is open; answers No.
    QStringList AskAndReadButtons() {
        QStringList texts;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
                texts << box->button(b)->text().remove(QLatin1Char('&'));
            box->button(QMessageBox::No)->click();
        });
        poll.start();
        QtUserMessages messages(window_.get());
        const bool yes = messages.AskYesNo(u"?");
        poll.stop();
        if (yes)
            texts << QStringLiteral("answered yes");
        return texts;
    }
    QString Text(std::u16string_view key, int index) const {
        return QString::fromStdU16String(parts_->language->LookUpText(key, index));
    }

private slots:
    void initTestCase() {
        QVERIFY(PrepareWindowParts(ProgramFolder::Shipped));
        QVERIFY(QFile::exists(program_ + "/Skins/Main.ini"));
    }

    void everyCaptionFitsInEachLanguage_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(kLanguageNames[static_cast<size_t>(i)].tag.data()) << i;
    }

    void everyCaptionFitsInEachLanguage() {
        QFETCH(int, index);
        OpenWindowIn(index);
        int measured = 0;
        const QStringList misfits = MisfitsWithBothModeCaptions(&measured);
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
        // The eight window captions, the mode switch, the panel and the About box at least.
        QVERIFY2(measured >= 2 * 14, qPrintable(QString::number(measured)));
        QCOMPARE(window_->Button(ids::kApply)->text(), Text(u"IDS_MAIN_Apply", index));
    }

    void check_findsACaptionWiderThanItsControl() {
        OpenWindowIn(*FindLanguage("fr"));
        window_->Button(ids::kApply)->setText(QStringLiteral("Appliquer toutes les modifications"));
        const QStringList misfits = CaptionMisfits(window_.get());
        QCOMPARE(misfits.size(), 1);
        QVERIFY2(misfits[0].startsWith("CKeyweaveDlg/1006 \"Appliquer toutes"),
                 qPrintable(misfits[0]));
    }

    // Choosing French in the button menu's Language submenu stores it and re-captions the window
    // and its About box at once, the mode switch as well.
    void languageMenu_choosingFrenchRecaptionsTheWindowAndTrayMenuAndStoresIt() {
        OpenWindowIn(*FindLanguage("en"));
        QVERIFY(window_->Tray().Added());
        LanguageMenu* languages = nullptr;
        QString title;
        bool englishChecked = false;
        popupMenu_ = [&](QMenu& menu) {
            languages = menu.findChild<LanguageMenu*>();
            if (languages) {
                title = languages->title();
                englishChecked = languages->Item(5)->isChecked();
                ClickItem(*languages, *FindLanguage("fr"));
            }
            return 0;
        };
        QTest::mouseClick(window_->Button(ids::kButtonMenu), Qt::LeftButton);
        popupMenu_ = nullptr;
        QVERIFY2(languages, "the button menu has no Language submenu");
        QCOMPARE(title, QStringLiteral("Language"));
        QVERIFY(englishChecked);

        QCOMPARE(parts_->settingsKey.ReadDword(u"dwLanguageId"), std::optional<uint32_t>(0x040C));
        QCOMPARE(window_->LanguageIndex(), 1);
        QCOMPARE(window_->Button(1135)->text(), QStringLiteral("Profil 1"));
        QCOMPARE(window_->Button(ids::kDefaultProfile)->text(), QStringLiteral("Par défaut"));
        QCOMPARE(window_->Button(ids::kApply)->text(), QStringLiteral("Appliquer"));
        QCOMPARE(window_->Button(ids::kModeSwitch)->text(), Text(u"IDS_MAIN_SWITCH_COLOR_KEYS", 1));
        auto* lighting = window_->findChild<QLabel*>(QStringLiteral("1171"));
        QVERIFY(lighting);
        QCOMPARE(lighting->text(), QStringLiteral("Éclairage"));
        QCOMPARE(window_->About()->CopyrightText()->text(),
                 QStringLiteral("Copyright (C) 2026 les développeurs de Brindle"));
        QCOMPARE(window_->Tray().Tooltip(),
                 QStringLiteral("Réglages du clavier Brindle\nProfil actuel : Profil 1"));

        // The tray menu opened next is French, its Language submenu too; Korean chosen there
        // re-captions the window.
        QStringList trayTexts;
        LanguageMenu* trayLanguages = nullptr;
        QString trayTitle;
        window_->Tray().popup = [&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (!action->menu())
                    trayTexts << action->text();
            trayLanguages = menu.findChild<LanguageMenu*>();
            if (trayLanguages) {
                trayTitle = trayLanguages->title();
                ClickItem(*trayLanguages, *FindLanguage("ko"));
            }
            return 0;
        };
        window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::RightButtonUp);
        QCOMPARE(trayTexts, (QStringList{"Ouvrir Brindle", "À propos", "Démarrer avec le bureau",
                                         "Éteindre l'éclairage au verrouillage", "Quitter"}));
        QVERIFY2(trayLanguages, "the tray menu has no Language submenu");
        QCOMPARE(trayTitle, QStringLiteral("Langue"));
        QCOMPARE(parts_->settingsKey.ReadDword(u"dwLanguageId"), std::optional<uint32_t>(0x0412));
        QCOMPARE(window_->Button(ids::kApply)->text(), QStringLiteral("적용"));
    }

    // One switch re-labels what is on screen and what opens next, with no further click: the
    // effect list, the key tooltips, the fast-switch menu and its caption, the tray menu, and
    // Qt's own standard buttons of a message box.
    void languageSwitch_relabelsListsTooltipsMenusAndStandardButtonsAtOnce() {
        OpenWindowIn(*FindLanguage("en"));
        QComboBox* modes = window_->Lighting().Controls().Combo(lighting_ids::kModeList);
        QTRY_VERIFY_WITH_TIMEOUT(modes->count() > 0, 10000);
        const int french = *FindLanguage("fr");
        // Caps Lock: its name differs in every language.
        CPngButton* caps = nullptr;
        uint16_t capsCode = 0;
        for (size_t p = 0; p < kViewKeyCount; ++p) {
            const ViewKey key = KeyViewButton(p);
            if (KeyViewName(key.keyCode, parts_->language->Lookup(5)) == u"Caps Lock") {
                caps = window_->Button(key.controlId);
                capsCode = key.keyCode;
            }
        }
        QVERIFY(caps);
        QTRY_COMPARE(caps->TooltipText(), QStringLiteral("Caps Lock"));
        QCOMPARE(AskAndReadButtons(), (QStringList{"Yes", "No"}));

        // Through the language submenu of the button menu, as a user does.
        popupMenu_ = [&](QMenu& menu) {
            if (auto* languages = menu.findChild<LanguageMenu*>())
                ClickItem(*languages, french);
            return 0;
        };
        QTest::mouseClick(window_->Button(ids::kButtonMenu), Qt::LeftButton);
        popupMenu_ = nullptr;
        QCOMPARE(window_->LanguageIndex(), french);

        for (int i = 0; i < modes->count(); ++i)
            QCOMPARE(modes->itemText(i),
                     QString::fromStdU16String(parts_->language->LookUpModeName(
                         window_->Lighting().Model().modeSlots.CodeAt(i), french)));
        QCOMPARE(caps->TooltipText(), QString::fromStdU16String(
                                          KeyViewName(capsCode, parts_->language->Lookup(french))));
        QVERIFY(caps->TooltipText() != QStringLiteral("Caps Lock"));

        QMenu* fastSwitch = window_->Switcher().Menu();
        QStringList fastTexts;
        for (QAction* action : fastSwitch->actions())
            fastTexts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(fastTexts, (QStringList{Text(u"IDS_DEFAULT_PROFILE_NAME", french), "-", "Profil 1",
                                         "Profil 2", "Profil 3"}));
        QCOMPARE(window_->Button(ids::kProfileManager)->text(),
                 Text(u"IDS_PROFILE_CURRENT_PREFIX", french) + "Profil 1");

        QStringList trayTexts;
        window_->Tray().popup = [&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (!action->menu())
                    trayTexts << action->text();
            return 0;
        };
        window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::RightButtonUp);
        QCOMPARE(trayTexts, (QStringList{"Ouvrir Brindle", "À propos",
                                         Text(u"IDS_POP_UP_MENU_AUTOSTART", french),
                                         Text(u"IDS_POP_UP_MENU_IDLE_LIGHTS", french), "Quitter"}));

        QCOMPARE(AskAndReadButtons(), (QStringList{"Oui", "Non"}));
    }

    // The tray menu stays reachable while a key is being assigned: a language chosen there
    // re-captions the open dialog too.
    void languageSwitch_whileTheKeyDialogIsOpen_recaptionsIt() {
        OpenWindowIn(*FindLanguage("en"));
        const int french = *FindLanguage("fr");
        QString before, after;
        QTimer::singleShot(50, this, [&] {
            auto* d = qobject_cast<Keyweave_DlgComposite*>(QApplication::activeModalWidget());
            if (!d)
                return;
            before = d->Button(Keyweave_DlgComposite::kClear)->text();
            window_->Tray().popup = [&](QMenu& menu) {
                if (auto* languages = menu.findChild<LanguageMenu*>())
                    ClickItem(*languages, french);
                return 0;
            };
            window_->Tray().OnTrayNotification(ids::kTrayIconId, CTrayIcon::Mouse::RightButtonUp);
            after = d->Button(Keyweave_DlgComposite::kClear)->text();
            d->reject();
        });
        const int capsLock = 1069;
        QTest::mouseClick(window_->Button(capsLock), Qt::LeftButton);
        QCOMPARE(before, Text(u"IDS_KEYBOARD_MARCO_RESET", 5));
        QCOMPARE(after, Text(u"IDS_KEYBOARD_MARCO_RESET", french));
        QVERIFY(before != after);
    }

    void screenshots() {
        const QByteArray folder = qgetenv("BRINDLE_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("BRINDLE_SCREENSHOT_DIR not set");
        for (const char* tag : {"fr", "ko", "zh-TW"}) {
            OpenWindowIn(*FindLanguage(tag));
            window_->About()->close();
            QTRY_VERIFY(!window_->About());
            QTest::qWait(100);
            const QString file =
                QString::fromLocal8Bit(folder) + "/screenshot-" + QString::fromLatin1(tag) + ".png";
            QVERIFY(window_->grab().save(file));
        }
    }

    void cleanupTestCase() {
        window_.reset();
        keyboard_.reset();
    }
};

QTEST_MAIN(CaptionFitTest)
#include "CaptionFit_test.moc"
