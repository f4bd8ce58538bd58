#include "ctl/CtlLightingSession.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/app/DemoKeyboard.h"
#include "ctl/CtlDevice.h"

namespace brindle::ctl {

namespace {

void Trace(const char* direction, const uint8_t* report) {
    std::string line(1, direction[0] == 's' ? '>' : '<');
    char hex[4];
    for (size_t i = 0; i < kReportSize; ++i) {
        std::snprintf(hex, sizeof(hex), " %02x", report[i]);
        line += hex;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

std::unique_ptr<KeyboardSession> OpenLightingSession(const CtlContext& context) {
    const CtlOptions& options = context.options;
    const std::string folder = ProgramFolder();
    if (options.demo) {
        std::string problem;
        const std::string device = StartDemoKeyboard(folder, DefaultDemoKeyboardPlaces(), &problem,
                                                     std::chrono::milliseconds(5000));
        if (device.empty()) {
            std::fprintf(stderr, "brindlectl: %s\n", problem.c_str());
            return nullptr;
        }
        setenv("BRINDLE_DEVICE", device.c_str(), 1);
    } else if (!options.device.empty()) {
        setenv("BRINDLE_DEVICE", options.device.c_str(), 1);
    }
    SessionSettings settings;
    settings.programFolder = folder;
    // Tests that make the virtual keyboard drop answers shorten the wait.
    if (const char* value = std::getenv("BRINDLE_ANSWER_TIMEOUT_MS")) {
        char* end = nullptr;
        const long ms = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && ms > 0 && ms <= 60000)
            settings.exchange.answerTimeout = std::chrono::milliseconds(ms);
    }
    if (options.trace)
        settings.trace = &Trace;
    std::string why;
    std::unique_ptr<KeyboardSession> session = KeyboardSession::Open(settings, nullptr, &why);
    if (session == nullptr) {
        std::fprintf(stderr, "brindlectl: %s\n", why.c_str());
        return nullptr;
    }
    session->Start(SessionMode::OneShot);
    if (!session->Present()) {
        const std::string reason = session->AbsentReason();
        std::fprintf(stderr, "brindlectl: keyboard not present%s%s%s\n", reason.empty() ? "" : " (",
                     reason.c_str(), reason.empty() ? "" : ")");
        return nullptr;
    }
    return session;
}

bool SplitProfileOption(const CtlContext& context, const CtlArgs& args,
                        std::vector<std::string>& words, std::optional<int>& profile,
                        int& exitCode) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        if (args[i] == "--profile") {
            if (i + 1 >= args.size()) {
                exitCode = UsageError(context, "--profile needs 0, 1 or 2");
                return false;
            }
            value = args[++i];
        } else if (args[i].rfind("--profile=", 0) == 0) {
            value = args[i].substr(10);
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
            exitCode = UsageError(context, "unknown option '" + args[i] + "'");
            return false;
        } else {
            words.push_back(args[i]);
            continue;
        }
        if (value.size() != 1 || value[0] < '0' || value[0] > '2') {
            exitCode = UsageError(context, "profile must be 0, 1 or 2, not '" + value + "'");
            return false;
        }
        profile = value[0] - '0';
    }
    return true;
}

int ChosenProfile(KeyboardSession& session, std::optional<int> given) {
    if (given)
        return *given;
    int active = -1;
    const KeyboardResult r = session.ReadActiveProfile(active);
    if (!Succeeded(r) || active < 0 || active >= kProfileCount) {
        ReportLightingFailure("reading the active profile", r);
        return -1;
    }
    return active;
}

std::optional<Rgb> ParseRgb(const std::string& text) {
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (ec != std::errc() || end != hex.data() + hex.size())
        return std::nullopt;
    return Rgb{uint8_t(value >> 16), uint8_t(value >> 8 & 0xFF), uint8_t(value & 0xFF)};
}

std::string RgbText(Rgb colour) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

int ReportLightingFailure(const std::string& what, KeyboardResult result) {
    std::fprintf(stderr, "brindlectl: %s failed: result %d (%s)\n", what.c_str(), ToInt(result),
                 ResultMeaning(result));
    return kExitFailed;
}

} // namespace brindle::ctl
