#include "flows/InterruptedFieldRead.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"
#include "replacement/FieldLagPolicy.h"

#include <algorithm>

namespace quill {

namespace {
/// How often it looks whether keys still going out are done.
constexpr Nanoseconds kKeysPoll = std::chrono::milliseconds(20);
/// At most this many reads of the field for one state.
constexpr int kStateReads = 4;
using Kind = InterruptedFieldState::Kind;
} // namespace

InterruptedFieldRead::InterruptedFieldRead(const SentenceCommandServices& services,
                                           SentenceTargetChecks& checks, FieldStory& story, Run run)
    : m_services(services)
    , m_checks(checks)
    , m_story(story)
    , m_run(std::move(run)) {}

QCoro::Task<std::optional<InterruptedFieldState>> InterruptedFieldRead::landed(std::stop_token closing) {
    // Whether this run tells of its marks with its result is known only once its field is read: until
    // then no notice of them goes out on its own.
    const auto hold = m_story.holdTelling(m_run.request.token);
    // The answer came after an abort that handed the marks over: this run tells of them, with its result.
    bool tells = m_run.marksLeftAtAbort;
    auto& engine = m_services.engine;
    // Keys the desktop paces by the field (through an input method) may still be on their way, or on
    // their way to being held back: the field tells once they are done. The run's own stop is usually
    // set by now (the focus moved), so the waits are bounded, and end only when the program quits.
    // Only the keys posted by now: those of a command the user started since (in the field they went
    // to) are not this field's, and would keep the user waiting for the word about this one.
    bool open = co_await keysDone(engine.lastKeyPosted(), closing);
    // Keys the desktop withheld after the click never reached the field: not waited for as shown late.
    if (m_run.progress) {
        m_run.progress = engine.withheldTakenBack(*m_run.progress);
    }
    // A field the user left (a browser updates what it tells of a field in the background late) is given
    // the longest echo between reads.
    m_left = m_checks.focusPlace(m_run.request) == AccessibilityReader::FocusPlace::elsewhere;
    auto state = now();
    if (open) {
        open = co_await agreed(state, closing);
    }
    m_marks = m_story.marksLeft(m_run.request.token);
    // Marks an abort handed over that the field does not show yet: this run waits for them and tells of
    // them, with its result.
    tells = tells ||
            (m_marks && m_marks->handedOver && marksNotShownYet(state, m_marks->left, Nanoseconds::zero()));
    if (open) {
        co_await caughtUp(state, closing);
    }
    // A field the run tells of with its result (marks it shows, part of the English, what it reads as) is
    // told of once: marks of the run are taken back once it shows them unchanged, without a word of their
    // own. Only a field left as it was is not told of by the run.
    if (tells || (state && state->kind != Kind::untouched)) {
        m_story.runTells(m_run.request);
    }
    co_return state;
}

QCoro::Task<bool> InterruptedFieldRead::keysDone(std::uint64_t ours, std::stop_token closing) {
    const Nanoseconds began = m_services.clock.uptime();
    bool open = true;
    while (open && m_services.engine.keysStillGoingOut(ours) &&
           m_services.clock.uptime() - began < kFieldLag.keysLandWait) {
        open = co_await sleepFor(m_services.clock, kKeysPoll, closing);
    }
    co_return open;
}

QCoro::Task<bool> InterruptedFieldRead::agreed(std::optional<InterruptedFieldState>& state,
                                               std::stop_token closing) {
    // A field shows keys a moment after it took them: read until two reads an echo apart agree.
    bool open = true;
    for (int reads = 1; open && readAgain(state) && reads < kStateReads; ++reads) {
        const Nanoseconds echo =
            state && !m_left ? m_services.engine.echoWaitLimit() : ReplaceEngine::kMaximumEchoWait;
        open = co_await sleepFor(m_services.clock, echo, closing);
        auto again = now();
        if (again == state) {
            break;
        }
        state = std::move(again);
    }
    co_return open;
}

bool InterruptedFieldRead::readAgain(const std::optional<InterruptedFieldState>& state) const {
    // A field that reads as left untouched after keys of ours went out is read again too.
    return state ? state->shown.has_value() || state->kind == Kind::unread
                 : m_run.progress && m_run.progress->touched();
}

QCoro::Task<bool> InterruptedFieldRead::caughtUp(std::optional<InterruptedFieldState>& state,
                                                 std::stop_token closing) {
    // A field publishes its text late (a browser, more so on a busy machine), and two reads may agree on
    // text it has long since changed: while it shows less of our keys than went out, it is read again.
    const Nanoseconds since = m_services.clock.uptime();
    bool open = true;
    while (open && behind(state, m_services.clock.uptime() - since) &&
           m_services.clock.uptime() - since < kFieldLag.shownWait) {
        open = co_await sleepFor(m_services.clock, kFieldLag.shownPoll, closing);
        state = now();
    }
    co_return open;
}

bool InterruptedFieldRead::behind(const std::optional<InterruptedFieldState>& state,
                                  Nanoseconds waited) const {
    // A field that did not answer, or read otherwise, for two reads (a busy browser misses a read's
    // time-out) is asked again for a moment before the user is told it could not be read.
    const bool unanswered = state && state->kind == Kind::unread;
    return (unanswered && waited < kFieldLag.unansweredWait) ||
           (m_marks && marksNotShownYet(state, m_marks->left, waited)) ||
           (m_run.progress && keysNotShownYet(state));
}

std::optional<InterruptedFieldState> InterruptedFieldRead::now() {
    const auto keys = sent();
    // The field is read even where no key of ours is known to have changed it: a key counted as not sent
    // may have landed. One that got all of the English is read back settled later: there the keys tell.
    // Keys still going out were waited for before: after that the field tells.
    if (!m_run.request.delivery.accessibility() ||
        (!m_run.readAllSent && keys && keys->kind == Kind::englishTyped)) {
        return keys;
    }
    return read(keys);
}

std::optional<InterruptedFieldState> InterruptedFieldRead::sent() const {
    auto keys = m_run.progress ? InterruptedFieldState::sent(*m_run.progress) : std::nullopt;
    if (!keys && (m_run.marksLeftAtAbort || m_story.marksLeft(m_run.request.token))) {
        // Loading marks no erase took back: the field holds them unless it tells otherwise.
        keys = InterruptedFieldState{Kind::marksLeft, std::nullopt};
    }
    return keys;
}

std::optional<InterruptedFieldState>
InterruptedFieldRead::read(const std::optional<InterruptedFieldState>& sent) {
    // Keys sent are not keys taken: the field's own text tells what became of the sentence.
    const auto* accessibility = m_run.request.delivery.accessibility();
    const auto& snapshot = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    const qint64 end = snapshot.caretUTF16 + snapshot.selectionLengthUTF16;
    const auto text = m_services.reader.textOf(snapshot);
    const auto found =
        text
            ? InterruptedFieldState::read(*text, snapshot.text.left(start),
                                          snapshot.text.mid(start, snapshot.caretUTF16 - start),
                                          snapshot.text.mid(end), AccessibilityReader::asTyped(m_run.english))
            : std::nullopt;
    // A page may replace its field by a copy (a form drawn again): the old one is gone or reads blank,
    // though no backspace of ours went out, and the field in its place holds the sentence as typed.
    if ((!found || found->sentenceLost()) && !(m_run.progress && m_run.progress->touched())) {
        if (auto copy = replacedByACopy()) {
            return copy;
        }
    }
    if (!found) {
        // All of the English went out: that much the keys tell of a field whose reports lag. Any other
        // count does not tell what the field holds: the user is told it could not be read.
        if (sent && sent->kind == Kind::englishTyped) {
            return sent;
        }
        return sent ? std::optional(InterruptedFieldState::unreadable()) : std::nullopt;
    }
    return found->kind == Kind::untouched ? std::nullopt : found;
}

std::optional<InterruptedFieldState> InterruptedFieldRead::replacedByACopy() const {
    const auto* accessibility = m_run.request.delivery.accessibility();
    if (!accessibility) {
        return std::nullopt;
    }
    const auto& then = accessibility->snapshot;
    const auto current =
        m_services.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout).snapshot();
    if (!current || current->processID != then.processID || current->element == then.element) {
        return std::nullopt;
    }
    if (current->text == then.text) {
        return InterruptedFieldState::replacedByACopy();
    }
    // A copy made after a loading mark of ours landed holds the sentence and our marks after it: told as
    // marks left, as the copy shows them.
    const auto marks = m_story.marksLeft(m_run.request.token);
    if (!marks) {
        return std::nullopt;
    }
    const qint64 start = accessibility->target.replacementRange.location;
    const QString sentence = then.text.mid(start, then.caretUTF16 - start);
    const auto copy =
        InterruptedFieldState::read(current->text, then.text.left(start), sentence,
                                    then.text.mid(then.caretUTF16 + then.selectionLengthUTF16), QString());
    if (!copy || copy->kind != Kind::marksLeft || !copy->shown) {
        return std::nullopt;
    }
    const QString typed = AccessibilityReader::asTyped(marks->left.characters.join(QString()));
    const QString rest = copy->shown->mid(sentence.size()).trimmed();
    const bool ours = !rest.isEmpty() && std::all_of(rest.cbegin(), rest.cend(), [&typed](QChar c) {
        return c == u' ' || typed.contains(c);
    });
    return ours ? copy : std::nullopt;
}

