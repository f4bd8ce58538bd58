// What the lighting costs on the wire with the virtual keyboard modelling USB latency (every
// answer 1 ms late): a full per-key colour update (begin, eight writes, end) and one lighting
// change from the panel's request to the keyboard (begin, write, end on the session's worker).
// Each is set against its budget: 1.1 x (round trips x one measured round trip + the 10 ms pause
// before end transfer); the counter `of_budget` must stay at or below 1.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "../tests/support/SimKeyboard.h"
#include "core/device/KeyboardSession.h"

namespace {

using Clock = std::chrono::steady_clock;
using brindle::KeyboardSession;

struct Bench {
    brindle::testing::SimKeyboard keyboard{"brindle-lighting-bench"};
    std::unique_ptr<KeyboardSession> session;
    double roundTripMs = 0;

    Bench() {
        if (!keyboard.Ready())
            return;
        keyboard.Ctl("fault delay 1");
        brindle::SessionSettings settings;
        settings.userFolder = (keyboard.Folder() / "user").string();
        settings.historyFolder = (keyboard.Folder() / "history").string();
        session = std::make_unique<KeyboardSession>(keyboard.Api(), settings, nullptr);
        session->Start(brindle::SessionMode::OneShot);
        // One round trip: a settings read, the smallest exchange, the mean of many.
        brindle::SettingsBlock settingsBlock{};
        const auto t0 = Clock::now();
        for (int i = 0; i < 100; ++i)
            (void)session->ReadSettings(settingsBlock);
        roundTripMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / 100;
    }
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// `of_budget` compares the mean with the budget; `best_of_budget` the fastest run, which shows
// what the code costs when the machine is not busy with other work.
void Report(benchmark::State& state, double totalMs, double bestMs, int roundTrips) {
    const double budget = 1.1 * (roundTrips * Shared().roundTripMs + 10.0);
    const double mean = totalMs / static_cast<double>(state.iterations());
    state.counters["round_trip_ms"] = Shared().roundTripMs;
    state.counters["mean_ms"] = mean;
    state.counters["budget_ms"] = budget;
    state.counters["of_budget"] = mean / budget;
    state.counters["best_of_budget"] = bestMs / budget;
}

void BM_FullKeyColourUpdate(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.session) {
        state.SkipWithError("the virtual keyboard or libHidServ.so is not built");
        return;
    }
    const std::vector<uint8_t> colours(432, 0x40);
    double totalMs = 0, bestMs = 1e9;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(b.session->SendKeyColours(1, 0, colours));
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        totalMs += ms;
        bestMs = std::min(bestMs, ms);
    }
    Report(state, totalMs, bestMs, 10);
}
BENCHMARK(BM_FullKeyColourUpdate)->Iterations(20)->UseRealTime();

void BM_OneLightingChange(benchmark::State& state) {
    Bench& b = Shared();
    if (!b.session) {
        state.SkipWithError("the virtual keyboard or libHidServ.so is not built");
        return;
    }
    const std::array<brindle::LightingWrite, 1> write = {brindle::LightingWrite{1, {3}}};
    double totalMs = 0, bestMs = 1e9;
    for (auto _ : state) {
        // As the panel does it: the change goes to the session's worker, which writes it.
        const auto t0 = Clock::now();
        b.session->Submit([&] { (void)b.session->WriteLightingFields(0, write); });
        b.session->WaitIdle();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        totalMs += ms;
        bestMs = std::min(bestMs, ms);
    }
    Report(state, totalMs, bestMs, 3);
}
BENCHMARK(BM_OneLightingChange)->Iterations(20)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
