// Every caption of the main window fits its control in each of the nine languages: the window is
// built on the default skin and the shipped language files, sent the language message for each
// language, and every text is measured with the font its control draws it in.
//
// With BRINDLE_SCREENSHOT_DIR set, the window is also saved as screenshot-<tag>.png there for
// French, Korean and Traditional Chinese.
#include <QDir>
#include <QTest>
#include <memory>

#include "../CaptionFit.h"
#include "WindowFixture.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "gui/mainwnd/CAboutDlg.h"
#include "gui/mainwnd/CKeyweaveDlg.h"
#include "gui/mainwnd/LanguageMenu.h"
#include "gui/skin/CPngButton.h"

using namespace brindle;
using namespace brindle::testing;

namespace {

// The program folder of the build, as installed: the drawn default skin and every language file.
void MakeShippedProgramFolder(const QString& folder) {
    QDir().mkpath(folder);
    QFile::link(BinDir() + "/libHidServ.so", folder + "/libHidServ.so");
    QFile::link(BinDir() + "/Skins", folder + "/Skins");
    QFile::link(BinDir() + "/Help", folder + "/Help");
    for (const QString& name : QDir(BinDir()).entryList({"Lang*.ini"}, QDir::Files))
        QFile::copy(BinDir() + "/" + name, folder + "/" + name);
}

} // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    std::unique_ptr<KeyboardProcess> keyboard_;
    std::unique_ptr<WindowParts> parts_;
    ScriptedMessages messages_;
    MainShared shared_;
    std::unique_ptr<CKeyweaveDlg> window_;

    // The window in language `index`, with the About box open.
    void ShowIn(int index) {
        window_->HandleMessage(wm::kLanguage, wcode::kLang, index);
        if (!window_->About())
            window_->OpenAbout();
        QVERIFY(window_->About());
        window_->About()->adjustSize();
    }
    // Two clicks on the mode switch: it shows its other caption and then its first one again,
    // both looked up anew. The measured captions of both states; `measured` counts the texts.
    QStringList MisfitsWithBothModeCaptions(int* measured) {
        QStringList misfits;
        for (int state = 0; state < 2; ++state) {
            QTest::mouseClick(window_->Button(ids::kModeSwitch), Qt::LeftButton);
            misfits << CaptionMisfits(window_.get(), measured);
        }
        misfits.removeDuplicates();
        return misfits;
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        UsePrivateFolders(root_.path());
        const QString program = root_.path() + "/program";
        MakeShippedProgramFolder(program);
        QVERIFY(QFile::exists(program + "/Skins/Main.ini"));
        keyboard_ = std::make_unique<KeyboardProcess>(root_.path() + "/run/kbd.sock",
                                                      root_.path() + "/kbd.state");
        QVERIFY(keyboard_->Start());
        setenv("BRINDLE_DEVICE", keyboard_->Device().toUtf8().constData(), 1);

        parts_ = std::make_unique<WindowParts>();
        MainWindowSetup setup = parts_->Setup(root_.path(), program, messages_, shared_);
        setup.exitProcess = [](int code) { QFAIL(qPrintable(QString("exit %1").arg(code))); };
        setup.openDocument = [](const std::string&) { return 42; };
        setup.popupMenu = [](QMenu&) { return 0; };
        window_ = std::make_unique<CKeyweaveDlg>(setup);
        QVERIFY(window_->Initialise());
        QTRY_VERIFY_WITH_TIMEOUT(window_->isVisible(), 10000);
    }

    void everyCaptionFitsInEachLanguage_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(kLanguageNames[static_cast<size_t>(i)].tag.data()) << i;
    }

    void everyCaptionFitsInEachLanguage() {
        QFETCH(int, index);
        ShowIn(index);
        int measured = 0;
        const QStringList misfits = MisfitsWithBothModeCaptions(&measured);
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
        // The eight window captions, the mode switch, the panel and the About box at least.
        QVERIFY2(measured >= 2 * 14, qPrintable(QString::number(measured)));
        QCOMPARE(window_->Button(ids::kApply)->text(),
                 QString::fromStdU16String(parts_->language->LookUpText(u"IDS_MAIN_Apply", index)));
    }

    void check_findsACaptionWiderThanItsControl() {
        ShowIn(*FindLanguage("fr"));
        CPngButton* apply = window_->Button(ids::kApply);
        apply->setText(QStringLiteral("Appliquer toutes les modifications"));
        const QStringList misfits = CaptionMisfits(window_.get());
        ShowIn(*FindLanguage("fr"));
        QCOMPARE(misfits.size(), 1);
        QVERIFY2(misfits[0].startsWith("CKeyweaveDlg/1006 \"Appliquer toutes"),
                 qPrintable(misfits[0]));
    }

    // The language message re-captions every control at once, the mode switch as well.
    void languageMessage_recaptionsTheModeSwitch() {
        ShowIn(*FindLanguage("en"));
        QTest::mouseClick(window_->Button(ids::kModeSwitch), Qt::LeftButton);
        QTest::mouseClick(window_->Button(ids::kModeSwitch), Qt::LeftButton);
        const int korean = *FindLanguage("ko");
        window_->HandleMessage(wm::kLanguage, wcode::kLang, korean);
        QEXPECT_FAIL("", "the main window's language message leaves the mode switch as it was",
                     Continue);
        QCOMPARE(window_->Button(ids::kModeSwitch)->text(),
                 QString::fromStdU16String(
                     parts_->language->LookUpText(u"IDS_MAIN_SWITCH_COLOR_KEYS", korean)));
    }

    // The Language submenu wired the way the window's menus use it: the choice is stored and the
    // language message re-captions the window and its About box at once.
    void languageMenu_choosingFrenchRecaptionsTheWindowAndStoresIt() {
        ShowIn(*FindLanguage("en"));
        LanguageMenu languages(*parts_->language, [this](int index) {
            window_->SendMessage(wm::kLanguage, wcode::kLang, index);
        });
        languages.SetCurrent(window_->LanguageIndex());
        QCOMPARE(languages.title(), QStringLiteral("Language"));
        languages.popup(QPoint(20, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&languages));
        const QPoint french = languages.actionGeometry(languages.Item(1)).center();
        QTest::mouseMove(&languages, french);
        QTest::mouseClick(&languages, Qt::LeftButton, {}, french);

        QCOMPARE(parts_->settingsKey.ReadDword(u"dwLanguageId"), std::optional<uint32_t>(0x040C));
        QCOMPARE(window_->LanguageIndex(), 1);
        QCOMPARE(window_->Button(1135)->text(), QStringLiteral("Profil 1"));
        QCOMPARE(window_->Button(ids::kDefaultProfile)->text(), QStringLiteral("Par défaut"));
        QCOMPARE(window_->Button(ids::kApply)->text(), QStringLiteral("Appliquer"));
        auto* lighting = window_->findChild<QLabel*>(QStringLiteral("1171"));
        QVERIFY(lighting);
        QCOMPARE(lighting->text(), QStringLiteral("Éclairage"));
        QCOMPARE(window_->About()->CopyrightText()->text(),
                 QStringLiteral("Copyright (C) 2026 les développeurs de Brindle"));
        QCOMPARE(languages.title(), QStringLiteral("Langue"));
        QVERIFY(languages.Item(1)->isChecked());
    }

    void screenshots() {
        const QByteArray folder = qgetenv("BRINDLE_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("BRINDLE_SCREENSHOT_DIR not set");
        if (window_->About())
            window_->About()->close();
        QTRY_VERIFY(!window_->About());
        for (const char* tag : {"fr", "ko", "zh-TW"}) {
            ShowIn(*FindLanguage(tag));
            MisfitsWithBothModeCaptions(nullptr);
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
