/*
 * Translates the text selected in the front application and brings the English back by a paste or
 * on the clipboard. A run checks the focused field, takes the selection with a synthetic copy (in
 * a terminal, from the desktop's selection), then checks the text itself before the request goes
 * out. The result is pasted only while the focused field still matches the one probed at the
 * start. One `Run` carries the state through these steps. A new trigger stops the run before it,
 * while copies still on their way stay counted across runs.
 */
#include "flows/HotkeyTranslationCoordinator.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/SentenceTranslating.h"
#include "flows/StatusBarPresenting.h"
#include "flows/TerminalApplications.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/ContextSafetyPolicy.h"
#include "platform/ClipboardSnapshot.h"
#include "platform/KeyPoster.h"
#include "platform/Pasteboard.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QUuid>
#include <algorithm>

namespace quill {

namespace {

const QString kSkipped = QStringLiteral("translation skipped");
const QString kNoSelection = QStringLiteral("no selection detected");
const QString kFallbackArmed = QStringLiteral("translation write-back fallback armed");
const QString kMissingChinese = QStringLiteral("翻译失败 (E20)");
const QString kClipboardWriteFailed = QStringLiteral("无法写入剪贴板，未替换");

LogContext reason(const QString& value) {
    return {{QStringLiteral("reason"), value}};
}

// A callback that is not set is skipped.
template <typename Callback, typename... Args> void call(const Callback& callback, Args&&... args) {
    if (callback) {
        callback(std::forward<Args>(args)...);
    }
}

} // namespace

/// The state of one run; nothing of it outlives the run.
struct HotkeyTranslationCoordinator::Run {
    /// What the clipboard held before the synthetic copy.
    struct PriorClipboard {
        bool concealed = false;
        /// Every format; absent for a concealed secret, which is never read.
        std::optional<ClipboardSnapshot> contents;
    };

