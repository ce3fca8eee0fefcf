#pragma once

#include "core/async/Clock.h"
#include "platform/TapEvent.h"

#include <QString>
#include <deque>
#include <memory>

namespace quill::sim {

class SimPasteboard;

/// The text field that has the keyboard focus on the simulated desktop. It receives every key press that
/// the event stream lets through and edits its text like a plain single-caret field. Offsets are UTF-16.
class SimFocusedField {
public:
    void setText(const QString& text, qsizetype caret = -1);
    /// Selects `length` units from `start` (the caret sits at the end of the selection).
    void select(qsizetype start, qsizetype length);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] qsizetype caret() const { return m_caret; }
    [[nodiscard]] qsizetype selectionStart() const { return m_caret - m_selectionLength; }
    [[nodiscard]] qsizetype selectionLength() const { return m_selectionLength; }
    /// Key presses received so far.
    [[nodiscard]] int receivedKeyPresses() const { return m_received; }

    /// Applies one key press: characters replace the selection; Delete, forward delete, the arrows,
    /// Return and Tab edit as usual; command-C copies a selection and command-V pastes plain text (with a
    /// clipboard attached); other presses with command or control held type nothing. With an echo delay
    /// the edit shows `delay` later on the clock (an application that redraws late).
    void receive(const TapEvent& keyPress);

    /// The clipboard that copy and paste use (none: they do nothing). It must outlive the field.
    void setPasteboard(SimPasteboard* pasteboard) { m_pasteboard = pasteboard; }

    /// Key presses take effect `delay` after they arrive (0: at once). The clock must outlive the field.
    void setEchoDelay(Clock& clock, Nanoseconds delay);
    /// Key presses received whose edit has not shown yet.
    [[nodiscard]] std::size_t pendingEchoes() const { return m_echoes.size(); }

private:
    struct Echo {
        Nanoseconds due;
        TapEvent keyPress;
    };

    void apply(const TapEvent& keyPress);
    void applyCommand(const TapEvent& keyPress);
    void armEcho();
    void insert(const QString& characters);
    void removeSelection();
    [[nodiscard]] qsizetype previousBoundary(qsizetype offset) const;
    [[nodiscard]] qsizetype nextBoundary(qsizetype offset) const;

    QString m_text;
    qsizetype m_caret = 0;
    qsizetype m_selectionLength = 0;
    int m_received = 0;
    Clock* m_clock = nullptr;
    SimPasteboard* m_pasteboard = nullptr;
    Nanoseconds m_echoDelay{0};
    std::deque<Echo> m_echoes;
    std::unique_ptr<TimerHandle> m_echoTimer;
};

} // namespace quill::sim
