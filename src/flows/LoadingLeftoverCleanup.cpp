#include "flows/LoadingLeftoverCleanup.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"
#include "replacement/FieldLagPolicy.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace quill {

namespace {
/// After the focus comes back, the field's text and caret take a moment to be published.
constexpr Nanoseconds kReturnSettle = std::chrono::milliseconds(150);
/// The two reads of an unchanged field before the erase are this far apart.
constexpr Nanoseconds kEraseInterval = std::chrono::milliseconds(100);
/// How often the notice looks whether the run's last keys went out.
constexpr Nanoseconds kNoticePoll = std::chrono::milliseconds(50);
constexpr double kNoticeSeconds = 4;

bool sameField(const SentenceCommandRequest& a, const SentenceCommandRequest& b) {
    const auto* first = a.delivery.accessibility();
    const auto* second = b.delivery.accessibility();
    return first && second && first->snapshot.processID == second->snapshot.processID &&
           first->snapshot.element == second->snapshot.element;
}
} // namespace

LoadingLeftoverCleanup::LoadingLeftoverCleanup(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(std::move(checks)) {}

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

void LoadingLeftoverCleanup::remember(const SentenceCommandRequest& request, ReplaceEngine::LeftInField left,
                                      bool told, bool lookNow) {
    if (!request.delivery.accessibility()) {
        return; // a field that cannot be read is never erased
    }
    const auto earlier =
        std::find_if(m_leftovers.begin(), m_leftovers.end(),
                     [&request](const auto& leftover) { return sameField(leftover->request, request); });
    if (earlier != m_leftovers.end()) {
        m_leftovers.erase(earlier);
    }
    auto leftover = std::make_unique<Leftover>(
        ++m_lastID, request, std::move(left),
        InlineFeedbackArtifact::resolve(m_services.settingsStore.settings()).loading.characters, told);
    const Nanoseconds now = m_services.clock.uptime();
    leftover->watchUntil = now + kAnswerWatch;
    leftover->noticeUntil = now + kFieldLag.noticeWait;
    leftover->shownUntil = now + kFieldLag.shownWait;
    Leftover& added = *m_leftovers.emplace_back(std::move(leftover));
    if (!told) {
        // After the abort's own clean-up of the toasts.
        added.noticeTimer = after(Nanoseconds::zero(), added.id, [this](Leftover& l) { tellMarksLeft(l); });
    }
    if (lookNow) {
        lookSoon(added, kReturnSettle);
    }
}

void LoadingLeftoverCleanup::tellMarksLeft(Leftover& leftover) {
    const Nanoseconds now = m_services.clock.uptime();
    const auto again = [&](Nanoseconds delay) {
        leftover.noticeTimer = after(delay, leftover.id, [this](Leftover& l) { tellMarksLeft(l); });
    };
    const auto landed = m_services.engine.charactersLanded(leftover.left);
    if (!landed && now < leftover.noticeUntil) {
        again(kNoticePoll);
        return;
    }
    // The field itself tells what it holds, focused or not. Where it cannot be read, keys never confirmed
    // either way count as landed: better a word too many than marks left unsaid.
    QStringList marks = landed.value_or(leftover.left.characters);
    if (const auto text = m_services.reader.textOf(leftover.request.delivery.accessibility()->snapshot)) {
        if (auto shown = marksIn(leftover, *text, landed)) {
            // A key the desktop took that the field does not show yet may still be published. A backspace
            // of the loop's erase shows as a mark too many, but so does one that went to another window
            // as the focus moved: that is given only the notice's own wait.
            const bool behind = shown->size() < marks.size()
                                    ? now < leftover.shownUntil
                                    : landed && shown->size() > marks.size() && now < leftover.noticeUntil;
            if (behind) {
                // Past the notice's own wait the user is told what the field shows by now, and told again
                // should it show more: a word late is no word to someone who just left the field.
                if (now >= leftover.noticeUntil && !shown->isEmpty()) {
                    reportMarks(leftover, *shown);
                }
                again(now < leftover.noticeUntil ? kNoticePoll : kFieldLag.noticeShownPoll);
                return;
            }
            marks = std::move(*shown);
        } else if (const auto field = fieldNow(leftover)) {
            // The field reads otherwise than the sentence and marks: told as it reads.
            tellField(leftover, *field);
            leftover.noticeGiven = true;
            return;
        }
    }
    if (marks.isEmpty()) {
        return;
    }
    reportMarks(leftover, marks);
}

void LoadingLeftoverCleanup::reportMarks(Leftover& leftover, const QStringList& marks) {
    if (leftover.noticeGiven && leftover.marksTold == marks) {
        return; // told as it stands
    }
    // What the user finds in the field: the sentence, then our marks.
    const auto& snapshot = leftover.request.delivery.accessibility()->snapshot;
    const qint64 start = leftover.request.delivery.accessibility()->target.replacementRange.location;
    const QString field = snapshot.text.mid(start, snapshot.caretUTF16 - start) + marks.join(QString());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover reported"),
                            {{QStringLiteral("loading_chars"), static_cast<qlonglong>(marks.size())}});
    m_services.toasts.show(QStringLiteral("当前句处理失败"), field, kNoticeSeconds);
    leftover.noticeGiven = true;
    leftover.marksTold = marks;
}