    Nanoseconds triggeredAt{};
    AppSettings settings;
    // The change count before the synthetic copy. A copy with nothing selected leaves it
    // unchanged, which is how an empty selection is noticed.
    qint64 initialChangeCount = 0;
    PriorClipboard prior;
    ContextSnapshot snapshot;
    // Kept only for a readable field outside a terminal. Without it the fallback is armed and
    // nothing is pasted.
    std::optional<FocusedTextProbeSnapshot> probe;
    /// The selection is a terminal's: taken as the desktop holds it, never copied or pasted with keys.
    bool inTerminal = false;
    // Decided before the request goes out. Once true, the English is left on the clipboard even if
    // the field matches again later.
    bool fallbackArmed = false;
    // The text with its surrounding whitespace: this form is counted, sent and written to the
    // history. `trimmed` serves the checks for empty, secret and unchanged text.
    QString selection;
    QString trimmed;
    qint64 characters = 0;
    Nanoseconds requestPreparedAt{};
    Nanoseconds requestSentAt{};
    qint64 elapsedMs = 0;
    // Set only when the model returned a text. From then on the run owes the translator one
    // settlement, either `confirmDelivery` or `cancelDelivery`.
    std::optional<TranslationOutput> output;
};

HotkeyTranslationCoordinator::HotkeyTranslationCoordinator(Key, Services services)
    : m_services(services) {}

// The coordinator has to be owned by a `shared_ptr`, because `trigger` calls `shared_from_this`.
std::shared_ptr<HotkeyTranslationCoordinator> HotkeyTranslationCoordinator::create(Services services) {
    return std::make_shared<HotkeyTranslationCoordinator>(Key{}, services);
}

// The time is read before the earlier run is stopped and the new one spawned, so the latencies
// count from the trigger itself. The task's callable holds a shared pointer to the coordinator.
void HotkeyTranslationCoordinator::trigger() {
    const Nanoseconds triggeredAt = m_services.clock.uptime();
    m_currentTask.cancel();
    m_currentTask = TaskHandle<void>::spawn([self = shared_from_this(), triggeredAt](std::stop_token stop) {
        return self->run(triggeredAt, std::move(stop));
    });
}

// Resets the status here because a run that notices its stop request returns without touching it.
void HotkeyTranslationCoordinator::cancel() {
    m_currentTask.cancel();
    m_currentTask = {};
    resetStatus();
}

// `Run` lives in this coroutine's frame. The helpers take it by reference and are awaited before
// this function returns, so those references stay valid.
QCoro::Task<void> HotkeyTranslationCoordinator::run(Nanoseconds triggeredAt, std::stop_token stop) {
    auto& logger = m_services.logger;
    auto& pasteboard = m_services.pasteboard;
    auto& reader = m_services.reader;

    Run run;
    run.triggeredAt = triggeredAt;
    run.settings = m_services.settingsStore.settings();
    run.initialChangeCount = pasteboard.changeCount();

    // Requested before the reads below. The application is not waited for, so this run may still
    // find the field unavailable and end on the clipboard.
    if (const auto front = m_services.workspace.frontmostApplication()) {
        m_services.electron.enableIfNeeded(*front);
        run.inTerminal = isTerminalApplication(front->bundleIdentifier);
    }

    // This check and the probe's sensitive case both end the run before any key is posted, so
    // nothing is copied from such a field.
    run.snapshot = reader.readContextSnapshot(0);
    if (run.snapshot.isSensitive) {
        call(m_callbacks.onTranslationSensitiveInput);
        resetStatus();
        logger.write(LogLevel::Info, kSkipped, reason(QStringLiteral("sensitive_input")));
        co_return;
    }

    const auto probe = reader.readFocusedTextForProbe(kProbeTimeout);
    switch (probe.kind()) {
    case FocusedTextProbeResult::Kind::sensitive:
        call(m_callbacks.onTranslationSensitiveInput);
        resetStatus();
        logger.write(LogLevel::Info, kSkipped, reason(QStringLiteral("sensitive_target")));
        co_return;
    // An unreadable field does not end the run: without a probe the translation goes ahead and its
    // result stays on the clipboard.
    case FocusedTextProbeResult::Kind::unavailable:
        logger.write(LogLevel::Info, kFallbackArmed, reason(QStringLiteral("target_unavailable")));
        break;
    case FocusedTextProbeResult::Kind::available:
        run.probe = probe.snapshot();
        break;
    }

    resetStatus();
    call(m_callbacks.onTranslationStart);

    if (run.inTerminal) {
        // Ctrl+C would interrupt the terminal's program and Ctrl+V would be typed to it: the selection is
        // read where the terminal keeps it, and the English is left on the clipboard.
        if (run.probe) {
            logger.write(LogLevel::Info, kFallbackArmed, reason(QStringLiteral("terminal")));
            run.probe.reset();
        }
        run.selection = pasteboard.selectedText().value_or(QString());
    } else {
        auto copied = copyTheSelection(run, stop);
        if (!co_await copied) {
            co_return;
        }
    }
    run.trimmed = text::trimmed(run.selection);
    if (run.trimmed.isEmpty()) {
        call(m_callbacks.onTranslationNoSelection);
        resetStatus();
        logger.write(LogLevel::Info, kNoSelection);
        co_return;
    }

    // The field passed its checks, but the text and its source are checked again before anything
    // is sent. The clipboard's concealed mark says nothing about a terminal's selection, which was
    // not taken from the clipboard, so it is left out there.
    const bool sensitiveSelection =
        ContextSafetyPolicy::isSensitiveApplication(run.snapshot.scope.bundleID) ||
        (!run.inTerminal && pasteboard.isConcealed()) || ContextSafetyPolicy::containsSecret(run.trimmed);
    if (sensitiveSelection) {
        restoreClipboard(run);
        call(m_callbacks.onTranslationSensitiveInput);
        resetStatus();
        logger.write(LogLevel::Info, kSkipped, reason(QStringLiteral("sensitive_selection")));
        co_return;
    }
    auto continuing = continueWithTheSelection(run, stop);
    co_await continuing;
}

// Returns false when the run is over, either stopped or with nothing selected; `copySelection` has
// then done the reporting, and the caller just returns.
QCoro::Task<bool> HotkeyTranslationCoordinator::copyTheSelection(Run& run, std::stop_token stop) {
    auto& pasteboard = m_services.pasteboard;
    auto& monitor = m_services.clipboardMonitor;
    // Kept so that a refused selection can be taken off the clipboard again; a concealed secret is
    // never read.
    run.prior.concealed = pasteboard.isConcealed();
    if (!run.prior.concealed) {
        run.prior.contents = pasteboard.save();
    }
    // Announced before `copySelection` posts the keys, so that the monitor knows of the copy
    // before the clipboard can change. Each false return of `copySelection` withdraws the
    // announcement, and success is closed by `takeOverInternalCopy`.
    monitor.beginInternalCopy(run.initialChangeCount, kInternalCopyGrace);
    auto copying = copySelection(run.initialChangeCount, stop);
    if (!co_await copying) {
        co_return false;
    }
    monitor.takeOverInternalCopy();
    run.selection = pasteboard.string().value_or(QString());
    co_return true;
}

QCoro::Task<void> HotkeyTranslationCoordinator::continueWithTheSelection(Run& run, std::stop_token stop) {
    auto& logger = m_services.logger;
    auto& reader = m_services.reader;
    // The copy took time, so the focus may have moved since the probe. A field that no longer
    // matches does not stop the translation, it only rules out the paste.
    if (!run.probe) {
        run.fallbackArmed = true;
    } else if (reader.stillMatchesFocusedField(*run.probe)) {
        run.fallbackArmed = false;
    } else {
        logger.write(LogLevel::Info, kFallbackArmed, reason(QStringLiteral("target_changed_before_request")));
        run.fallbackArmed = true;
    }

    // Counts graphemes of the untrimmed selection, so surrounding whitespace counts too. The limit
    // itself is allowed: with a limit of 500, 500 characters pass and 501 are refused.
    run.characters = text::graphemeCount(run.selection);
    const qint64 limit = run.settings.inputLengthLimit;
    if (run.characters > limit) {
        restoreClipboard(run);
        call(m_callbacks.onTranslationTooLong);
        resetStatus();
        logger.write(LogLevel::Info, QStringLiteral("selection too long"),
                     {{QStringLiteral("chars"), run.characters}, {QStringLiteral("limit"), limit}});
        co_return;
    }

    logger.write(LogLevel::Info, QStringLiteral("translating"),
                 {{QStringLiteral("chars"), run.characters},
                  {QStringLiteral("proofread_after_translation"), run.settings.proofreadAfterTranslation}});

    // Two times are taken because choosing the context lies between them. With the trigger at 0
    // ms, the text ready at 120, the request sent at 125 and the answer at 925, the log shows
    // `text_ready_ms` 120, `request_ms` 800 and `elapsed_ms` 925.
    run.requestPreparedAt = m_services.clock.uptime();
    auto context = m_services.contextEngine.select(run.snapshot, ContextRoute::command, run.selection,
                                                   std::nullopt, m_services.clock.now());
    run.requestSentAt = m_services.clock.uptime();

    SentenceTranslating::Request request;
    request.text = run.selection;
    request.proofreadAfterTranslation = run.settings.proofreadAfterTranslation;
    request.shuangpin = run.settings.shuangpin;
    // Requested whatever the settings say, since `deliver` needs the Chinese text for its
    // callbacks.
    request.includeChineseTranslation = true;
    request.context = std::move(context);
    request.interactionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto translating = m_services.translator.performCommandTranslation(std::move(request), stop);
    const TranslationResult result = co_await translating;

    // A stopped run shows nothing and writes no history, as the status may belong to a newer run
    // by now. An output that did arrive is still settled, as cancelled.
    if (stop.stop_requested()) {
        if (result.ok() && result.value().isOk()) {
            auto cancelling = m_services.translator.cancelDelivery(*result.value().output());
            co_await cancelling;
        }
        co_return;
    }

    run.elapsedMs = msSince(run.triggeredAt);
    logger.write(LogLevel::Info, QStringLiteral("[latency] response_completed"),
                 {{QStringLiteral("path"), QStringLiteral("hotkey")},
                  {QStringLiteral("elapsed_ms"), run.elapsedMs},
                  {QStringLiteral("text_ready_ms"),
                   std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           run.requestPreparedAt - run.triggeredAt)
                                           .count())},
                  {QStringLiteral("request_ms"), msSince(run.requestSentAt)}});

    if (!result.ok()) {
        const QString message = result.error().message;
        call(m_callbacks.onTranslationError, message);
        resetStatus();
        logger.write(LogLevel::Error, QStringLiteral("translation failed"),
                     {{QStringLiteral("error"), message}});
        recordHistory(run, HistoryKind::failed, message, run.elapsedMs);
        co_return;
    }

    const TranslationOutcome& outcome = result.value();
    // Abstaining and unchanged outcomes carry no output here, so there is no delivery to settle.
    if (const auto abstainReason = outcome.abstainReason()) {
        call(m_callbacks.onTranslationAbstain, *abstainReason);
        resetStatus();
        logger.write(LogLevel::Info, QStringLiteral("translation abstain"),
                     {{QStringLiteral("chars"), run.characters},
                      {QStringLiteral("reason"), rawValue(*abstainReason)}});
        recordHistory(run, HistoryKind::abstained, {}, run.elapsedMs);
        co_return;
    }
    if (outcome.isUnchanged()) {
        // Without proofreading the user gets no message about unchanged text; only the status is
        // reset.
        if (run.settings.proofreadAfterTranslation) {
            call(m_callbacks.onProofreadUnchanged, std::optional<QString>());
        }
        resetStatus();
        logger.write(LogLevel::Info, QStringLiteral("translation unchanged (input already English)"),
                     {{QStringLiteral("chars"), run.characters}});
        recordHistory(run, HistoryKind::unchanged, {}, run.elapsedMs);
        co_return;
    }

    run.output = *outcome.output();
    // Treated as a failure, although the English is there: `deliver` dereferences the Chinese text
    // without a further check. The output is cancelled because it is not used.
    if (!run.output->chineseTranslation) {
        auto cancelling = m_services.translator.cancelDelivery(*run.output);
        co_await cancelling;
        call(m_callbacks.onTranslationError, kMissingChinese);
        resetStatus();
        logger.write(LogLevel::Error, QStringLiteral("hotkey result missing Chinese translation"));
        recordHistory(run, HistoryKind::failed, kMissingChinese, run.elapsedMs);
        co_return;
    }
    // Compared with the trimmed text, so a selection of " Hello " answered with "Hello" counts as
    // unchanged. The user still gets the Chinese text, hence the confirmation.
    if (run.output->text == run.trimmed) {
        auto confirming = m_services.translator.confirmDelivery(*run.output);
        co_await confirming;
        call(m_callbacks.onProofreadUnchanged, run.output->chineseTranslation);
        resetStatus();
        logger.write(LogLevel::Info, QStringLiteral("hotkey unchanged with Chinese feedback"),
                     {{QStringLiteral("chars"), run.characters}});
        recordHistory(run, HistoryKind::unchanged, {}, run.elapsedMs);
        co_return;
    }

    auto delivering = deliver(run);
    co_await delivering;
}

