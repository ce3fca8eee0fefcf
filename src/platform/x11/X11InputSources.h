#pragma once

#include "platform/InputSources.h"

#include <QElapsedTimer>
#include <map>
#include <memory>

namespace quill::x11 {

class X11Desktop;
class XkbKeymap;
class FcitxInputMethod;
class IBusInputMethod;

/// The XKB layout group (its id from _XKB_RULES_NAMES, e.g. "xkb:de:nodeadkeys"; ASCII-capable when
/// its letter keys type Latin letters), or, while Fcitx 5 composes for the focused field or IBus has a
/// composing engine, that input method ("fcitx5:pinyin", "ibus:libpinyin"), which counts as not
/// ASCII-capable. Changes are announced from XKB's state and keyboard notifications.
class X11InputSources final : public InputSources {
public:
    /// `fcitx` and `ibus` may be null (no support for that input method).
    X11InputSources(X11Desktop& desktop, std::shared_ptr<const FcitxInputMethod> fcitx,
                    std::shared_ptr<const IBusInputMethod> ibus = {});
    ~X11InputSources() override;
    X11InputSources(const X11InputSources&) = delete;
    X11InputSources& operator=(const X11InputSources&) = delete;

    [[nodiscard]] std::optional<Source> currentKeyboardInputSource() const override;
    [[nodiscard]] std::unique_ptr<Observation>
    observeSelectionChanges(std::function<void()> callback) override;

    /// The name of the current layout group as XKB gives it (e.g. "German"); empty when unknown.
    [[nodiscard]] QString currentGroupName() const;
    /// The first layout group that types Latin letters, by its XKB name; the switch key from Fcitx 5's
    /// configuration (its trigger keys) or from the XKB group-switch option.
    [[nodiscard]] EnglishSwitch englishSwitch() const override;

    /// The first trigger key of a Fcitx 5 configuration file's text, for people; empty when it has none.
    [[nodiscard]] static QString fcitxTriggerKey(const QString& config);
    /// The key an XKB "grp:" option switches groups with; empty when the options name none.
    [[nodiscard]] static QString xkbSwitchKey(const QString& options);

private:
    class Subscription;
    [[nodiscard]] int currentGroup() const;
    [[nodiscard]] Source readLayoutSource() const;
    [[nodiscard]] std::optional<Source> readInputMethodSource() const;

    X11Desktop& m_desktop;
    std::shared_ptr<const FcitxInputMethod> m_fcitx;
    std::shared_ptr<const IBusInputMethod> m_ibus;
    std::unique_ptr<XkbKeymap> m_keymap;
    // Caches, read on every key: the layout until XKB announces a change, the input method for a moment.
    mutable bool m_keymapStale = false;
    mutable std::optional<Source> m_layout;
    mutable std::optional<Source> m_inputMethodSource;
    mutable bool m_inputMethodChecked = false;
    mutable QElapsedTimer m_inputMethodAge;
    int m_listener = 0;
    std::shared_ptr<std::map<int, std::function<void()>>> m_observers;
    int m_nextObserver = 1;
};

} // namespace quill::x11
