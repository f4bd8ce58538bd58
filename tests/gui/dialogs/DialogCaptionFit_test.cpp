// Every caption of the key assignment dialog (all four pages) and of the per-application rules
// dialog fits its control in each of the nine languages, on the build's default skin and shipped
// language files. The main window, its About box, the profile manager and the update dialog have
// their fit tests beside their own tests.
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CaptionFit.h"
#include "ContextKeyAccess.h"
#include "WindowFixture.h"
#include "core/config/ConfigContext.h"
#include "core/lang/Language.h"
#include "core/lang/LanguageNames.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/KeyStore.h"
#include "gui/dialogs/CKeyweave_DlgRules.h"
#include "gui/dialogs/Keyweave_DlgComposite.h"

using namespace brindle;
using namespace brindle::testing;

class DialogCaptionFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    std::unique_ptr<KeyStore> settings_;
    std::unique_ptr<Language> language_;
    std::unique_ptr<KeyStore> rules_;
    ScriptedMessages messages_;
    ConfigContext live_;

    std::unique_ptr<Keyweave_DlgComposite> OpenComposite(int index, int controlId) {
        CompositeServices s;
        s.keys = testing::ContextKeyAccess(live_);
        s.lookup = language_->Lookup(index);
        s.skinFolder = BinDir() + "/Skins/";
        s.messages = &messages_;
        s.screen = [] { return QRect(0, 0, 1920, 1080); };
        s.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
        CompositeTarget t;
        t.entryIndex = 0x01E; // A
        t.controlId = controlId;
        t.buttonRect = QRect(100, 100, 40, 40);
        auto dialog = std::make_unique<Keyweave_DlgComposite>(t, std::move(s));
        if (!dialog->Initialise())
            return nullptr;
        dialog->show();
        return dialog;
    }

    std::unique_ptr<CKeyweave_DlgRules> OpenRules(int index) {
        RulesDialogSetup setup;
        setup.skinFolder = BinDir() + "/Skins/";
        setup.lookup = [this, index] { return language_->Lookup(index); };
        setup.messages = &messages_;
        setup.rules = rules_.get();
        setup.suggestedApp = [] { return std::string("steam_app_570"); };
        // The longest note: no desktop interface shows the focus.
        setup.focusVisible = false;
        setup.backend = FocusBackend::None;
        setup.exitProcess = [](int) { QFAIL("a skin picture of the build is missing"); };
        auto dialog = std::make_unique<CKeyweave_DlgRules>(std::move(setup));
        dialog->OpenModal();
        return dialog;
    }

private slots:
    void initTestCase() {
        QVERIFY(root_.isValid());
        UsePrivateFolders(root_.path());
        settings_ = std::make_unique<KeyStore>(kSettingsKeyPath);
        language_ = std::make_unique<Language>(BinDir().toStdString() + "/", *settings_);
        rules_ = std::make_unique<KeyStore>(kRulesKeyPath);
        std::lock_guard<std::mutex> guard(live_.lock);
        InstallDefaultImage(live_);
    }

    void everyCaptionFitsInEachLanguage_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < kLanguageCount; ++i)
            QTest::newRow(kLanguageNames[static_cast<size_t>(i)].tag.data()) << i;
    }

    void everyCaptionFitsInEachLanguage() {
        QFETCH(int, index);
        QStringList misfits;
        int measured = 0;
        {
            // The dialog of a key holds all four pages; the macro editor alone is the same
            // dialog with three page buttons disabled.
            for (int controlId : {1058, Keyweave_DlgComposite::kMacroOnlyControl}) {
                auto composite = OpenComposite(index, controlId);
                QVERIFY(composite);
                misfits << CaptionMisfits(composite.get(), &measured);
            }
        }
        {
            auto rules = OpenRules(index);
            misfits << CaptionMisfits(rules.get(), &measured);
            // The note wraps: all its lines fit in its height.
            const QLabel* note = rules->Note();
            if (note->heightForWidth(note->width()) > note->height())
                misfits << "rules note: " + note->text();
        }
        misfits.removeDuplicates();
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join('\n')));
        // The page buttons, the macro page's eight buttons, the labels and the rules dialog.
        QVERIFY2(measured >= 2 * 20, qPrintable(QString::number(measured)));
    }
};

QTEST_MAIN(DialogCaptionFitTest)
#include "DialogCaptionFit_test.moc"
