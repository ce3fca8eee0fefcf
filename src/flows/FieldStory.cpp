#include "flows/FieldStory.h"

#include "flows/LoadingLeftoverCleanup.h"
#include "input/AccessibilityReader.h"
#include "replacement/FieldLagPolicy.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

#include <algorithm>

namespace quill {

namespace {
/// How often the notice looks whether the run's last keys went out.
constexpr Nanoseconds kNoticePoll = std::chrono::milliseconds(50);
constexpr double kNoticeSeconds = 4;
const QString kFailed = QStringLiteral("当前句处理失败");
} // namespace

FieldStory::FieldStory(const SentenceCommandServices& services, std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_cleanup(std::make_shared<LoadingLeftoverCleanup>(services, std::move(checks), *this)) {}

FieldStory::~FieldStory() = default;

std::optional<FieldStory::RunMarks> FieldStory::marksLeft(const SentenceCommandToken& token) const {
    auto left = m_latest && *m_latest == token ? m_services.engine.charactersLeftInField()
                                               : ReplaceEngine::LeftInField{};
    if (!left.isEmpty()) {
        return RunMarks{std::move(left), false};
    }
    auto handed = m_cleanup->leftBy(token);
    if (handed && !handed->isEmpty()) {
        return RunMarks{std::move(*handed), true};
    }
    return std::nullopt;
}

void FieldStory::handOver(const SentenceCommandRequest& request, bool told, bool lookNow) {
    if (!request.delivery.accessibility()) {
        return; // a field that cannot be read is never erased
    }
    auto left = m_services.engine.charactersLeftInField();
    if (left.isEmpty()) {
        return;
    }
    LeftMarks marks{request, std::move(left),
                    InlineFeedbackArtifact::resolve(m_services.settingsStore.settings()).loading.characters};
    // Marks its run already told of stay told when an abort hands them over again.
    told = told || std::any_of(m_accounts.begin(), m_accounts.end(), [&request](const auto& account) {
               return account->told && account->marks.request.token == request.token;
           });
    // Accounts of records the clean-up no longer keeps, or keeps no more for this field, go.
    std::erase_if(m_accounts, [this, &request](const auto& account) {
        return account->marks.sameFieldAs(request) || !m_cleanup->keeps(account->leftover);
    });
    const std::uint64_t leftover = m_cleanup->remember(marks, lookNow);
    const Nanoseconds now = m_services.clock.uptime();
    Account& added = *m_accounts.emplace_back(
        std::make_unique<Account>(leftover, std::move(marks), told, false, QStringList(),
                                  now + kFieldLag.noticeWait, now + kFieldLag.shownWait));
    if (!told) {
        // After the abort's own clean-up of the toasts.
        noticeAfter(added, Nanoseconds::zero());
    }
}

FieldStory::TellingHold::TellingHold(std::weak_ptr<FieldStory> story, SentenceCommandToken token)
    : m_story(std::move(story))
    , m_token(std::move(token)) {
    if (const auto held = m_story.lock()) {
        held->m_holds.push_back(m_token);
    }
}

FieldStory::TellingHold::~TellingHold() {
    const auto story = m_story.lock();
    if (!story) {
        return; // moved from, or the story is gone
    }
    auto& holds = story->m_holds;
    if (const auto found = std::find(holds.begin(), holds.end(), m_token); found != holds.end()) {
        holds.erase(found);
    }
}

FieldStory::TellingHold FieldStory::holdTelling(const SentenceCommandToken& token) {
    return {weak_from_this(), token};
}

bool FieldStory::held(const SentenceCommandToken& token) const {
    return std::find(m_holds.begin(), m_holds.end(), token) != m_holds.end();
}

void FieldStory::runTells(const SentenceCommandRequest& request) {
    // The engine's marks are a newer command's once one started: never taken for this field's.
    if (m_latest && *m_latest == request.token && !m_services.engine.charactersLeftInField().isEmpty()) {
        handOver(request, true, true);
        return;
    }
    // Handed over already by the abort that stopped the engine.
    for (const auto& account : m_accounts) {
        if (account->marks.request.token == request.token) {
            account->told = true;
            account->noticeTimer.reset();
        }
    }
}

bool FieldStory::toldOf(std::uint64_t leftover) const {
    const auto* account = find(leftover);
    return account && (account->noticeGiven || account->told);
}

void FieldStory::focusReturned(const std::optional<RunningApplication>& application) {
    m_cleanup->focusReturned(application);
}

QStringList FieldStory::characters() const {
    return m_cleanup->characters();
}

FieldStory::Account* FieldStory::find(std::uint64_t leftover) const {
    const auto found = std::find_if(m_accounts.begin(), m_accounts.end(), [leftover](const auto& account) {
        return account->leftover == leftover;
    });
    return found == m_accounts.end() ? nullptr : found->get();
}

void FieldStory::noticeAfter(Account& account, Nanoseconds delay) {
    account.noticeTimer =
        m_services.clock.schedule(delay, [weak = weak_from_this(), leftover = account.leftover] {
            const auto self = weak.lock();
            if (!self || !self->m_cleanup->keeps(leftover)) {
                return; // taken back or kept as the field changed: told there
            }
            if (auto* account = self->find(leftover)) {
                self->notice(*account);
            }
        });
}

void FieldStory::notice(Account& account) {
    if (held(account.marks.request.token)) {
        noticeAfter(account, kNoticePoll); // its run may yet tell of them
        return;
    }
    const Nanoseconds now = m_services.clock.uptime();
    const auto landed = m_services.engine.charactersLanded(account.marks.left);
    if (!landed && now < account.noticeUntil) {
        noticeAfter(account, kNoticePoll);
        return;
    }
    // The field itself tells what it holds, focused or not. Where it cannot be read, keys never confirmed
    // either way count as landed: better a word too many than marks left unsaid.
    QStringList marks = landed.value_or(account.marks.left.characters);
    const auto& snapshot = account.marks.request.delivery.accessibility()->snapshot;
    if (const auto text = m_services.reader.textOf(snapshot)) {
        auto shown = account.marks.in(*text, landed);
        if (!shown) {
            if (const auto field = account.marks.fieldNow(m_services.reader.textOf(snapshot))) {
                // The field reads otherwise than the sentence and marks: told as it reads.
                tellField(account.marks, *field);
                account.noticeGiven = true;
                return;
            }
        } else if (waitsForShown(account, *shown, marks.size(), landed.has_value(), now)) {
            return;
        } else {
            marks = std::move(*shown);
        }
    }
    if (!marks.isEmpty()) {
        tellMarks(account, marks);
    }
}

bool FieldStory::waitsForShown(Account& account, const QStringList& shown, qsizetype landedMarks, bool known,
                               Nanoseconds now) {
    // A key the desktop took that the field does not show yet may still be published. A backspace of the
    // loop's erase shows as a mark too many, but so does one that went to another window as the focus
    // moved: that is given only the notice's own wait.
    const bool behind = shown.size() < landedMarks
                            ? now < account.shownUntil
                            : known && shown.size() > landedMarks && now < account.noticeUntil;
    if (!behind) {
        return false;
    }
    // Past the notice's own wait the user is told what the field shows by now, and told again should it
    // show more: a word late is no word to someone who just left the field.
    if (now >= account.noticeUntil && !shown.isEmpty()) {
        tellMarks(account, shown);
    }
    noticeAfter(account, now < account.noticeUntil ? kNoticePoll : kFieldLag.noticeShownPoll);
    return true;
}

void FieldStory::tellMarks(Account& account, const QStringList& marks) {
    if (account.noticeGiven && account.marksTold == marks) {
        return; // told as it stands
    }
    // What the user finds in the field: the sentence, then our marks.
    tell(account.marks.sentenceWith(marks),
         {{QStringLiteral("loading_chars"), static_cast<qlonglong>(marks.size())}});
    account.noticeGiven = true;
    account.marksTold = marks;
}

void FieldStory::tellField(const LeftMarks& marks, const QString& field) {
    LogContext context{{QStringLiteral("field_changed"), true}};
    if (const auto after = marks.afterSentence(field)) {
        // What follows the sentence is what is left of the marks.
        context.insert(QStringLiteral("loading_chars"), *after);
    }
    tell(field, context);
}

void FieldStory::tell(const QString& field, const LogContext& context) {
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading leftover reported"),
                            context);
    m_services.toasts.show(kFailed, field, kNoticeSeconds);
}

} // namespace quill
