/*
 * Runs one cancellable coroutine at a time that checks a store's connection and repeats the check
 * with growing pauses while the status stays failed. Starting first stops the previous loop, and
 * each loop remembers the generation it was started under, so that one finishing late leaves its
 * successor's handle alone. The owner has to set the active flag before starting, since the loop
 * reads it ahead of each pause and again after it.
 */
#include "ui/dashboard/HomepageConnectionRetryController.h"

#include "core/async/Sleep.h"
#include "presets/PresetStore.h"

#include <QPointer>
#include <algorithm>
#include <array>
#include <chrono>

namespace quill {

namespace {

constexpr std::array<std::chrono::seconds, 3> kRetryDelays{
    std::chrono::seconds(60), std::chrono::seconds(120), std::chrono::seconds(300)};

} // namespace

HomepageConnectionRetryController::HomepageConnectionRetryController(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

HomepageConnectionRetryController::~HomepageConnectionRetryController() {
    if (m_retryTask) {
        m_retryTask->cancel();
    }
}

Nanoseconds HomepageConnectionRetryController::retryDelay(int failures) {
    // Failures 0, 1 and 2 give 60, 120 and 300 s; 3 or more clamp to index 2, and a negative count
    // to 0.
    const auto index =
        static_cast<std::size_t>(std::clamp(failures, 0, static_cast<int>(kRetryDelays.size()) - 1));
    return kRetryDelays.at(index);
}

void HomepageConnectionRetryController::stopLoop() {
    m_generation += 1;
    if (m_retryTask) {
        m_retryTask->cancel();
        m_retryTask.reset();
    }
}

void HomepageConnectionRetryController::startLoop(bool checkImmediately, PresetStore& store) {
    stopLoop();
    const auto active = store.activePreset();
    if (!active || !active->builtIn) {
        return;
    }
    m_generation += 1;
    const int token = m_generation;
    Clock* clock = &m_clock;
    m_retryTask = TaskHandle<>::spawn([self = QPointer<HomepageConnectionRetryController>(this),
                                       weakStore = QPointer<PresetStore>(&store), clock, checkImmediately,
                                       token](std::stop_token stop) -> QCoro::Task<void> {
        // Controller and store can both go while the loop is suspended, so the weak pointers are
        // tested again after the pause.
        if (stop.stop_requested() || !self || !weakStore) {
            co_return;
        }
        if (checkImmediately) {
            co_await weakStore->checkConnection(true, stop);
        }
        int failures = 0;
        while (!stop.stop_requested() && self && self->m_isActive && weakStore &&
               weakStore->connectionStatus() == PresetConnectionStatus::fail) {
            auto sleep = sleepFor(*clock, retryDelay(failures), stop);
            const bool slept = co_await std::move(sleep);
            if (!slept || stop.stop_requested() || !self || !self->m_isActive || !weakStore) {
                co_return;
            }
            co_await weakStore->checkConnection(true, stop);
            // The first check does not count here, so a failure there still leads to the 60 s
            // pause.
            if (weakStore && weakStore->connectionStatus() == PresetConnectionStatus::fail) {
                failures += 1;
            }
        }
        // After a stop or restart the generation has moved on, and the handle stored now is not
        // this loop's to clear.
        if (self && self->m_generation == token) {
            self->m_retryTask.reset();
        }
    });
}

} // namespace quill
