#pragma once

#include "core/async/Clock.h"
#include "platform/TapEvent.h"

#include <QString>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quill::sim {

class SimPasteboard;

/// The keyboard focus of the simulated desktop and the text buffers it edits: one buffer per text
/// element (buffer 0 is the desktop's default field). Every key press that the event stream lets through
/// edits the buffer focused when the application handles it, like a plain single-caret field. The
/// unqualified accessors and edits work on the focused buffer. Offsets are UTF-16.
class SimFocusedField {
public:
    using BufferID = quint64;
    static constexpr BufferID kDefaultBuffer = 0;

    /// What a buffer shows.
    struct State {
        QString text;
        qsizetype caret = 0;
        qsizetype selectionLength = 0;
        friend bool operator==(const State&, const State&) = default;
    };
    /// Hears every change of a buffer's text, caret or selection, with what it showed before.
    using ChangeObserver = std::function<void(BufferID id, const State& before)>;

    /// Where a key press comes from; each may show with its own delay.
    enum class EchoSource { physicalKeys, ourKeys, copy, paste };

    void setText(const QString& text, qsizetype caret = -1);
    /// Selects `length` units from `start` (the caret sits at the end of the selection).
    void select(qsizetype start, qsizetype length);

    [[nodiscard]] const QString& text() const { return buffer(m_focused).text; }
    [[nodiscard]] qsizetype caret() const { return buffer(m_focused).caret; }
    [[nodiscard]] qsizetype selectionStart() const { return selectionStart(m_focused); }
    [[nodiscard]] qsizetype selectionLength() const { return buffer(m_focused).selectionLength; }
    /// Key presses received so far.
    [[nodiscard]] int receivedKeyPresses() const { return m_received; }

    // One buffer per element.
    /// Later key presses edit `id` (created empty when new).
    void focusBuffer(BufferID id);
    [[nodiscard]] BufferID focusedBuffer() const { return m_focused; }
    [[nodiscard]] const QString& bufferText(BufferID id) const { return buffer(id).text; }
    [[nodiscard]] qsizetype bufferCaret(BufferID id) const { return buffer(id).caret; }
    [[nodiscard]] qsizetype selectionStart(BufferID id) const {
        return buffer(id).caret - buffer(id).selectionLength;
    }
    [[nodiscard]] qsizetype bufferSelectionLength(BufferID id) const { return buffer(id).selectionLength; }
    void setBufferText(BufferID id, const QString& text, qsizetype caret = -1);
    void selectInBuffer(BufferID id, qsizetype start, qsizetype length);

    /// Applies one key press: characters replace the selection; Delete, forward delete, the arrows,
    /// Return and Tab edit as usual; command-A selects all, command-C copies a selection, command-V pastes
    /// plain text (with a clipboard attached) and command-Z undoes the last edit; other presses with
    /// command or control held type nothing. With an echo delay the edit shows that much later on the
    /// clock (an application that redraws late); the application still handles presses in the order they
    /// came.
    void receive(const TapEvent& keyPress);
    /// The application's own undo of the focused buffer's last edit (command-Z does the same).
    void undo();

    /// The clipboard that copy and paste use (none: they do nothing). It must outlive the field.
    void setPasteboard(SimPasteboard* pasteboard) { m_pasteboard = pasteboard; }

    /// Every key press takes effect `delay` after it arrives (0: at once). The clock must outlive the field.
    void setEchoDelay(Clock& clock, Nanoseconds delay);
    /// Key presses from `source` take effect `delay` after they arrive.
    void setEchoDelay(Clock& clock, EchoSource source, Nanoseconds delay);
    /// Key presses received whose edit has not shown yet.
    [[nodiscard]] std::size_t pendingEchoes() const { return m_echoes.size(); }

    /// The next `times` presses typing `typed` type `shown` instead (-1: every one), as an application
    /// that translated the key with another keyboard map than it was typed with does.
    void misread(const QString& typed, const QString& shown, int times = 1);

    /// Spaces show as a browser's rich editor shows them: a space that would collapse (at the end of a
    /// line, or one of several) as a no-break space, changed back as text follows.
    void showSpacesAsABrowser(bool on) { m_spacesAsABrowser = on; }

    /// One observer at a time (empty: none).
    void setChangeObserver(ChangeObserver observer) { m_changeObserver = std::move(observer); }
    [[nodiscard]] State bufferState(BufferID id) const { return static_cast<const State&>(buffer(id)); }

private:
    struct Buffer : State {
        std::vector<State> undo;
    };
    struct Echo {
        Nanoseconds due;
        TapEvent keyPress;
    };

    [[nodiscard]] const Buffer& buffer(BufferID id) const;
    [[nodiscard]] Buffer& focused() { return m_buffers[m_focused]; }
    [[nodiscard]] static EchoSource sourceOf(const TapEvent& keyPress);
    void apply(const TapEvent& keyPress);
    /// `apply`, heard by the change observer.
    void applyAndNotify(const TapEvent& keyPress);
    void notifyChange(BufferID id, const State& before);
    void undoFocused();
    void applyCommand(const TapEvent& keyPress);
    void armEcho();
    void remember();
    void insert(const QString& characters);
    void removeSelection();
    /// The focused buffer's runs of spaces as a browser's rich editor shows them.
    void rebalanceSpaces();
    [[nodiscard]] qsizetype previousBoundary(qsizetype offset) const;
    [[nodiscard]] qsizetype nextBoundary(qsizetype offset) const;

    std::map<BufferID, Buffer> m_buffers{{kDefaultBuffer, Buffer{}}};
    BufferID m_focused = kDefaultBuffer;
    int m_received = 0;
    Clock* m_clock = nullptr;
    SimPasteboard* m_pasteboard = nullptr;
    std::array<Nanoseconds, 4> m_echoDelays{};
    std::deque<Echo> m_echoes;
    std::unique_ptr<TimerHandle> m_echoTimer;
    struct Misreading {
        QString typed;
        QString shown;
        int times = 0;
    };
    std::vector<Misreading> m_misreadings;
    ChangeObserver m_changeObserver;
    bool m_spacesAsABrowser = false;
};

} // namespace quill::sim
