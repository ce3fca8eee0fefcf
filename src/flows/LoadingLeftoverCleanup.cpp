#include "flows/LoadingLeftoverCleanup.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/FieldStory.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"

#include <algorithm>

namespace quill {

namespace {
/// After the focus comes back, the field's text and caret take a moment to be published.
constexpr Nanoseconds kReturnSettle = std::chrono::milliseconds(150);
/// The two reads of an unchanged field before the erase are this far apart.
constexpr Nanoseconds kEraseInterval = std::chrono::milliseconds(100);
} // namespace

LoadingLeftoverCleanup::LoadingLeftoverCleanup(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks,
                                               FieldStory& story)
    : m_services(services)
    , m_checks(std::move(checks))
    , m_story(story) {}

LoadingLeftoverCleanup::~LoadingLeftoverCleanup() = default;

LoadingLeftoverCleanup::Leftover* LoadingLeftoverCleanup::find(std::uint64_t id) const {
    const auto found = std::find_if(m_leftovers.begin(), m_leftovers.end(),
                                    [id](const auto& leftover) { return leftover->id == id; });
    return found == m_leftovers.end() ? nullptr : found->get();
}

void LoadingLeftoverCleanup::drop(std::uint64_t id) {
    const auto found = std::find_if(m_leftovers.begin(), m_leftovers.end(),
                                    [id](const auto& leftover) { return leftover->id == id; });
    if (found != m_leftovers.end()) {
        m_leftovers.erase(found); // its timers with it
    }
}

std::unique_ptr<TimerHandle> LoadingLeftoverCleanup::after(Nanoseconds delay, std::uint64_t id,
                                                           std::function<void(Leftover&)> action) {
    return m_services.clock.schedule(delay, [weak = weak_from_this(), id, action = std::move(action)] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto* leftover = self->find(id)) {
            action(*leftover);
        }
    });
}

std::uint64_t LoadingLeftoverCleanup::remember(const LeftMarks& marks, bool lookNow) {
    std::erase_if(m_leftovers,
                  [&marks](const auto& leftover) { return leftover->marks.sameFieldAs(marks.request); });
    auto leftover = std::make_unique<Leftover>(++m_lastID, marks);
    leftover->watchUntil = m_services.clock.uptime() + kAnswerWatch;
    Leftover& added = *m_leftovers.emplace_back(std::move(leftover));
    if (lookNow) {
        lookSoon(added, kReturnSettle);
    }
    return added.id;
}

std::optional<ReplaceEngine::LeftInField>
LoadingLeftoverCleanup::leftBy(const SentenceCommandToken& token) const {
    for (const auto& leftover : m_leftovers) {
        if (leftover->marks.request.token == token) {
            return leftover->marks.left;
        }
    }
    return std::nullopt;
}

void LoadingLeftoverCleanup::focusReturned(const std::optional<RunningApplication>& application) {
    if (!application) {
        return;
    }
    for (const auto& leftover : m_leftovers) {
        if (application->pid != leftover->marks.request.token.processID) {
            continue;
        }
        leftover->watchUntil = m_services.clock.uptime() + kAnswerWatch;
        if (leftover->erasing) {
            leftover->noticedDuringErase = true;
        } else {
            lookSoon(*leftover, kReturnSettle);
        }
    }
}

void LoadingLeftoverCleanup::lookSoon(Leftover& leftover, Nanoseconds delay) {
    leftover.lookTimer = after(delay, leftover.id, [this](Leftover& l) { look(l); });
}