bool InterruptedFieldRead::keysNotShownYet(const std::optional<InterruptedFieldState>& state) const {
    if (!m_run.request.delivery.accessibility() || (state && !state->shown)) {
        return false; // known from the keys alone
    }
    return keysShown(state) < m_run.progress->deleted + m_run.progress->typed;
}

qsizetype InterruptedFieldRead::keysShown(const std::optional<InterruptedFieldState>& state) const {
    const auto& progress = *m_run.progress;
    const auto* accessibility = m_run.request.delivery.accessibility();
    const auto& snapshot = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    const qsizetype sentence = text::graphemeCount(snapshot.text.mid(start, snapshot.caretUTF16 - start));
    const qsizetype shown = state ? text::graphemeCount(*state->shown) : sentence;
    switch (state ? state->kind : Kind::untouched) {
    case Kind::untouched:
    case Kind::marksLeft:
    case Kind::unread:
    case Kind::replaced:
    case Kind::readsOtherwise:
        return 0;
    case Kind::sentencePartlyDeleted:
        return sentence - shown;
    case Kind::sentenceDeleted:
        return progress.toDelete;
    case Kind::englishPartlyTyped:
    case Kind::englishTyped:
        // The English and its space, of which only the part after what the sentence kept was typed.
        return progress.toDelete +
               std::max<qsizetype>(shown - (text::graphemeCount(m_run.english) + 1 - progress.toType), 0);
    }
    return 0;
}

bool InterruptedFieldRead::marksNotShownYet(const std::optional<InterruptedFieldState>& state,
                                            const ReplaceEngine::LeftInField& left,
                                            Nanoseconds waited) const {
    const auto landed = m_services.engine.charactersLanded(left);
    if (!state) {
        return !landed || !landed->isEmpty();
    }
    // Fewer marks than the desktop took: the field may publish the rest late. A key that went to the
    // field the user clicked into never shows, so this is given only a moment.
    const auto shown = marksShown(m_run.request, *state);
    return shown && landed && *shown < landed->size() && waited < kFieldLag.marksBehindWait;
}

std::optional<qsizetype> InterruptedFieldRead::marksShown(const SentenceCommandRequest& request,
                                                          const InterruptedFieldState& state) {
    const auto* accessibility = request.delivery.accessibility();
    if (state.kind != Kind::marksLeft || !state.shown || !accessibility) {
        return std::nullopt;
    }
    const auto& snapshot = accessibility->snapshot;
    const qint64 sentence = snapshot.caretUTF16 - accessibility->target.replacementRange.location;
    return text::graphemeCount(state.shown->mid(sentence).trimmed());
}

} // namespace quill
