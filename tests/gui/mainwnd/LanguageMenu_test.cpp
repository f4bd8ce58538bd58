// The Language submenu against the language files of the build and a private settings key: a
// click on an item stores the language and calls back, whatever menu it hangs in.
#include "gui/mainwnd/LanguageMenu.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/lang/Language.h"
#include "core/platform/KeyStore.h"

using namespace brindle;

namespace {

// The BRINDLE_BIN_DIR environment variable, when set, wins over the BRINDLE_BIN_DIR value compiled
// in; the language files are read from this folder.
QString BinDir() {
    const char* dir = std::getenv("BRINDLE_BIN_DIR");
    return QString::fromUtf8(dir ? dir : BRINDLE_BIN_DIR);
}

// Clicks `item` of `menu` the way a user does: the menu open, the mouse on the item.
void ClickItem(QMenu& menu, QAction* item) {
    // A failed QVERIFY here returns only from this helper, so the calling test goes on and fails
    // at its next check. The mouse is moved onto the item before the click so the item is hovered
    // when the press and release land on it.
    menu.popup(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QPoint centre = menu.actionGeometry(item).center();
    QTest::mouseMove(&menu, centre);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, centre);
}

} // namespace

// Each test gets a fresh KeyStore in the same temporary folder with 0x0409 written as the stored
// language, and a Language built on that store.
class LanguageMenuTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<KeyStore> settings_;
    std::unique_ptr<Language> language_;

    // Empty when no dwLanguageId value is stored.
    std::optional<uint32_t> Stored() const { return settings_->ReadDword(u"dwLanguageId"); }

private slots:
    void init() {
        settings_ = std::make_unique<KeyStore>(kSettingsKeyPath, config_.path().toStdString());
        QVERIFY(settings_->WriteDword(u"dwLanguageId", 0x0409));
        // The folder is passed with a trailing slash.
        language_ = std::make_unique<Language>(BinDir().toStdString() + "/", *settings_);
    }

    void listsTheNineByTheirOwnNamesSortedWithTheCurrentOneChecked() {
        // No callback and no parent: the menu is only looked at here.
        LanguageMenu menu(*language_, nullptr);
        // SetCurrent retitles the menu in the chosen language, so index 1 gives "Langue".
        menu.SetCurrent(1);
        QCOMPARE(menu.title(), QStringLiteral("Langue"));
        // Latin names in alphabetical order, then Hangul, then Han.
        const QStringList expected = {"Bahasa Indonesia", "English",    "Español",
                                      "Français",         "Nederlands", "Português (Brasil)",
                                      "Türkçe",           "한국어",     "繁體中文"};
        QCOMPARE(menu.actions().size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QAction* action = menu.actions()[i];
            QCOMPARE(action->text(), expected[i]);
            // Item takes a language index, not a menu position: Item(1) is "Français", which sits
            // fourth in the sorted list.
            QCOMPARE(action->isChecked(), action == menu.Item(1));
            // No command id: a menu's caller that maps data to commands sees nothing chosen.
            QVERIFY(!action->data().isValid());
        }
        QCOMPARE(menu.Item(1)->text(), QStringLiteral("Français"));
        menu.SetCurrent(7);
        QCOMPARE(menu.title(), QStringLiteral("언어"));
        QVERIFY(menu.Item(7)->isChecked());
        QCOMPARE(menu.Item(7)->text(), QStringLiteral("한국어"));
        QVERIFY(!menu.Item(1)->isChecked());
        // There are nine languages, indices 0 to 8, so index 9 has no item.
        QCOMPARE(menu.Item(9), nullptr);
    }

    void clickingAnItem_storesTheLanguageAndCallsBack() {
        QMenu buttonMenu;
        // An ordinary command with data, so the button menu holds more than the submenu.
        buttonMenu.addAction(QStringLiteral("Restore from File..."))->setData(32776);
        std::vector<int> chosen;
        // The button menu is the parent and deletes the submenu with itself.
        auto* languages = new LanguageMenu(
            *language_, [&](int index) { chosen.push_back(index); }, &buttonMenu);
        // The index comes from the stored 0x0409, so the title is "Language", as the next check
        // shows.
        languages->SetCurrent(language_->GetLanguageIndex());
        buttonMenu.addMenu(languages);
        QCOMPARE(buttonMenu.actions().last()->text(), QStringLiteral("Language"));

        // One click stores 0x040C, passes index 1 to the callback, updates the shared Language,
        // moves the check mark off Item(5) and retitles the menu.
        ClickItem(*languages, languages->Item(1));
        QCOMPARE(chosen, std::vector<int>{1});
        QCOMPARE(Stored(), std::optional<uint32_t>(0x040C));
        QCOMPARE(language_->GetLanguageIndex(), 1);
        QVERIFY(languages->Item(1)->isChecked());
        QVERIFY(!languages->Item(5)->isChecked());
        QCOMPARE(languages->title(), QStringLiteral("Langue"));

        // A second choice works the same: index 8 stores 0x0404 and gives the title "語言".
        ClickItem(*languages, languages->Item(8));
        QCOMPARE(chosen, (std::vector<int>{1, 8}));
        QCOMPARE(Stored(), std::optional<uint32_t>(0x0404));
        QCOMPARE(languages->title(), QStringLiteral("語言"));
    }

    void settingsKeyNotWritable_choiceStillTakesEffect() {
        QTemporaryDir blocked;
        // A plain file named Brindle is created in the folder the store is given, so the store
        // cannot write there.
        QFile file(blocked.path() + "/Brindle");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        KeyStore none(kSettingsKeyPath, blocked.path().toStdString());
        Language language(BinDir().toStdString() + "/", none);
        int chosen = -1;
        LanguageMenu menu(language, [&](int index) { chosen = index; });
        menu.SetCurrent(5);
        // trigger() runs the item's action without showing the menu; the callback, check mark and
        // title still follow the choice.
        menu.Item(2)->trigger();
        QCOMPARE(chosen, 2);
        QVERIFY(menu.Item(2)->isChecked());
        QCOMPARE(menu.title(), QStringLiteral("Idioma"));
    }
};

QTEST_MAIN(LanguageMenuTest)
#include "LanguageMenu_test.moc"