void LoadingLeftoverCleanup::look(Leftover& leftover) {
    if (leftover.erasing) {
        return;
    }
    auto [seen, marks] = fieldLook(leftover);
    switch (seen) {
    case FieldLook::away:
        return; // the return is noticed
    case FieldLook::changed:
        keep(leftover.id, "field_changed");
        return;
    case FieldLook::unanswered:
    case FieldLook::caretElsewhere:
        if (m_services.clock.uptime() < leftover.watchUntil) {
            lookSoon(leftover, kAnswerPoll);
        }
        return;
    case FieldLook::holds:
        break;
    }
    // Another erase started now would cancel this one between its backspaces and count the characters
    // already erased again: the notices meanwhile wait for its end.
    leftover.erasing = true;
    auto& engine = m_services.engine;
    // Only from the very field, unchanged across two reads, still ending in exactly our characters right
    // after the sentence: those it shows, the run's keys all sent or withheld by now.
    engine.eraseLeftoverWhenSettled(
        ReplaceEngine::LeftInField{std::move(marks), {}},
        [checks = m_checks, request = leftover.marks.request, &engine] {
            return checks->sameFieldStillHolds(request, engine.loadingCharactersOnScreen().join(QString()));
        },
        [checks = m_checks] { return checks->fieldState(); }, kEraseInterval,
        [weak = weak_from_this(), id = leftover.id](std::optional<qsizetype> erased) {
            if (const auto self = weak.lock()) {
                self->eraseEnded(id, erased);
            }
        });
}

void LoadingLeftoverCleanup::eraseEnded(std::uint64_t id, std::optional<qsizetype> erased) {
    auto* leftover = find(id);
    if (!leftover) {
        return;
    }
    leftover->erasing = false;
    const bool noticed = std::exchange(leftover->noticedDuringErase, false);
    if (!erased) {
        // The field changed between the reads or did not settle: looked at again, and kept when it
        // changed for good.
        if (noticed || m_services.clock.uptime() < leftover->watchUntil) {
            lookSoon(*leftover, noticed ? kReturnSettle : kAnswerPoll);
        }
        return;
    }
    if (*erased > 0) {
        m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover erased"),
                                {{QStringLiteral("loading_chars"), static_cast<qlonglong>(*erased)}});
    }
    // The field holds the sentence as the user typed it, as when no command had run.
    drop(id);
}

std::pair<LoadingLeftoverCleanup::FieldLook, QStringList>
LoadingLeftoverCleanup::fieldLook(const Leftover& leftover) const {
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->pid != leftover.marks.request.token.processID) {
        return {FieldLook::away, {}};
    }
    const auto* accessibility = leftover.marks.request.delivery.accessibility();
    if (!accessibility) {
        return {FieldLook::away, {}};
    }
    // Keys still going out may yet change the field.
    const auto landed = m_services.engine.charactersLanded(leftover.marks.left);
    const auto probe = m_services.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    if (!landed || !probe.isAvailable()) {
        return {FieldLook::unanswered, {}};
    }
    const auto& now = *probe.snapshot();
    const auto& then = accessibility->snapshot;
    // The focus elsewhere says nothing of the field's text.
    if (now.processID != then.processID || !(now.element == then.element)) {
        return {FieldLook::away, {}};
    }
    auto marks = leftover.marks.in(now.text, landed);
    if (!marks && now.selectionLengthUTF16 == 0 && now.caretUTF16 >= 0 && now.caretUTF16 <= now.text.size()) {
        // What follows the caret is no mark of ours, and a field may add or drop a line break there (a
        // browser's last line): the marks are judged up to the caret, as their erase judges them.
        marks = leftover.marks.between(now.text.left(now.caretUTF16), QString(), landed);
    }
    if (!marks) {
        return {FieldLook::changed, {}};
    }
    const qint64 end = then.caretUTF16 + marks->join(QString()).size();
    if (now.selectionLengthUTF16 != 0 || now.caretUTF16 != end) {
        return {FieldLook::caretElsewhere, {}};
    }
    return {FieldLook::holds, std::move(*marks)};
}

void LoadingLeftoverCleanup::keep(std::uint64_t id, const char* reason) {
    const auto* leftover = find(id);
    if (!leftover) {
        return;
    }
    // Never erased blind: a user told of marks that are not taken back is told again, as the field
    // holds it now; the marks counted are those it shows.
    const auto& marks = leftover->marks;
    const bool toldBefore = m_story.toldOf(id);
    const auto field =
        marks.fieldNow(m_services.reader.textOf(marks.request.delivery.accessibility()->snapshot));
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover kept"),
                            {{QStringLiteral("reason"), QString::fromLatin1(reason)},
                             {QStringLiteral("loading_chars"), field ? marks.shownIn(*field) : 0}});
    if (toldBefore && field && marks.holdsAMark(*field)) {
        m_story.tellField(marks, *field);
    }
    drop(id);
}

} // namespace quill
