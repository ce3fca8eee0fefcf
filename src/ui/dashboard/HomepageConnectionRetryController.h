#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"

#include <QObject>
#include <optional>

namespace quill {

class PresetStore;

/// Keeps the official connection state fresh while the home page is in use: one check when the page
/// becomes active, then, while the connection stays failed, further checks after 60 s, 120 s and then
/// every 300 s. The status card owns it and decides when it runs. Main thread only.
class HomepageConnectionRetryController final : public QObject {
    Q_OBJECT
public:
    /// The clock must outlive the controller and its loop.
    explicit HomepageConnectionRetryController(Clock& clock, QObject* parent = nullptr);
    ~HomepageConnectionRetryController() override;

    /// Stops any loop, then starts one when the store's active preset is the built-in one. The loop
    /// holds neither the controller nor the store.
    void startLoop(bool checkImmediately, PresetStore& store);
    void stopLoop();

    /// Set by the owner: true while the page is visibly in use; the loop only goes on while it is.
    [[nodiscard]] bool isActive() const { return m_isActive; }
    void setActive(bool active) { m_isActive = active; }

    [[nodiscard]] bool hasRetryTask() const { return m_retryTask.has_value(); }
    [[nodiscard]] int generation() const { return m_generation; }

    /// The pause before the re-check after `failures` failed re-checks.
    [[nodiscard]] static Nanoseconds retryDelay(int failures);

private:
    Clock& m_clock;
    std::optional<TaskHandle<>> m_retryTask;
    int m_generation = 0;
    bool m_isActive = false;
};

} // namespace quill
