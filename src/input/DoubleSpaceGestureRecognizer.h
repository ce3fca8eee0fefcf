#pragma once

#include "input/DoubleSpaceGestureDecision.h"
#include "settings/SpaceGestureMode.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

/// Decides, key press by key press, whether a space completes a double (or, in word mode, triple) space
/// gesture: presses from the same process and input source, without autorepeat, modifiers or another key
/// between them, at most `maximumIntervalNanoseconds` apart (inclusive). A plain value; the caller
/// supplies timestamps and the current time.
class DoubleSpaceGestureRecognizer {
public:
    static constexpr std::uint64_t kDefaultMaximumIntervalNanoseconds = 300'000'000;

    /// One key press as the event tap sees it.
    struct KeyPress {
        bool isSpace = false;
        std::uint64_t timestamp = 0; ///< nanoseconds
        std::int32_t processID = 0;  ///< frontmost process, 0 when none
        bool isAutorepeat = false;
        bool hasConflictingModifiers = false; ///< shift, control, option or command held
        bool isInputSourceAllowed = false;    ///< ASCII layout, or the any-input-source setting is on
        std::optional<QString> inputSourceID;
    };

    explicit DoubleSpaceGestureRecognizer(
        SpaceGestureMode mode, std::uint64_t maximumIntervalNanoseconds = kDefaultMaximumIntervalNanoseconds);

    /// Judges one key press; `now` becomes a new word gesture's `triggeredAt`.
    [[nodiscard]] DoubleSpaceGestureDecision consume(const KeyPress& press, const QDateTime& now);
    /// `recognized(.word)` when `token` is the pending word gesture (which ends); otherwise `none`,
    /// changing nothing.
    [[nodiscard]] DoubleSpaceGestureDecision resolvePendingWord(const PendingWordGesture& token);
    /// Forgets the first space and the pending word.
    void clearGestureState();

    [[nodiscard]] const QString& diagnosticReason() const { return m_diagnosticReason; }
    [[nodiscard]] std::optional<double> diagnosticIntervalMS() const { return m_diagnosticIntervalMS; }
    [[nodiscard]] SpaceGestureMode mode() const { return m_mode; }
    [[nodiscard]] std::uint64_t maximumIntervalNanoseconds() const { return m_maximumIntervalNanoseconds; }
    [[nodiscard]] bool isArmed() const { return m_firstSpace.has_value(); }
    [[nodiscard]] bool hasPendingWord() const { return m_pendingWord.has_value(); }

private:
    struct SpacePress {
        std::uint64_t timestamp = 0;
        std::int32_t processID = 0;
        QString inputSourceID;
    };
    struct PendingWord {
        SpacePress press;
        PendingWordGesture token;
    };

    [[nodiscard]] bool matches(const SpacePress& press, const SpacePress& reference) const;
    [[nodiscard]] DoubleSpaceGestureDecision reject(QString reason);

    QString m_diagnosticReason = QStringLiteral("idle");
    std::optional<double> m_diagnosticIntervalMS;
    SpaceGestureMode m_mode;
    std::uint64_t m_maximumIntervalNanoseconds;
    std::optional<SpacePress> m_firstSpace;
    std::optional<PendingWord> m_pendingWord;
    std::uint64_t m_nextGeneration = 0;
};

} // namespace quill
