/*
 * Takes a finished capture to the focused field: `finish` copies the texts out of the capture and
 * starts a task, `compose` wraps that task's clean-up around `commit`, and `commit` converts the
 * text if asked, puts it on the clipboard and posts the paste shortcut. `m_composeGen` ties the
 * steps together: a composition whose number is no longer current stops before it touches the
 * clipboard. A successful translation is settled afterwards with `confirmDelivery` or
 * `cancelDelivery`, depending on whether the text reached the user.
 */
#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureController.h"
#include "flows/CaptureOverlayPresenting.h"
#include "flows/CaptureTranslating.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/FocusedElementIdentity.h"
#include "platform/KeyPoster.h"
#include "platform/Workspace.h"
#include "replacement/TextDiff.h"
#include "replacement/ToastController.h"
#include "settings/AppSettings.h"

namespace quill {

namespace {

const QString kResultTitle = QStringLiteral("修改完成");
const QString kCopiedTitle = QStringLiteral("处理完成 · 已复制");
const QString kCopyFailedTitle = QStringLiteral("处理完成 · 复制失败");
const QString kCopiedText = QStringLiteral("已复制到剪贴板");
const QString kCopyFailedText = QStringLiteral("复制失败");

// Counts graphemes, not UTF-16 units: an emoji outside the basic plane counts 1 here, while
// `QString::size()` gives 2.
qlonglong characters(const QString& s) {
    return static_cast<qlonglong>(text::graphemeCount(s));
}

} // namespace

void CaptureController::finish(bool correct) {
    // The texts must be read before the clearing below, since both are built from `m_segments` and
    // `m_currentToken`.
    const QString raw = rawText();
    const QString shown = shownText();
    const QString interaction = m_captureInteractionID;
    m_isCapturing = false;
    // Makes previews still waiting for an answer stale, so that they cannot write into a later
    // capture, whose word ids start at 0 again.
    m_captureGen += 1;
    m_segments.clear();
    m_currentToken.clear();
    // Nothing was typed: the overlay goes away and no composition starts, so the generation and
    // the composing flag keep their values.
    if (raw.isEmpty()) {
        postOverlay([](CaptureOverlayPresenting& overlay) { overlay.hide(); });
        return;
    }
    m_services.logger.write(
        LogLevel::Info, QStringLiteral("[capture] finish"),
        {{QStringLiteral("chars"), characters(raw)}, {QStringLiteral("correct"), correct}});
    // Flag and generation are set before the spawn, so the task finds its own number current
    // whenever it first runs. With `m_composeGen` at 4 the task carries 5; a later `cancelCompose`
    // makes it 6, and `isCurrentCompose(5)` turns false.
    m_isComposing = true;
    m_composeGen += 1;
    const std::int64_t gen = m_composeGen;
    // The lambda is not a coroutine itself: it passes its captures by value into `compose`, whose
    // frame owns them. The weak pointer keeps a running task from prolonging the controller's
    // life.
    m_composeTask = TaskHandle<void>::spawn(
        [weak = weak_from_this(), raw, shown, correct, gen, interaction](std::stop_token stop) {
            return compose(weak, raw, shown, correct, gen, interaction, std::move(stop));
        });
}

QCoro::Task<void> CaptureController::compose(std::weak_ptr<CaptureController> weak, QString raw,
                                             QString shown, bool correct, std::int64_t gen,
                                             QString interactionID, std::stop_token stop) {
    auto committing = commit(weak, std::move(raw), std::move(shown), correct, gen, std::move(interactionID),
                             std::move(stop));
    co_await committing;
    // Only the current composition may clear this state. After a cancel it is already cleared, and
    // after a newer `finish` the flag and the handle belong to the newer task.
    if (const auto self = weak.lock(); self && self->m_composeGen == gen) {
        self->m_isComposing = false;
        self->m_composeTask = {};
    }
}

bool CaptureController::focusStayed(const std::shared_ptr<const FocusedElementIdentity>& identity,
                                    std::optional<qint64> processID) {
    const auto front = m_services.workspace.frontmostApplication();
    const std::optional<qint64> frontID = front ? std::optional<qint64>(front->pid) : std::nullopt;
    // Two missing applications compare equal and pass; one missing and one present counts as a
    // change.
    if (frontID != processID) {
        return false;
    }
    if (!identity) {
        return true; // the field could not be read at the finish: the application is all there is to compare
    }
    const auto validation = m_services.reader.validationResult(*identity);
    // `deferred` is accepted like `valid`; any other verdict withholds the paste.
    return validation == FocusValidationResult::valid || validation == FocusValidationResult::deferred;
}

bool CaptureController::writeClipboard(const QString& text) {
    // The monitor's own write: the pasted text never becomes clipboard context.
    return m_services.clipboardMonitor.writeInternal(text);
}

void CaptureController::postPaste() {
    // Untagged, like the user's own shortcut: the target application must treat it as one.
    KeyPoster::KeyEvent down;
    down.keyCode = keys::kV;
    down.flags = keys::kFlagCommand;
    down.keyDown = true;
    // Copied from the key-down event so that the release carries the same key code and Command
    // flag.
    KeyPoster::KeyEvent up = down;
    up.keyDown = false;
    // The post results are dropped, so `commit` does not learn of a failure here; for a translated
    // text it reads the field again afterwards instead.
    [[maybe_unused]] const bool postedDown = m_services.keyPoster.post(down);
    [[maybe_unused]] const bool postedUp = m_services.keyPoster.post(up);
}

void CaptureController::presentResultToast(const QString& raw, const QString& text) {
    ToastContent content;
    content.title = kResultTitle;
    content.systemImage = ToastController::statusIcon(kResultTitle);
    const auto runs = TextDiff::feedbackRuns(raw, text, kDiffContextLimit);
    content.diffRuns = runs;
    QStringList label;
    // Empty parts are left out so that the joined label has no doubled comma, for example when the
    // difference summary is empty.
    for (const QString& part :
         {kResultTitle, TextDiff::accessibilitySummary(runs), QStringLiteral("结果：") + text}) {
        if (!part.isEmpty()) {
            label << part;
        }
    }
    content.accessibilityLabel = label.join(QStringLiteral("，"));
    content.suppressesTitle = true;
    m_services.toasts.present(content, kResultToastSeconds);
}

// The text itself is shown in the toast, so the user can still read it when the copy failed as
// well.
void CaptureController::presentWithheldToast(const QString& text, bool copied) {
    ToastContent content;
    content.title = copied ? kCopiedTitle : kCopyFailedTitle;
    content.primaryText = text;
    content.secondaryText = copied ? kCopiedText : kCopyFailedText;
    content.systemImage = ToastController::statusIcon(content.title);
    content.suppressesTitle = true;
    m_services.toasts.present(content, kWithheldToastSeconds);
}

// `self` is released before the translation and before the delivery check, and locked again after
// each; past those points it may be null. `services` stays usable throughout because it holds
// references to collaborators that live longer.
QCoro::Task<void> CaptureController::commit(std::weak_ptr<CaptureController> weak, QString raw, QString shown,
                                            bool correct, std::int64_t gen, QString interactionID,
                                            std::stop_token stop) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const Services services = self->m_services; // references that outlive the controller
    // Snapshot, process and element are all read before the first suspension, so they describe the
    // focus before the translation wait. `focusStayed` compares against them later, and the
    // history entry uses the snapshot's scope.
    const auto snapshot = services.reader.readContextSnapshot(0);
    // Where Return was pressed is where the result belongs.
    const auto front = services.workspace.frontmostApplication();
    const std::optional<qint64> processID = front ? std::optional<qint64>(front->pid) : std::nullopt;
    const auto identity = services.reader.readFocusedElementIdentity();