// Expects `run.output` to be set with its Chinese text. It takes no stop token: the last stop
// check comes right after the request.
QCoro::Task<void> HotkeyTranslationCoordinator::deliver(Run& run) {
    auto& logger = m_services.logger;
    auto& translator = m_services.translator;
    const TranslationOutput output = *run.output;
    const QString english = output.text;
    const QString chinese = *output.chineseTranslation;

    // Checked a second time because the user may have left the field while the request was
    // running.
    const bool paste =
        !run.fallbackArmed && run.probe && m_services.reader.stillMatchesFocusedField(*run.probe);

    // Has to come before the paste shortcut, which inserts whatever the clipboard holds. On
    // failure no key is posted, and the output is cancelled.
    if (!m_services.clipboardMonitor.writeInternal(english)) {
        auto cancelling = translator.cancelDelivery(output);
        co_await cancelling;
        call(m_callbacks.onTranslationError, kClipboardWriteFailed);
        resetStatus();
        logger.write(LogLevel::Error, QStringLiteral("translation clipboard write failed"));
        recordHistory(run, HistoryKind::failed, kClipboardWriteFailed, run.elapsedMs);
        co_return;
    }

    const Nanoseconds outputStartedAt = m_services.clock.uptime();
    QString delivery;
    if (paste) {
        postShortcut(keys::kV);
        auto settling = pasteLanded(english);
        // Only the settlement depends on whether the text was seen in the field. The result
        // callback, the log and the history entry follow in both cases.
        if (co_await settling) {
            auto confirming = translator.confirmDelivery(output);
            co_await confirming;
        } else {
            auto cancelling = translator.cancelDelivery(output);
            co_await cancelling;
        }
        call(m_callbacks.onTranslationResult, run.selection, english, chinese);
        delivery = QStringLiteral("paste");
    } else {
        auto confirming = translator.confirmDelivery(output);
        co_await confirming;
        call(m_callbacks.onTranslationClipboardFallback, run.selection, english, chinese);
        delivery = QStringLiteral("clipboard_toast");
    }

    resetStatus();
    logger.write(LogLevel::Info, QStringLiteral("translated"),
                 {{QStringLiteral("original_chars"), run.characters},
                  {QStringLiteral("result_chars"), text::graphemeCount(english)}});
    // Measured up to the moment before the paste or fallback, so the wait for the pasted text is
    // not part of the latency.
    const qint64 outputMs = std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(outputStartedAt - run.triggeredAt).count());
    logger.write(LogLevel::Info, QStringLiteral("[latency] first_output_dispatched"),
                 {{QStringLiteral("path"), QStringLiteral("hotkey")},
                  {QStringLiteral("delivery"), delivery},
                  {QStringLiteral("elapsed_ms"), outputMs}});

    // Filed under the scope read at the start of the run, not under the window that has the focus
    // by now. Only translated text gets here.
    m_services.contextEngine.insert(
        QStringLiteral("Input: ") + run.selection + QStringLiteral("\nOutput: ") + english,
        ContextSource::currentWindowHistory, run.snapshot.scope, m_services.clock.now());
    recordHistory(run, HistoryKind::translated, english, outputMs);
}

