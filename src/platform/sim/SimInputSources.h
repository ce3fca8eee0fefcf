#pragma once

#include "platform/InputSources.h"

#include <map>

namespace quill::sim {

/// The simulated keyboard input source; a US layout until a test changes it.
class SimInputSources final : public InputSources {
public:
    [[nodiscard]] static Source usLayout() { return {QStringLiteral("xkb:us"), Kind::keyboardLayout, true}; }
    [[nodiscard]] static Source russianLayout() {
        return {QStringLiteral("xkb:ru"), Kind::keyboardLayout, false};
    }
    [[nodiscard]] static Source pinyinInputMethod() {
        return {QStringLiteral("fcitx5:pinyin"), Kind::inputMethod, true};
    }

    [[nodiscard]] std::optional<Source> currentKeyboardInputSource() const override { return m_current; }
    [[nodiscard]] std::unique_ptr<Observation>
    observeSelectionChanges(std::function<void()> callback) override;

    /// Selects `source` and announces the change. Nothing: the desktop reports no current source.
    void setCurrent(std::optional<Source> source);
    /// Selects `source` without an announcement (a desktop that misses one).
    void setCurrentSilently(std::optional<Source> source) { m_current = std::move(source); }
    /// Announces a change, whether or not there was one.
    void announceChange();
    [[nodiscard]] std::size_t observerCount() const { return m_observers->size(); }

private:
    using Observers = std::map<quint64, std::function<void()>>;
    class Subscription;

    std::optional<Source> m_current = usLayout();
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    quint64 m_nextObserverID = 1;
};

} // namespace quill::sim