    // In a sensitive field the raw text is pasted whatever `correct` says. The return comes before
    // context selection, translation and the history entry, so the text reaches none of them, and
    // the log gets only its length.
    if (snapshot.isSensitive) {
        // Checked before the overlay is touched, so that an outdated composition does not hide
        // what a newer one shows.
        if (!self->isCurrentCompose(gen)) {
            co_return;
        }
        services.overlay.hide();
        if (self->writeClipboard(raw)) {
            self->postPaste();
        }
        services.logger.write(LogLevel::Info, QStringLiteral("[capture] finalize skipped"),
                              {{QStringLiteral("reason"), QStringLiteral("sensitive_input")},
                               {QStringLiteral("raw_chars"), characters(raw)}});
        co_return;
    }

    // Selected even when nothing will be converted, because the closing log entry counts its
    // blocks.
    const ContextSelection selection = services.contextEngine.select(snapshot, ContextRoute::compose, raw,
                                                                     std::nullopt, services.clock.now());

    // These defaults stand for Ctrl+Return: the text as shown, with no translation to settle.
    QString outcome = QStringLiteral("passthrough");
    QString text = shown;
    std::optional<TranslationOutput> output;
    if (correct) {
        services.overlay.showCorrecting();
        ComposeFinalisation::Request request;
        request.text = raw;
        request.shuangpin = self->settings().shuangpin;
        request.context = selection;
        request.interactionID = interactionID;
        auto& translator = services.translator;
        self.reset(); // the request does not keep the controller alive
        auto finalizing = translator.composeFinalize(std::move(request), stop);
        const TranslationResult result = co_await finalizing;
        self = weak.lock();
        // Null when the request gave no result at all, as opposed to an answer that abstains or
        // leaves the text unchanged.
        const TranslationOutcome* answer = result ? &*result : nullptr;
        // The answer came too late. A successful one is still cancelled, so that its delivery does
        // not stay open.
        if (!self || !self->isCurrentCompose(gen)) {
            if (answer && answer->isOk()) {
                auto cancelling = translator.cancelDelivery(*answer->output());
                co_await cancelling;
            }
            co_return;
        }
        // From here the fallback is the raw text, not the shown one. With raw "nihao " and shown
        // "hello ", a failed conversion pastes "nihao ", whereas Ctrl+Return pastes "hello ".
        text = raw;
        if (!answer) {
            services.logger.write(LogLevel::Warn, QStringLiteral("[capture] finalize failed, output raw"));
            outcome = QStringLiteral("failure");
        } else if (answer->isOk() && !answer->output()->text.isEmpty()) {
            outcome = QStringLiteral("ok");
            text = answer->output()->text;
            output = *answer->output();
        } else if (answer->isOk()) {
            // A successful but empty answer would paste nothing, so it is cancelled and counted as
            // a failure with the raw text kept. The wait is another chance for the composition to
            // be cancelled, hence the second check.
            auto cancelling = translator.cancelDelivery(*answer->output());
            co_await cancelling;
            self = weak.lock();
            if (!self || !self->isCurrentCompose(gen)) {
                co_return;
            }
            outcome = QStringLiteral("failure");
        } else if (answer->isAbstain()) {
            outcome = QStringLiteral("abstain");
        } else {
            outcome = QStringLiteral("unchanged");
        }
    }

