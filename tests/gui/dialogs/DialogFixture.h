// What the profile dialog tests stand on: the default skin and the English language file of the
// build, private XDG folders, scripted message boxes and file dialogs, and a keyboard whose jobs
// run on a worker thread of their own, as the session's do.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"
#include "core/lang/Language.h"
#include "core/platform/FileChooser.h"
#include "core/platform/KeyStore.h"
#include "core/platform/UserMessages.h"
#include "core/profiles/OpenCounter.h"
#include "core/profiles/ProfileKeyboard.h"
#include "gui/dialogs/CKeyweave_DlgProfile.h"
#include "gui/dialogs/CKeyweave_DlgUpdate.h"
#include "gui/dialogs/ProfileSwitcher.h"

namespace brindle::testing {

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
    std::deque<std::string> answers;
    std::vector<FileChoice> opened, saved;

private:
    std::string Next() {
        if (answers.empty())
            return {};
        std::string path = answers.front();
        answers.pop_front();
        return path;
    }
};

// A keyboard whose operations run in order on a worker thread and are recorded there. A job
// that ran on the GUI thread is recorded too, so a test can tell.
class WorkerKeyboard : public ProfileKeyboard {
public:
    WorkerKeyboard() : worker_([this] { Loop(); }) {}
    ~WorkerKeyboard() override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    void Submit(std::function<void()> job, Busy busy) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (busy == Busy::Show)
            ++busyJobs;
        jobs_.push_back(std::move(job));
        wake_.notify_all();
    }
    int ActiveProfile() const override { return active.load(); }
    bool ApplyPending() const override { return pending.load(); }

    KeyboardResult SwitchActiveProfile(int profile) override {
        Record("switch " + std::to_string(profile));
        if (!switchWorks)
            return KeyboardResult::NoAnswer;
        active = profile;
        return KeyboardResult::Success;
    }
    bool ApplyEdits() override {
        Record("apply on " + std::to_string(active.load()));
        if (!pending)
            return true;
        if (applyWorks)
            pending = false;
        return applyWorks.load();
    }
    bool DiscardEdits() override {
        Record("discard on " + std::to_string(active.load()));
        pending = false;
        return true;
    }
    KeyboardResult Reload() override {
        Record("reload " + std::to_string(active.load()));
        pending = false;
        return KeyboardResult::Success;
    }
    KeyboardResult EnterBootMode() override {
        Record("boot");
        return bootWorks ? KeyboardResult::Success : KeyboardResult::WriteRefused;
    }
    bool SaveLiveToFile(const std::string& path) override {
        Record("save");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "image";
        return static_cast<bool>(out);
    }

    bool ImportFile(const std::string& path) override {
        Record("import " + path);
        return importWorks.load();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    void ClearCalls() {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
    }
    bool Idle() {
        std::lock_guard<std::mutex> guard(lock_);
        return jobs_.empty() && !running_;
    }
    // Waits until the worker ran everything and the GUI thread got every result.
    void Settle() {
        for (int i = 0; i < 500 && !Idle(); ++i)
            QTest::qWait(5);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::atomic<int> active{0};
    std::atomic<bool> pending{false};
    std::atomic<bool> switchWorks{true};
    std::atomic<bool> applyWorks{true};
    std::atomic<bool> bootWorks{true};
    std::atomic<bool> importWorks{true};
    std::atomic<int> busyJobs{0};

private:
    void Record(std::string call) {
        if (std::this_thread::get_id() != worker_.get_id())
            call += " (not on the worker)";
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    void Loop() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
            guard.unlock();
            job();
            guard.lock();
            running_ = false;
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::string> calls_;
    bool stopping_ = false;
    bool running_ = false;
    std::thread worker_;
};

// The parts the profile manager, the fast switch and the update dialog are built on, for a test
// class to derive from: a private folder, the settings keys, the language, scripted message boxes
// and file dialogs, the open counter of the assignment dialog, and the switch over a keyboard.
class ProfileDialogParts {
protected:
    // Everything but the switch, in a new private folder.
    void MakeParts() {
        root_ = std::make_unique<QTemporaryDir>();
        UsePrivateFolders(root_->path());
        settingsKey_ = std::make_unique<KeyStore>(kSettingsKeyPath);
        profiles_ = std::make_unique<KeyStore>(kProfilesKeyPath);
        language_ = std::make_unique<Language>(BinDir().toStdString() + "/", *settingsKey_);
        messages_ = std::make_unique<ScriptedMessages>();
        files_ = std::make_unique<ScriptedFiles>();
        editor_ = std::make_unique<OpenCounter>();
        userFolder_ = (root_->path() + "/user").toStdString();
        exitCode_ = -1;
        CKeyweave_DlgUpdate::SetUpdaterPath({});
    }
    // The switch over `keyboard`, its menu built; `switched` hears of every switch.
    void MakeSwitcher(ProfileKeyboard& keyboard, std::function<void(int)> switched = {}) {
        profileKeyboard_ = &keyboard;
        ProfileSwitcherSetup setup;
        setup.keyboard = &keyboard;
        setup.messages = messages_.get();
        setup.lookup = [this] { return Lookup(); };
        setup.editorOpen = [this] { return editor_->IsOpen(); };
        setup.userFolder = userFolder_;
        setup.switched = std::move(switched);
        switcher_ = std::make_unique<ProfileSwitcher>(setup);
        switcher_->BuildProfileMenu(true);
    }

    TextLookup Lookup() const { return language_->Lookup(language_->GetLanguageIndex()); }
    std::u16string Text(std::u16string_view key) const { return Lookup()(key); }
    // What every skinned dialog is given.
    void Fill(SkinnedDialogSetup& setup) {
        setup.skinFolder = BinDir() + "/Skins/";
        setup.lookup = [this] { return Lookup(); };
        setup.messages = messages_.get();
        setup.files = files_.get();
        setup.keyboard = profileKeyboard_;
        setup.exitProcess = [this](int code) { exitCode_ = code; };
    }
    std::unique_ptr<CKeyweave_DlgProfile> Manager() {
        ProfileDialogSetup setup;
        Fill(setup);
        setup.profileSettings = profiles_.get();
        setup.switcher = switcher_.get();
        return std::make_unique<CKeyweave_DlgProfile>(setup);
    }

    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<KeyStore> settingsKey_, profiles_;
    std::unique_ptr<Language> language_;
    std::unique_ptr<ScriptedMessages> messages_;
    std::unique_ptr<ScriptedFiles> files_;
    std::unique_ptr<OpenCounter> editor_;
    std::unique_ptr<ProfileSwitcher> switcher_;
    ProfileKeyboard* profileKeyboard_ = nullptr;
    std::string userFolder_;
    int exitCode_ = -1;
};

} // namespace brindle::testing
