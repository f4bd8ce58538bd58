#include "gui/app/CKeyweaveApp.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/app/DemoKeyboard.h"
#include "core/app/InstanceStartup.h"
#include "core/app/MainShared.h"
#include "core/app/ProgramCommandLine.h"
#include "core/app/ProgramPaths.h"
#include "core/app/SetupDoctor.h"
#include "core/app/StaleTempFiles.h"
#include "core/keys/KeyStoreMacroSettings.h"
#include "core/keys/MacroRecordDelay.h"
#include "core/lang/Language.h"
#include "core/lang/LanguageTables.h"
#include "core/platform/KeyStore.h"
#include "core/platform/UserFolders.h"
#include "gui/app/BrindleStyle.h"
#include "gui/app/QtUserMessages.h"
#include "gui/app/QuitSignals.h"
#include "gui/mainwnd/CKeyweaveDlg.h"

namespace brindle {

namespace {

// Older versions kept the record-delay choice under its name in the language of the day: the
// current language's name is the likeliest, then any other of the nine.
void AdoptOldRecordDelay(KeyStore& appProfiles, Language& language) {
    const int current = language.GetLanguageIndex();
    std::vector<std::u16string> oldNames{TranslatedRecordDelayName(language.Lookup(current))};
    for (int i = 0; i < kLanguageCount; ++i)
        if (i != current)
            oldNames.push_back(TranslatedRecordDelayName(language.Lookup(i)));
    KeyStoreMacroSettings settings(appProfiles);
    static_cast<void>(AdoptTranslatedRecordDelay(settings, oldNames));
}

} // namespace

CKeyweaveApp::Options CKeyweaveApp::ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--demo")
            options.demo = true;
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else
            options.instanceArguments.push_back(std::move(argument));
    }
    return options;
}

namespace {

// Ends the demo keyboard this program started, whichever way the program ends.
class DemoKeyboardOwner {
public:
    DemoKeyboardOwner() = default;
    ~DemoKeyboardOwner() {
        if (!socketPath_.empty())
            (void)StopDemoKeyboard(socketPath_);
    }
    DemoKeyboardOwner(const DemoKeyboardOwner&) = delete;
    DemoKeyboardOwner& operator=(const DemoKeyboardOwner&) = delete;
    void Own(std::string socketPath) { socketPath_ = std::move(socketPath); }

private:
    std::string socketPath_;
};

} // namespace

int CKeyweaveApp::Run(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    if (options.help) {
        std::fputs(ProgramHelpText().c_str(), stdout);
        return 0;
    }
    const ProgramPaths paths = ProgramPaths::ForRunningProgram();
    MainShared& shared = ProcessMainShared();
    // The per-user settings key lives as long as the process; the language reads it.
    static KeyStore settingsKey("HKEY_CURRENT_USER\\Software\\QX5570");
    KeyStore appProfiles("HKEY_CURRENT_USER\\Software\\Keyweave_Orvane\\Brindle\\PROFILES");

    // Decided before any window or display connection exists: a second copy only knocks.
    std::string runtimeProblem;
    const std::string runtime = RuntimeDir(&runtimeProblem);
    if (runtime.empty()) {
        // Without a private folder another user could stand in for the running instance.
        std::fprintf(stderr, "brindle: %s\n", runtimeProblem.c_str());
        return 1;
    }
    SystemInstanceServices instance(runtime, paths.programFileName, paths.companionProgram);
    if (RunInstanceLogic(options.instanceArguments, instance, shared) ==
        InstanceOutcome::EndProcess)
        return 0;
    // Saves of an earlier run that was killed leave their temporary files behind.
    RemoveStaleTempFilesAtStart();

    DemoKeyboardOwner demoKeyboard;
    if (options.demo) {
        std::string problem;
        bool started = false;
        const DemoKeyboardPlaces places = DefaultDemoKeyboardPlaces();
        const std::string device = StartDemoKeyboard(paths.programFolder, places, &problem,
                                                     std::chrono::milliseconds(3000), &started);
        if (device.empty()) {
            std::fprintf(stderr, "brindle: %s\n", problem.c_str());
            return 1;
        }
        // One that was running already serves others too and is left running.
        if (started)
            demoKeyboard.Own(places.socketPath);
        setenv("BRINDLE_DEVICE", device.c_str(), 1);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    QApplication::setOrganizationName(QStringLiteral("Keyweave_Orvane"));
    // Lets Wayland desktops match the window to brindle.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("brindle"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Message boxes, menus, file dialogs and the About box in the skin's colours.
    ApplyBrindleStyle(application);

    Language language(paths.programFolder, settingsKey);
    AdoptOldRecordDelay(appProfiles, language);
    QtUserMessages messages;
    MainWindowSetup setup;
    setup.paths = paths;
    setup.language = &language;
    setup.appProfiles = &appProfiles;
    setup.messages = &messages;
    setup.shared = &shared;
    setup.instanceMutex = &instance.Mutex();
    setup.runtimeFolder = runtime;
    // Only the real keyboard's nodes can stand in the way; a virtual keyboard has none.
    const char* device = std::getenv("BRINDLE_DEVICE");
    if (device == nullptr || std::string(device).rfind("sim", 0) != 0)
        setup.keyboardProblem = [folder = paths.programFolder] {
            return FirstKeyboardProblem(DoctorEnvironment::ForThisUser(folder));
        };
    // SIGTERM and SIGINT end the program as /Kill does: after a write in progress, cleanly. They
    // are caught from here on and reach the window from the event loop, once it exists.
    std::unique_ptr<CKeyweaveDlg> window;
    QuitSignals quitSignals([&window](int) {
        if (window)
            window->OnInstanceRequest(InstanceRequest::Kill);
    });
    window = CKeyweaveDlg::Create(setup);
    if (!window)
        return 0;
    QObject::connect(window.get(), &CKeyweaveDlg::ended, &application,
                     [] { QApplication::exit(0); });
    application.exec();
    return 0;
}

} // namespace brindle
