#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "replacement/InlineLoadingArtifact.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// The text one word of the capture overlay shows: its typed text or English, a loading mark that
/// cycles after it while it is converted, and, when its English arrives with no mark, its typed text
/// erased and the English typed with the pacing of text typed into a field. Runs on the clock.
/// Main thread.
class CaptureWordAnimation {
public:
    /// Appears with `raw`, `english` and `loading`; `onChanged` runs after every change of `shown()`.
    CaptureWordAnimation(Clock& clock, QString raw, std::optional<QString> english,
                         std::optional<InlineLoadingArtifact> loading, std::function<void()> onChanged);
    ~CaptureWordAnimation();
    CaptureWordAnimation(const CaptureWordAnimation&) = delete;
    CaptureWordAnimation& operator=(const CaptureWordAnimation&) = delete;

    /// The token changed: its English or its loading mark.
    void update(const std::optional<QString>& english, const std::optional<InlineLoadingArtifact>& loading);

    [[nodiscard]] const QString& shown() const { return m_state->shown; }
    [[nodiscard]] bool isLoading() const { return m_loadingTask.isValid(); }
    [[nodiscard]] bool isMorphing() const { return m_morphTask.isValid() && !m_morphTask.isFinished(); }

    /// What the running tasks share with the word; they outlive it until they see their cancellation.
    struct State {
        QString shown;
        std::function<void()> onChanged;
        void show(QString text) {
            shown = std::move(text);
            if (onChanged) {
                onChanged();
            }
        }
    };

private:
    void startLoading(const InlineLoadingArtifact& artifact);
    void startMorph(const QString& english);
    [[nodiscard]] QString restingText() const { return m_english.value_or(m_raw); }

    Clock& m_clock;
    QString m_raw;
    std::optional<QString> m_english;
    std::optional<InlineLoadingArtifact> m_loading;
    std::optional<QString> m_animatedEnglish;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    TaskHandle<void> m_loadingTask;
    TaskHandle<void> m_morphTask;
};

} // namespace quill
