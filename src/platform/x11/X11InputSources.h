#pragma once

#include "platform/InputSources.h"

#include <QElapsedTimer>
#include <cstdint>
#include <map>
#include <memory>

namespace quill::x11 {

class X11Desktop;
class XkbKeymap;
class FcitxInputMethod;
class IBusInputMethod;
} // namespace quill::x11

namespace quill {
class SerialQueue;
} // namespace quill

namespace quill::x11 {

/// The XKB layout group (its id from _XKB_RULES_NAMES, e.g. "xkb:de:nodeadkeys"; ASCII-capable when
/// its letter keys type Latin letters), or, while Fcitx 5 composes for the focused field or IBus has a
/// composing engine, that input method ("fcitx5:pinyin", "ibus:libpinyin"), which counts as not
/// ASCII-capable. Changes are announced from XKB's state and keyboard notifications.
///
/// The input method's status costs blocking bus calls. The first read after a pause asks on the spot;
/// while the user keeps typing the status is asked again on a thread of its own now and then and the
/// keys read the last answer, so no key waits for the bus.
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
    /// What the input methods said: a composing one's source, or none; `answered` is false when one that
    /// runs did not answer in time, which says nothing (the source read before stands).
    struct InputMethodRead {
        std::optional<Source> source;
        bool answered = true;
    };
    [[nodiscard]] static InputMethodRead readInputMethodSource(const FcitxInputMethod* fcitx,
                                                               const IBusInputMethod* ibus);
    /// Asks for the input method's status on the queue; the answer replaces the cached one.
    void refreshInputMethodSource() const;
    /// Neither input method runs, as far as is known without a call or a file read.
    [[nodiscard]] bool noInputMethodToAsk() const;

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
    mutable bool m_inputMethodRefreshing = false;
    mutable std::uint64_t m_inputMethodReads = 0; // an answer asked for before the last read is dropped
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true); // for answers from the queue
    int m_listener = 0;
    std::shared_ptr<std::map<int, std::function<void()>>> m_observers;
    int m_nextObserver = 1;
    std::unique_ptr<SerialQueue> m_inputMethodQueue; // last: its work ends before the state above goes
};

} // namespace quill::x11