    if (!self->isCurrentCompose(gen)) {
        co_return;
    }
    // Called directly, not posted, so the hide request precedes the focus comparison and the paste
    // keys.
    services.overlay.hide();

    if (!self->focusStayed(identity, processID)) {
        // The field Return was pressed in has lost the focus: the text goes to the clipboard only, so
        // it lands neither in another field nor nowhere.
        const bool copied = self->writeClipboard(text);
        // A successful copy counts as a delivery even though nothing is pasted, because the user
        // can still paste the text.
        if (output) {
            auto settling = copied ? services.translator.confirmDelivery(*output)
                                   : services.translator.cancelDelivery(*output);
            co_await settling;
        }
        if (const auto alive = weak.lock()) {
            alive->presentWithheldToast(text, copied);
            services.logger.write(LogLevel::Info, QStringLiteral("[capture] paste withheld"),
                                  {{QStringLiteral("reason"), QStringLiteral("focus_changed")},
                                   {QStringLiteral("outcome"), outcome},
                                   {QStringLiteral("copied"), copied}});
        }
        co_return;
    }

    // The write must succeed before the shortcut is posted, since the target application pastes
    // from the clipboard.
    if (!self->writeClipboard(text)) {
        // Ctrl+V now would paste whatever the clipboard held before.
        if (output) {
            auto cancelling = services.translator.cancelDelivery(*output);
            co_await cancelling;
        }
        if (const auto alive = weak.lock()) {
            alive->presentWithheldToast(text, false);
            services.logger.write(LogLevel::Warn, QStringLiteral("[capture] paste failed"),
                                  {{QStringLiteral("reason"), QStringLiteral("clipboard_write_failed")},
                                   {QStringLiteral("outcome"), outcome}});
        }
        co_return;
    }
    // The point of no return: no generation check follows, so a cancel from here on does not
    // prevent the history entry or the result toast.
    self->postPaste();

    if (output) {
        auto& translator = services.translator;
        auto& reader = services.reader;
        self.reset();
        // The target application handles the shortcut in its own time, so the field is read only
        // after 60 ms. The wait's result is ignored: the output is settled either way.
        auto waiting = sleepFor(services.clock, kDeliveryCheckDelay, stop);
        [[maybe_unused]] const bool waited = co_await waiting;
        const auto after = reader.readContextSnapshot(0);
        // Confirmed only if the field now ends, up to the prefix's end, with the pasted text. If
        // `asTyped` leaves "hello" as it is, the prefix "Say hello" confirms, while "Say " or a
        // missing prefix cancels.
        auto settling = after.prefix && after.prefix->endsWith(AccessibilityReader::asTyped(text))
                            ? translator.confirmDelivery(*output)
                            : translator.cancelDelivery(*output);
        co_await settling;
        self = weak.lock();
        if (!self) {
            co_return;
        }
    }

    // Recorded for passed-through text too, with input and output together, under the scope read
    // before the conversion.
    services.contextEngine.insert(QStringLiteral("Input: ") + raw + QStringLiteral("\nOutput: ") + text,
                                  ContextSource::currentWindowHistory, snapshot.scope, services.clock.now());
    // Shown only when a conversion changed something; after a failure or an abstention `text`
    // equals `raw` and there is no difference to show.
    if (correct && !text.isEmpty() && text != raw) {
        self->presentResultToast(raw, text);
    }
    qlonglong contextCharacters = 0;
    for (const auto& block : selection.blocks) {
        contextCharacters += characters(block.text);
    }
    services.logger.write(
        LogLevel::Info, QStringLiteral("[capture] pasted"),
        {{QStringLiteral("raw_chars"), characters(raw)},
         {QStringLiteral("shown_chars"), characters(shown)},
         {QStringLiteral("output_chars"), characters(text)},
         {QStringLiteral("context_chars"), contextCharacters},
         {QStringLiteral("context_sources"), static_cast<qlonglong>(selection.blocks.size())},
         {QStringLiteral("outcome"), outcome},
         {QStringLiteral("correct"), correct}});
}

} // namespace quill
