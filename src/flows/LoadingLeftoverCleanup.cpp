#include "flows/LoadingLeftoverCleanup.h"

#include "diagnostics/Logger.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"

namespace quill {

namespace {
/// After the focus comes back, the field's text and caret take a moment to be published.
constexpr Nanoseconds kReturnSettle = std::chrono::milliseconds(150);
/// The two reads of an unchanged field before the erase are this far apart.
constexpr Nanoseconds kEraseInterval = std::chrono::milliseconds(100);
} // namespace

LoadingLeftoverCleanup::LoadingLeftoverCleanup(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(std::move(checks)) {}

// A held result is dropped unsettled: the services that would settle it may be gone already.
LoadingLeftoverCleanup::~LoadingLeftoverCleanup() = default;

void LoadingLeftoverCleanup::remember(const SentenceCommandRequest& request, ReplaceEngine::LeftInField left,
                                      bool told, bool lookNow) {
    release();
    m_leftover = Leftover{
        request, std::move(left), told, std::nullopt, false, false, m_services.clock.uptime() + kAnswerWatch};
    m_timer.reset();
    if (lookNow) {
        lookSoon(kReturnSettle);
    }
}

bool LoadingLeftoverCleanup::hold(const SentenceCommandToken& token, UndeliveredResult result) {
    if (!m_leftover || !(m_leftover->request.token == token) || m_leftover->told || m_leftover->held) {
        return false;
    }
    m_leftover->held = std::move(result);
    m_holdTimer = m_services.clock.schedule(kHoldLimit, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->m_leftover || !self->m_leftover->held) {
            return;
        }
        // A user who never left hears of it now; one who left does not come back to it.
        const auto held = std::exchange(self->m_leftover->held, std::nullopt);
        if (!held->focusLeft && held->tell) {
            held->tell();
        } else if (held->release) {
            held->release();
        }
    });
    return true;
}

void LoadingLeftoverCleanup::forget() {
    release();
    m_leftover.reset();
    m_timer.reset();
}

void LoadingLeftoverCleanup::focusReturned(const std::optional<RunningApplication>& application) {
    if (!m_leftover || !application || application->pid != m_leftover->request.token.processID) {
        return;
    }
    m_leftover->watchUntil = m_services.clock.uptime() + kAnswerWatch;
    if (m_leftover->erasing) {
        m_leftover->noticedDuringErase = true;
        return;
    }
    lookSoon(kReturnSettle);
}

void LoadingLeftoverCleanup::lookSoon(Nanoseconds delay) {
    m_timer = m_services.clock.schedule(delay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->look();
        }
    });
}

void LoadingLeftoverCleanup::look() {
    if (!m_leftover || m_leftover->erasing) {
        return;
    }
    switch (fieldLook(*m_leftover)) {
    case FieldLook::away:
        return; // the return is noticed
    case FieldLook::changed:
        keep("field_changed");
        return;
    case FieldLook::unanswered:
        if (m_services.clock.uptime() < m_leftover->watchUntil) {
            lookSoon(kAnswerPoll);
        }
        return;
    case FieldLook::holds:
        break;
    }
    // Another erase started now would cancel this one between its backspaces and count the characters
    // already erased again: the notices meanwhile wait for its end.
    m_leftover->erasing = true;
    auto& engine = m_services.engine;
    // Only from the very field, unchanged across two reads, still ending in exactly our characters right
    // after the sentence.
    engine.eraseLeftoverWhenSettled(
        m_leftover->left,
        [checks = m_checks, request = m_leftover->request, &engine] {
            return checks->sameFieldStillHolds(request, engine.loadingCharactersOnScreen().join(QString()));
        },
        [checks = m_checks] { return checks->fieldState(); }, kEraseInterval,
        [weak = weak_from_this(), token = m_leftover->request.token](std::optional<qsizetype> erased) {
            if (const auto self = weak.lock()) {
                self->eraseEnded(token, erased);
            }
        });
}

void LoadingLeftoverCleanup::eraseEnded(const SentenceCommandToken& token, std::optional<qsizetype> erased) {
    if (!m_leftover || !(m_leftover->request.token == token)) {
        return;
    }
    m_leftover->erasing = false;
    const bool noticed = std::exchange(m_leftover->noticedDuringErase, false);
    if (!erased) {
        // The field changed between the reads or did not settle: looked at again, and kept when it
        // changed for good.
        if (noticed || m_services.clock.uptime() < m_leftover->watchUntil) {
            lookSoon(noticed ? kReturnSettle : kAnswerPoll);
        }
        return;
    }
    if (*erased > 0) {
        m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover erased"),
                                {{QStringLiteral("loading_chars"), static_cast<qlonglong>(*erased)}});
    }
    // The field holds the sentence as the user typed it, as when no command had run; a user who never
    // left it still hears of the result.
    auto held = std::exchange(m_leftover->held, std::nullopt);
    m_leftover.reset();
    m_timer.reset();
    m_holdTimer.reset();
    if (held && !held->focusLeft && held->tell) {
        held->tell();
    } else if (held && held->release) {
        held->release();
    }
}

LoadingLeftoverCleanup::FieldLook LoadingLeftoverCleanup::fieldLook(const Leftover& leftover) const {
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->pid != leftover.request.token.processID) {
        return FieldLook::away;
    }
    const auto* accessibility = leftover.request.delivery.accessibility();
    if (!accessibility) {
        return FieldLook::away;
    }
    const auto marks = m_services.engine.charactersLanded(leftover.left);
    const auto probe = m_services.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    if (!marks || !probe.isAvailable()) {
        return FieldLook::unanswered;
    }
    const auto& now = *probe.snapshot();
    const auto& then = accessibility->snapshot;
    if (now.processID != then.processID || !(now.element == then.element)) {
        return FieldLook::away;
    }
    const QString expected = then.text.left(then.caretUTF16) + marks->join(QString());
    const bool holds = now.selectionLengthUTF16 == 0 && now.caretUTF16 <= now.text.size() &&
                       QStringView(now.text).left(now.caretUTF16) == expected;
    return holds ? FieldLook::holds : FieldLook::changed;
}

void LoadingLeftoverCleanup::keep(const char* reason) {
    m_services.logger.write(
        LogLevel::Info, QStringLiteral("[sentence-command] loading leftover kept"),
        {{QStringLiteral("reason"), QString::fromLatin1(reason)},
         {QStringLiteral("loading_chars"), static_cast<qlonglong>(m_leftover->left.characters.size())}});
    // Never erased blind: the user hears once of the result the field did not get.
    auto held = std::exchange(m_leftover->held, std::nullopt);
    m_leftover.reset();
    m_timer.reset();
    m_holdTimer.reset();
    if (held && held->tell) {
        held->tell();
    }
}

void LoadingLeftoverCleanup::release() {
    m_holdTimer.reset();
    if (!m_leftover) {
        return;
    }
    auto held = std::exchange(m_leftover->held, std::nullopt);
    if (held && held->release) {
        held->release();
    }
}

} // namespace quill
