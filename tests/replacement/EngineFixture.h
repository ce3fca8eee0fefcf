#pragma once

#include "core/async/VirtualClock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "platform/sim/SimDesktop.h"
#include "replacement/ReplaceEngine.h"
#include "support/CapturingLogger.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

namespace quill::testing {

using namespace std::chrono_literals;

/// Runs `task` to its end in the background and stores its answer in `out`.
inline QCoro::Task<void> storeAnswer(QCoro::Task<bool> task, std::optional<bool>& out) {
    out = co_await std::move(task);
}

/// A key-event sink that writes down every event (with the time since the fixture's mark) and passes
/// it on to the simulated desktop, unless told to refuse it or to let the desktop lose it.
class RecordingSink {
public:
    RecordingSink(Clock& clock, KeyPoster& poster)
        : m_clock(clock)
        , m_forward(SyntheticKeyEventSink::posting(poster)) {}

    [[nodiscard]] SyntheticKeyEventSink sink() {
        SyntheticKeyEventSink sink;
        sink.postKeyCode = [this](keys::KeyCode keyCode, bool keyDown) {
            record(QStringLiteral("%1 %2").arg(keyDown ? "down" : "up").arg(keyCode), keyDown);
            if (withheld()) {
                return true; // posted; the desktop drops it later
            }
            if (keyDown && keyCode == keys::kDelete && lostBackspaces > 0) {
                lostBackspaces -= 1;
                return true; // posted, but the application never sees it
            }
            if (refuseKeyCodeDowns > 0 && keyDown) {
                refuseKeyCodeDowns -= 1;
                return false;
            }
            return m_forward.postKeyCode(keyCode, keyDown);
        };
        sink.postUnicode = [this](const QString& text, bool keyDown) {
            record(QStringLiteral("%1 \"%2\"").arg(keyDown ? "down" : "up", text), keyDown);
            if (withheld()) {
                return true;
            }
            if (refuseUnicodeDowns > 0 && keyDown) {
                refuseUnicodeDowns -= 1;
                return false;
            }
            return m_forward.postUnicode(text, keyDown);
        };
        sink.expectText = [this](const QString& text) { announced.append({text, events.size()}); };
        sink.lastPress = [this] { return m_presses; };
        sink.lastPressHandled = [this] { return handledUpTo.value_or(m_presses); };
        sink.confirmTaken = [this] { confirmations += 1; };
        sink.lastPressTaken = [this] { return takenUpTo.value_or(handledUpTo.value_or(m_presses)); };
        sink.firstWithheldPressAfter = [this](std::uint64_t press) -> std::optional<std::uint64_t> {
            const std::uint64_t first = std::max(press + 1, withholdFromPress);
            const std::uint64_t last = withholdToPress > 0 ? std::min(withholdToPress, m_presses) : m_presses;
            return withholdFromPress > 0 && first <= last ? std::optional(first) : std::nullopt;
        };
        return sink;
    }

    /// Events since the last mark, as "<ms> down|up <key code or "text">".
    QStringList events;
    /// Each text announced before it is typed, with how many events came before it since the mark.
    QList<std::pair<QString, qsizetype>> announced;
    /// Key-downs among them.
    [[nodiscard]] int downs() const { return m_downs; }
    /// Key-downs since the start, as the desktop numbers its presses.
    [[nodiscard]] std::uint64_t presses() const { return m_presses; }
    void mark() {
        m_origin = m_clock.uptime();
        events.clear();
        announced.clear();
        m_downs = 0;
    }

    int lostBackspaces = 0;
    /// Like a desktop holding keys back (pacing them by the field): the last press it has sent so far;
    /// unset: each as it is posted.
    std::optional<std::uint64_t> handledUpTo;
    /// Like a desktop that learns only when asked that the application took its keys: the last press
    /// confirmed taken so far; unset: each as it is handled.
    std::optional<std::uint64_t> takenUpTo;
    /// How often the engine asked for that confirmation.
    int confirmations = 0;
    /// Like a desktop that found the focus moved: from this press on (numbered from 1), no key reaches
    /// the field and each withheld press is reported. 0: none is withheld.
    std::uint64_t withholdFromPress = 0;
    /// The last press withheld (the focus back where it was after it); 0: every press from the first on.
    std::uint64_t withholdToPress = 0;
    int refuseKeyCodeDowns = 0;
    int refuseUnicodeDowns = 0;

private:
    /// Counts a key-down as a press; whether the event is withheld.
    bool withheld() {
        return withholdFromPress > 0 && m_presses >= withholdFromPress &&
               (withholdToPress == 0 || m_presses <= withholdToPress);
    }
    void record(const QString& what, bool keyDown) {
        m_presses += keyDown ? 1 : 0;
        const double ms = std::chrono::duration<double, std::milli>(m_clock.uptime() - m_origin).count();
        events << QStringLiteral("%1 %2").arg(ms, 0, 'f', 2).arg(what);
        m_downs += keyDown ? 1 : 0;
    }

    Clock& m_clock;
    SyntheticKeyEventSink m_forward;
    Nanoseconds m_origin{};
    int m_downs = 0;
    std::uint64_t m_presses = 0;
};

/// The engine on the simulated desktop with a running event tap and a captured log.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.activate(editor.pid);
        ASSERT_TRUE(tap.start());
        recorder.mark();
    }

    void TearDown() override {
        engine->cancel();
        clock.advance(10s); // lets every task run to its end
    }

    sim::SimFocusedField& field() { return desktop.focusedField(); }

    /// A check that the field holds exactly `text`.
    ReplaceEngine::FieldCheck fieldIs(const QString& text) {
        return [this, text] { return field().text() == text; };
    }
    /// A loading check: the field holds `base` followed by exactly the loading text.
    ReplaceEngine::LoadingFieldCheck fieldIsBaseWith(const QString& base) {
        return [this, base](const QString& loading) { return field().text() == base + loading; };
    }

    [[nodiscard]] QStringList rejectedPhases() const {
        QStringList phases;
        for (const auto& line : log.entries(QStringLiteral("[inline-validation] rejected"))) {
            phases << line.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("phase")).toString();
        }
        return phases;
    }

    [[nodiscard]] bool exclusive() const { return tap.isExclusiveSentenceReplay(); }
    [[nodiscard]] bool replacing() const { return tap.isReplacing(); }

    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    DesktopDiagnosticTrace trace{clock};
    test::CapturingLogger log{clock, &trace};
    Logger& logger = log.logger();
    EventTapService tap{
        {desktop.eventTap(), desktop, desktop.inputSources(), desktop.secureInput(), clock, trace},
        logger,
        [] { return true; }};
    RecordingSink recorder{clock, desktop.keyPoster()};
    std::shared_ptr<ReplaceEngine> engine = ReplaceEngine::create(tap, logger, recorder.sink(), clock);
};

} // namespace quill::testing
