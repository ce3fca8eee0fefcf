#include "input/KeyboardInputSourceMonitor.h"

#include "platform/InputSources.h"

namespace quill {

KeyboardInputSourceMonitor::KeyboardInputSourceMonitor(Clock& clock, InputSources& inputSources,
                                                       StateReader readCurrentState, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_inputSources(inputSources)
    , m_readCurrentState(readCurrentState ? std::move(readCurrentState) : StateReader([&inputSources] {
        return KeyboardInputSource::currentState(inputSources);
    }))
    , m_state(m_readCurrentState())
    , m_isEnglishKeyboardLayout(m_state == State::englishKeyboard) {}

KeyboardInputSourceMonitor::~KeyboardInputSourceMonitor() = default;

void KeyboardInputSourceMonitor::start() {
    stop();
    refresh();
    m_notificationObserver = m_inputSources.observeSelectionChanges([this] { refresh(); });
    m_pollingTimer = std::make_unique<RepeatingTimer>(m_clock, kPollingPeriod, [this] { refresh(); });
}

void KeyboardInputSourceMonitor::stop() {
    m_pollingTimer.reset();
    m_notificationObserver.reset();
}

void KeyboardInputSourceMonitor::refresh() {
    const State state = m_readCurrentState();
    if (state == m_state) {
        return;
    }
    m_state = state;
    Q_EMIT stateChanged(state);
    m_isEnglishKeyboardLayout = state == State::englishKeyboard;
    Q_EMIT isEnglishKeyboardLayoutChanged(m_isEnglishKeyboardLayout);
}

} // namespace quill