// Posts the copy and polls the change count until the copy has landed, the wait is over or the run
// is stopped. True means that the clipboard changed and had one more poll interval to settle.
QCoro::Task<bool> HotkeyTranslationCoordinator::copySelection(qint64 initialChangeCount,
                                                              std::stop_token stop) {
    auto& clock = m_services.clock;
    auto& pasteboard = m_services.pasteboard;
    auto& monitor = m_services.clipboardMonitor;

    // A stopped run leaves its copy in the count, so that its late arrival is not taken for this
    // run's. With a baseline of 10 and one such copy, this run expects 2 changes and waits for a
    // count of 12; at 11 it keeps waiting. The baseline moves only when no copy is outstanding.
    if (m_copiesInFlight == 0) {
        m_copiesBaseline = initialChangeCount;
    }
    m_copiesInFlight += 1;
    const int expectedChanges = m_copiesInFlight;
    const qint64 baseline = m_copiesBaseline;
    postShortcut(keys::kC);

    const auto landed = [&] { return pasteboard.changeCount() - baseline >= expectedChanges; };
    const Nanoseconds copyDeadline = clock.uptime() + kCopyWait;
    while (!landed() && !stop.stop_requested() && clock.uptime() <= copyDeadline) {
        auto sleeping = sleepFor(clock, kPollInterval, stop);
        [[maybe_unused]] const bool slept = co_await sleeping;
    }
    if (stop.stop_requested()) {
        monitor.cancelInternalCopy(kInternalCopyGrace); // its copy is still counted as on its way
        co_return false;
    }
    // Whatever was going to land has landed, or was a copy with nothing selected (which changes nothing).
    m_copiesInFlight = 0;
    // Compared with this run's own start, not the shared baseline. Running out of time is not a
    // failure in itself: if the count has moved at all, the run goes on with what the clipboard
    // holds.
    if (pasteboard.changeCount() == initialChangeCount) {
        monitor.cancelInternalCopy(kInternalCopyGrace);
        call(m_callbacks.onTranslationNoSelection);
        resetStatus();
        m_services.logger.write(LogLevel::Info, kNoSelection);
        co_return false;
    }
    // The copying application may still be writing its other formats.
    auto settling = sleepFor(clock, kPollInterval, stop);
    [[maybe_unused]] const bool settled = co_await settling;
    if (stop.stop_requested()) {
        monitor.cancelInternalCopy(kInternalCopyGrace);
        co_return false;
    }
    co_return true;
}

