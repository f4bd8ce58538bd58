#include "core/app/InstanceStartup.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <utility>

#include "core/app/DetachedProgram.h"
#include "core/app/InstanceListener.h"
#include "core/app/ProcessSearch.h"

namespace brindle {

namespace {

bool ArgumentIs(const std::string& argument, std::string_view option) {
    return argument.size() == option.size() &&
           std::equal(argument.begin(), argument.end(), option.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

enum class Delivery {
    NoCandidate, // no process of the program's name runs
    Answered,    // one of them took the message
    Unanswered,  // there are some, but none listens: namesakes, or a copy still starting
};

// Another program, or a copy of ours from a session with another runtime folder, may carry the
// same name and a lower process id; only the mailbox shows which candidate is the instance.
Delivery DeliverToRunningInstance(InstanceServices& services, const InstanceMessage& message) {
    const std::vector<pid_t> candidates = services.FindRunningInstances();
    for (pid_t pid : candidates)
        if (services.Deliver(pid, message))
            return Delivery::Answered;
    return candidates.empty() ? Delivery::NoCandidate : Delivery::Unanswered;
}

} // namespace

InstanceOutcome RunInstanceLogic(const std::vector<std::string>& arguments,
                                 InstanceServices& services, MainShared& shared) {
    for (const std::string& argument : arguments) {
        if (ArgumentIs(argument, "/Kill")) {
            // Nobody answering means no instance to stop: start as a plain start would. The lock
            // below still keeps this copy from running beside one that is starting.
            if (DeliverToRunningInstance(services, {kMessageKill, kCodeKill, 0}) ==
                Delivery::Answered)
                return InstanceOutcome::EndProcess;
        } else if (ArgumentIs(argument, "/Start")) {
            shared.autoShowDone = 1;
        }
    }
    if (services.OpenMutex() == InstanceMutex::OpenResult::Existed) {
        // Whether or not the holder answered (it may not have marked its window yet), a copy of
        // that name runs and holds the lock: this one ends rather than run beside it.
        if (DeliverToRunningInstance(services, {kMessageOpen, kCodeOpen, 0}) !=
            Delivery::NoCandidate)
            return InstanceOutcome::EndProcess;
        // The lock is held but no copy of ours runs (renamed program, other folder): run anyway.
    }
    services.StartCompanion();
    return InstanceOutcome::RunAsInstance;
}

SystemInstanceServices::SystemInstanceServices(std::string runtimeFolder,
                                               std::string programFileName,
                                               std::string companionPath)
    : runtimeFolder_(std::move(runtimeFolder)), programFileName_(std::move(programFileName)),
      companionPath_(std::move(companionPath)), mutex_(runtimeFolder_) {}

std::vector<pid_t> SystemInstanceServices::FindRunningInstances() {
    ProcessSearchOptions options;
    options.procRoot = procRoot;
    return FindProcessesByFileName(programFileName_, options);
}

bool SystemInstanceServices::Deliver(pid_t pid, const InstanceMessage& message) {
    return DeliverInstanceMessage(runtimeFolder_, pid, message, deliveryTimeoutMs).has_value();
}

InstanceMutex::OpenResult SystemInstanceServices::OpenMutex() {
    return mutex_.OpenOrCreate();
}

void SystemInstanceServices::StartCompanion() {
    struct stat st {};
    if (companionPath_.empty() || stat(companionPath_.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    StartProgramDetached(companionPath_);
}

} // namespace brindle
