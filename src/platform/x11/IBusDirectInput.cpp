#include "platform/x11/IBusDirectInput.h"

#include "platform/x11/IBusInputMethod.h"

#include <QtGlobal>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kReadTimeout{500};
} // namespace

IBusDirectInput::IBusDirectInput(std::shared_ptr<const IBusInputMethod> ibus, Timing timing)
    : m_ibus(std::move(ibus))
    , m_timing(timing)
    , m_failures(timing.retryAfterFailure) {}

bool IBusDirectInput::typingChanged(bool typing) {
    if (!typing) {
        switchBack();
        return true;
    }
    if (!m_ibus->reachable()) {
        return true; // no IBus: nothing composes
    }
    const auto engine = m_ibus->globalEngine(m_timing.requestTimeout);
    if (engine && !IBusInputMethod::Status{*engine}.isComposing()) {
        return true;
    }
    if (m_failures.failedJustNow()) {
        return false;
    }
    // The configuration may answer late under load (or not at all): the engine found last time does.
    if (const QString found = m_ibus->directEngine(m_timing.requestTimeout); !found.isEmpty()) {
        m_knownDirectEngine = found;
    }
    const QString direct = m_knownDirectEngine;
    if (engine && !direct.isEmpty()) {
        // Asked again during a run: the engine the user switched to since is the one to give back. Set
        // before the switch is confirmed: one that lands late is undone too.
        m_previousEngine = *engine;
        m_directEngine = direct;
        // Any layout's engine will do: one the user picked meanwhile types as well.
        if (switchTo(direct,
                     [](const QString& now) { return !IBusInputMethod::Status{now}.isComposing(); })) {
            m_failures.succeeded();
            return true;
        }
    }
    m_failures.failed();
    qWarning("IBus engine %s could not be switched to a keyboard layout's: keys held back",
             qPrintable(engine.value_or(QStringLiteral("(no answer)"))));
    return false;
}

bool IBusDirectInput::switchTo(const QString& engine,
                               const std::function<bool(const QString&)>& settled) const {
    return confirmSwitch([&] { return m_ibus->requestEngine(engine, m_timing.requestTimeout); },
                         [&] {
                             const auto now = m_ibus->globalEngine(kReadTimeout);
                             return now && settled(*now);
                         },
                         m_timing.switchWait);
}

void IBusDirectInput::switchBack() {
    if (m_previousEngine.isEmpty()) {
        return;
    }
    const QString previous = std::exchange(m_previousEngine, QString());
    const QString direct = std::exchange(m_directEngine, QString());
    // An engine the user chose since (or the switch never landed): left as it is.
    const auto engine = m_ibus->globalEngine(kReadTimeout);
    if (engine && *engine != direct) {
        return;
    }
    if (!engine && !m_ibus->reachable()) {
        qWarning("IBus is gone: engine %s not switched back after typing", qPrintable(previous));
        return;
    }
    // Done once it reads anything but our layout engine: an engine the user picks meanwhile is theirs.
    if (!switchTo(previous, [&](const QString& now) { return now != direct; })) {
        qWarning("IBus did not switch back to engine %s after typing", qPrintable(previous));
    }
}

} // namespace quill::x11