// Looks for the English right before the caret, as the end of the text the reader returns. The
// parameter is a copy, so it stays valid across the waits.
QCoro::Task<bool> HotkeyTranslationCoordinator::pasteLanded(QString english) {
    const Nanoseconds start = m_services.clock.uptime();
    while (true) {
        auto settling = sleepFor(m_services.clock, kPasteSettle);
        co_await settling;
        const auto after = m_services.reader.readContextSnapshot(0);
        // Compared in the form `asTyped` gives the text. A field whose prefix cannot be read never
        // matches and runs into the time limit.
        if (after.prefix && after.prefix->endsWith(AccessibilityReader::asTyped(english))) {
            co_return true;
        }
        // Tested after the read, so the field is looked at least once however long the first wait
        // took.
        if (m_services.clock.uptime() - start >= kPasteEchoWait) {
            co_return false;
        }
    }
}

void HotkeyTranslationCoordinator::postShortcut(keys::KeyCode keyCode) {
    // Untagged, like the user's own shortcut: the target application must treat it as one.
    KeyPoster::KeyEvent down;
    down.keyCode = keyCode;
    down.flags = keys::kFlagCommand;
    down.keyDown = true;
    KeyPoster::KeyEvent up = down;
    up.keyDown = false;
    // The results are not needed here: a copy that was not posted shows as an unchanged clipboard,
    // and a paste as text that never appears in the field.
    [[maybe_unused]] const bool postedDown = m_services.keyPoster.post(down);
    [[maybe_unused]] const bool postedUp = m_services.keyPoster.post(up);
}