void LoadingLeftoverCleanup::toldOf(const SentenceCommandToken& token) {
    for (const auto& leftover : m_leftovers) {
        if (leftover->request.token == token) {
            leftover->told = true;
            leftover->noticeTimer.reset();
        }
    }
}

std::optional<ReplaceEngine::LeftInField>
LoadingLeftoverCleanup::leftBy(const SentenceCommandToken& token) const {
    for (const auto& leftover : m_leftovers) {
        if (leftover->request.token == token) {
            return leftover->left;
        }
    }
    return std::nullopt;
}

void LoadingLeftoverCleanup::focusReturned(const std::optional<RunningApplication>& application) {
    if (!application) {
        return;
    }
    for (const auto& leftover : m_leftovers) {
        if (application->pid != leftover->request.token.processID) {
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
        [checks = m_checks, request = leftover.request, &engine] {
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
    if (!front || front->pid != leftover.request.token.processID) {
        return {FieldLook::away, {}};
    }
    const auto* accessibility = leftover.request.delivery.accessibility();
    if (!accessibility) {
        return {FieldLook::away, {}};
    }
    // Keys still going out may yet change the field.
    const auto landed = m_services.engine.charactersLanded(leftover.left);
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
    auto marks = marksIn(leftover, now.text, landed);
    if (!marks && now.selectionLengthUTF16 == 0 && now.caretUTF16 >= 0 && now.caretUTF16 <= now.text.size()) {
        // What follows the caret is no mark of ours, and a field may add or drop a line break there (a
        // browser's last line): the marks are judged up to the caret, as their erase judges them.
        marks = marksBetween(leftover, now.text.left(now.caretUTF16), QString(), landed);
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

std::optional<QStringList> LoadingLeftoverCleanup::marksIn(const Leftover& leftover, const QString& text,
                                                           const std::optional<QStringList>& landed) {
    const auto& then = leftover.request.delivery.accessibility()->snapshot;
    return marksBetween(leftover, text, then.text.mid(then.caretUTF16 + then.selectionLengthUTF16), landed);
}

std::optional<QStringList> LoadingLeftoverCleanup::marksBetween(const Leftover& leftover, const QString& text,
                                                                const QString& after,
                                                                const std::optional<QStringList>& landed) {
    const auto& then = leftover.request.delivery.accessibility()->snapshot;
    const QString before = then.text.left(then.caretUTF16);
    if (text.size() < before.size() + after.size() || !text.startsWith(before) || !text.endsWith(after)) {
        return std::nullopt;
    }
    const QString shown = text.mid(before.size(), text.size() - before.size() - after.size());
    // The marks are typed in order and erased from the last: the field holds the first of them. The
    // field is read with its spaces as typed, and the marks are compared the same way.
    // A key counted as erased may have been withheld, and one counted as typed may still come: the
    // marks the field shows are the first of the loading mark in any case.
    for (const QStringList& typed :
         {landed.value_or(QStringList()), leftover.left.characters, leftover.loop}) {
        QString joined;
        for (qsizetype count = 0;; ++count) {
            if (joined == shown) {
                return typed.first(count);
            }
            if (count == typed.size() || joined.size() >= shown.size()) {
                break;
            }
            joined += AccessibilityReader::asTyped(typed[count]);
        }
    }
    return std::nullopt;
}

void LoadingLeftoverCleanup::keep(std::uint64_t id, const char* reason) {
    const auto* leftover = find(id);
    if (!leftover) {
        return;
    }
    // Never erased blind: a user told of marks that are not taken back is told again, as the field
    // holds it now; the marks counted are those it shows.
    const bool toldBefore = leftover->noticeGiven || leftover->told;
    const auto field = fieldNow(*leftover);
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover kept"),
                            {{QStringLiteral("reason"), QString::fromLatin1(reason)},
                             {QStringLiteral("loading_chars"), field ? marksShown(*leftover, *field) : 0}});
    if (toldBefore && field && holdsAMark(*leftover, *field)) {
        tellField(*leftover, *field);
    }
    drop(id);
}

bool LoadingLeftoverCleanup::holdsAMark(const Leftover& leftover, const QString& field) {
    const auto& accessibility = *leftover.request.delivery.accessibility();
    const qint64 start = accessibility.target.replacementRange.location;
    const QString sentence =
        accessibility.snapshot.text.mid(start, accessibility.snapshot.caretUTF16 - start);
    const QString rest = field.startsWith(sentence) ? field.mid(sentence.size()) : field;
    const QString typed =
        AccessibilityReader::asTyped((leftover.left.characters + leftover.loop).join(QString()));
    return std::any_of(rest.cbegin(), rest.cend(),
                       [&typed](QChar c) { return c != u' ' && typed.contains(c); });
}

qlonglong LoadingLeftoverCleanup::marksShown(const Leftover& leftover, const QString& field) {
    if (!holdsAMark(leftover, field)) {
        return 0;
    }
    const auto& accessibility = *leftover.request.delivery.accessibility();
    const qint64 start = accessibility.target.replacementRange.location;
    const QString sentence =
        accessibility.snapshot.text.mid(start, accessibility.snapshot.caretUTF16 - start);
    return field.startsWith(sentence) ? text::graphemeCount(field.mid(sentence.size()).trimmed()) : 0;
}

void LoadingLeftoverCleanup::tellField(const Leftover& leftover, const QString& field) {
    const auto& accessibility = *leftover.request.delivery.accessibility();
    const auto& snapshot = accessibility.snapshot;
    const qint64 start = accessibility.target.replacementRange.location;
    const QString sentence = snapshot.text.mid(start, snapshot.caretUTF16 - start);
    LogContext context{{QStringLiteral("field_changed"), true}};
    if (field.startsWith(sentence)) {
        // What follows the sentence is what is left of the marks.
        context.insert(QStringLiteral("loading_chars"),
                       static_cast<qlonglong>(text::graphemeCount(field.mid(sentence.size()).trimmed())));
    }
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover reported"),
                            context);
    m_services.toasts.show(QStringLiteral("当前句处理失败"), field, kNoticeSeconds);
}

std::optional<QString> LoadingLeftoverCleanup::fieldNow(const Leftover& leftover) const {
    const auto* accessibility = leftover.request.delivery.accessibility();
    const auto text = m_services.reader.textOf(accessibility->snapshot);
    const auto& then = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    const QString before = then.text.left(start);
    const QString after = then.text.mid(then.caretUTF16 + then.selectionLengthUTF16);
    if (!text || text->size() < before.size() + after.size() || !text->startsWith(before) ||
        !text->endsWith(after)) {
        return std::nullopt;
    }
    const QString shown = text->mid(before.size(), text->size() - before.size() - after.size());
    // The sentence as the user typed it needs no word.
    if (shown == then.text.mid(start, then.caretUTF16 - start) || shown.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return shown;
}

} // namespace quill
