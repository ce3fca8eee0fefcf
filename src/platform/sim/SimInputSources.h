#pragma once

#include "platform/InputSources.h"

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
    /// Nothing: the desktop reports no current source.
    void setCurrent(std::optional<Source> source) { m_current = std::move(source); }

private:
    std::optional<Source> m_current = usLayout();
};

} // namespace quill::sim