// Used for selections that are refused as sensitive or too long, and only after a successful copy
// has filled `run.prior`. Later outcomes leave the clipboard alone or put the English on it.
void HotkeyTranslationCoordinator::restoreClipboard(const Run& run) {
    if (run.inTerminal) {
        return; // nothing was copied
    }
    auto& monitor = m_services.clipboardMonitor;
    if (run.prior.contents) {
        [[maybe_unused]] const bool restored = monitor.restoreInternal(*run.prior.contents);
        return;
    }
    // A secret is never read, so it cannot be put back: empty the clipboard rather than leave the selection.
    m_services.pasteboard.clearContents();
    monitor.takeOverInternalCopy();
}

// The presenter is held weakly; when it is gone there is nothing to reset.
void HotkeyTranslationCoordinator::resetStatus() {
    if (const auto presenter = m_statusPresenter.lock()) {
        presenter->update(QString(), QStringLiteral("Quillorane"));
    }
}

// `text` is used for translated and failed runs only; the other two kinds store a fixed note. Runs
// that end before a request, or are stopped by its end, leave no row.
void HotkeyTranslationCoordinator::recordHistory(const Run& run, HistoryKind kind, const QString& text,
                                                 qint64 latencyMs) {
    QString translation;
    switch (kind) {
    case HistoryKind::translated:
        translation = text;
        break;
    case HistoryKind::failed:
        translation = QStringLiteral("(错误) ") + text;
        break;
    case HistoryKind::unchanged:
        translation = QStringLiteral("(无需修改)");
        break;
    case HistoryKind::abstained:
        translation = QStringLiteral("(未翻译)");
        break;
    }
    call(m_callbacks.onHistorySave, run.selection, translation, run.snapshot.scope.bundleID, latencyMs);
}

qint64 HotkeyTranslationCoordinator::msSince(Nanoseconds from) const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock.uptime() - from);
    // Never negative, and fractions of a millisecond are dropped.
    return std::max<qint64>(0, elapsed.count());
}

} // namespace quill
