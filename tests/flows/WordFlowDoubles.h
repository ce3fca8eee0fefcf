#pragma once

// Stand-ins for the language-model client, the history store and the toast window, shared by the
// hot-key selection and realtime word tests.

#include "RecordingHistory.h"
#include "core/async/Clock.h"
#include "core/async/Sleep.h"
#include "flows/RealtimeTranslating.h"
#include "flows/SentenceTranslating.h"
#include "replacement/ToastSurface.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <optional>

namespace quill::test {

/// One scripted answer: the result after `delay` on the clock. A stop request ends the wait with the
/// client's "已取消" failure.
struct ScriptedAnswer {
    TranslationResult result;
    Nanoseconds delay = std::chrono::milliseconds(100);
    /// The answer arrives in full even when the call is cancelled (a reply already on its way).
    bool ignoresStop = false;
};

[[nodiscard]] inline TranslationResult okResult(const QString& english, std::optional<QString> chinese = {},
                                                QStringList settlementIDs = {QStringLiteral("stl-1")}) {
    TranslationOutput output;
    output.text = english;
    output.chineseTranslation = std::move(chinese);
    output.settlementIDs = std::move(settlementIDs);
    return TranslationOutcome::ok(output);
}
[[nodiscard]] inline TranslationResult failedResult(const QString& message) {
    return fail(TranslationError::withMessage(message));
}

/// Answers from a script, in order, and writes down what was asked and how deliveries were settled.
class ScriptedAnswers {
public:
    explicit ScriptedAnswers(Clock& clock)
        : m_clock(clock) {}

    void enqueue(TranslationResult result, Nanoseconds delay = std::chrono::milliseconds(100),
                 bool ignoresStop = false) {
        m_script.push_back({std::move(result), delay, ignoresStop});
    }

    QList<TranslationOutput> confirmed;
    QList<TranslationOutput> cancelled;
    int calls = 0;

protected:
    [[nodiscard]] QCoro::Task<TranslationResult> answer(std::stop_token stop) {
        calls += 1;
        ScriptedAnswer next{failedResult(QStringLiteral("no scripted answer")), {}, false};
        if (!m_script.empty()) {
            next = std::move(m_script.front());
            m_script.pop_front();
        }
        if (next.ignoresStop) {
            auto waiting = sleepFor(m_clock, next.delay);
            co_await waiting;
            co_return next.result;
        }
        auto waiting = sleepFor(m_clock, next.delay, stop);
        const bool waited = co_await waiting;
        if (!waited) {
            co_return failedResult(QStringLiteral("已取消"));
        }
        co_return next.result;
    }
    QCoro::Task<void> settle(QList<TranslationOutput>& list, TranslationOutput output) {
        list.append(std::move(output));
        co_return;
    }

private:
    Clock& m_clock;
    std::deque<ScriptedAnswer> m_script;
};

class ScriptedCommandTranslator final : public SentenceTranslating, public ScriptedAnswers {
public:
    using ScriptedAnswers::ScriptedAnswers;

    QList<Request> requests;

    QCoro::Task<TranslationResult> performCommandTranslation(Request request, std::stop_token stop) override {
        requests.append(request);
        return answer(std::move(stop));
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput output) override { return settle(confirmed, output); }
    QCoro::Task<void> cancelDelivery(TranslationOutput output) override { return settle(cancelled, output); }
};

class ScriptedRealtimeTranslator final : public RealtimeTranslating, public ScriptedAnswers {
public:
    using ScriptedAnswers::ScriptedAnswers;

    QList<Request> requests;

    QCoro::Task<TranslationResult> translateRealtime(Request request, std::stop_token stop) override {
        requests.append(request);
        return answer(std::move(stop));
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput output) override { return settle(confirmed, output); }
    QCoro::Task<void> cancelDelivery(TranslationOutput output) override { return settle(cancelled, output); }
};

using e2e::RecordingHistory;

/// A toast window that keeps every card it was asked to show.
class RecordingToastSurface final : public ToastSurface {
public:
    explicit RecordingToastSurface(QList<ToastContent>& shown)
        : m_shown(shown) {}

    [[nodiscard]] bool isBuilt() const override { return m_built; }
    void build() override { m_built = true; }
    void apply(const ToastContent& content, int) override { m_shown.append(content); }
    void fadeIn() override {}
    void fadeOut(std::function<void()> completion) override { completion(); }
    void release() override { m_built = false; }

private:
    QList<ToastContent>& m_shown;
    bool m_built = false;
};

} // namespace quill::test
