/*
 * Turns a stream of key presses into space-gesture decisions by comparing each space with one
 * remembered space. `consume` first drops presses that cannot belong to a gesture, then records a
 * diagnostic reason, then moves the state on: first space, optional pending word, recognised
 * gesture. At most one of `m_firstSpace` and `m_pendingWord` is set at a time, and whichever is
 * set is the reference for the next press. In word mode the pending word ends by a third space in
 * `consume`, by its token in `resolvePendingWord`, or by being cleared.
 */
#include "input/DoubleSpaceGestureRecognizer.h"

namespace quill {

DoubleSpaceGestureRecognizer::DoubleSpaceGestureRecognizer(SpaceGestureMode mode,
                                                           std::uint64_t maximumIntervalNanoseconds)
    : m_mode(mode)
    , m_maximumIntervalNanoseconds(maximumIntervalNanoseconds) {}

// The order test comes before the subtraction because the timestamps are unsigned: a reversed pair
// would wrap to a huge interval. With the default limit, spaces 300'000'000 ns apart match and
// 300'000'001 ns apart do not.
bool DoubleSpaceGestureRecognizer::matches(const SpacePress& press, const SpacePress& reference) const {
    return press.processID == reference.processID && press.inputSourceID == reference.inputSourceID &&
           press.timestamp >= reference.timestamp &&
           press.timestamp - reference.timestamp <= m_maximumIntervalNanoseconds;
}

DoubleSpaceGestureDecision DoubleSpaceGestureRecognizer::reject(QString reason) {
    m_diagnosticReason = std::move(reason); // literals: no allocation on the key path
    clearGestureState();
    return DoubleSpaceGestureDecision::none();
}

void DoubleSpaceGestureRecognizer::clearGestureState() {
    m_firstSpace.reset();
    m_pendingWord.reset();
}

DoubleSpaceGestureDecision DoubleSpaceGestureRecognizer::consume(const KeyPress& press,
                                                                 const QDateTime& now) {
    // Points into one of the two optionals, so neither may be reset before the last use of
    // `reference` below.
    const SpacePress* reference =
        m_pendingWord ? &m_pendingWord->press : (m_firstSpace ? &*m_firstSpace : nullptr);
    if (reference != nullptr && press.timestamp >= reference->timestamp) {
        m_diagnosticIntervalMS = static_cast<double>(press.timestamp - reference->timestamp) / 1'000'000.0;
    } else {
        m_diagnosticIntervalMS.reset();
    }

    // The order of these checks decides which reason is reported: a letter typed in a disallowed
    // input source gives "input_source_disallowed", not "intervening_key".
    if (!press.isInputSourceAllowed) {
        return reject(QStringLiteral("input_source_disallowed"));
    }
    if (!press.isSpace) {
        return reject(QStringLiteral("intervening_key"));
    }
    if (press.processID <= 0) {
        return reject(QStringLiteral("no_front_process"));
    }
    if (!press.inputSourceID || press.inputSourceID->isEmpty()) {
        return reject(QStringLiteral("unknown_input_source"));
    }
    if (press.isAutorepeat) {
        return reject(QStringLiteral("autorepeat"));
    }

    const SpacePress current{press.timestamp, press.processID, *press.inputSourceID};
    // These branches mirror the conditions of `matches`, so a change there must be repeated here
    // or the reported reason will disagree with the decision.
    if (press.hasConflictingModifiers) {
        m_diagnosticReason = QStringLiteral("conflicting_modifiers");
    } else if (reference == nullptr) {
        m_diagnosticReason = QStringLiteral("first_space");
    } else if (current.processID != reference->processID) {
        m_diagnosticReason = QStringLiteral("process_changed");
    } else if (current.inputSourceID != reference->inputSourceID) {
        m_diagnosticReason = QStringLiteral("input_source_changed");
    } else if (current.timestamp < reference->timestamp) {
        m_diagnosticReason = QStringLiteral("timestamp_reversed");
    } else if (current.timestamp - reference->timestamp > m_maximumIntervalNanoseconds) {
        m_diagnosticReason = QStringLiteral("interval_exceeded");
    } else {
        m_diagnosticReason = QStringLiteral("matched");
    }

    if (press.hasConflictingModifiers) {
        clearGestureState();
        return DoubleSpaceGestureDecision::none();
    }

    if (!m_pendingWord) {
        if (m_firstSpace && matches(current, *m_firstSpace)) {
            m_firstSpace.reset();
            if (m_mode == SpaceGestureMode::wordOnDoubleSentenceOnTriple) {
                // The generation tells two gestures apart even when both were triggered at the
                // same `now`.
                m_nextGeneration += 1;
                const PendingWordGesture token{m_nextGeneration, now};
                m_pendingWord = PendingWord{current, token};
                return DoubleSpaceGestureDecision::pendingWord(token);
            }
            return DoubleSpaceGestureDecision::recognized(SpaceGestureScope::sentence);
        }
        // A space that fails to match becomes the new first space. With a 300 ms limit, spaces at
        // 0, 400 and 600 ms give armed, armed, then a match.
        m_firstSpace = current;
        return DoubleSpaceGestureDecision::armed();
    }

    // The third space is measured from the second: in word mode, spaces at 0, 250 and 500 ms give
    // armed, pending word, sentence.
    if (matches(current, m_pendingWord->press)) {
        clearGestureState();
        return DoubleSpaceGestureDecision::recognized(SpaceGestureScope::sentence);
    }
    m_pendingWord.reset();
    m_firstSpace = current;
    return DoubleSpaceGestureDecision::armed();
}

DoubleSpaceGestureDecision DoubleSpaceGestureRecognizer::resolvePendingWord(const PendingWordGesture& token) {
    // A late resolution carries the token of a gesture that has since ended or been replaced, so
    // it must not disturb the current state.
    if (m_pendingWord && m_pendingWord->token == token) {
        clearGestureState();
        return DoubleSpaceGestureDecision::recognized(SpaceGestureScope::word);
    }
    return DoubleSpaceGestureDecision::none();
}

} // namespace quill
