/*
 * Follows the typed word in a shared keystroke buffer and, when the gesture fires, turns it into
 * one request that a coroutine converts and replaces. Key handlers edit the buffer;
 * triggerCurrentWord leads to handleTrigger, which bounds the word by what the field shows, finds
 * its reading, sets m_pending, empties the buffer and spawns the task. m_pending blocks a second
 * gesture, while m_taskGeneration lets callbacks of a superseded request recognise that they are
 * stale. Invalidation and application switches clear the word state, cancel the task and advance
 * the generation. Toasts and engine calls are queued with postToMain, and callbacks that need the
 * controller lock a weak pointer first.
 */
#include "flows/RealtimeController.h"

#include "core/async/MainThread.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/RealtimeFieldWord.h"
#include "input/KeystrokeBuffer.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "platform/Workspace.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

namespace quill {

namespace {

// Also the default message in handleAppSwitch, where equality with it selects the shorter display
// time.
const QString kCancelled = QStringLiteral("已取消");
const QString kFocusTakesNoText = QStringLiteral("当前焦点不是输入框，未输入");
const QString kFieldNotFound = QStringLiteral("未找到输入框，未输入");

// Counts graphemes, not UTF-16 units: a letter followed by a combining mark is 1 although its
// QString size is 2. Delete counts and the comparison with the field's shown length use this unit.
qint64 characters(const QString& text) {
    return text::graphemeCount(text);
}

} // namespace

RealtimeController::RealtimeController(Key, Services services)
    : m_services(std::move(services)) {}

// Shared ownership is required: without an owning shared_ptr, weak_from_this yields an empty
// pointer and the queued callbacks would do nothing.
std::shared_ptr<RealtimeController> RealtimeController::create(Services services) {
    return std::make_shared<RealtimeController>(Key{}, std::move(services));
}

// The explicit reference return type matters: a lambda without it would return a copy, and the
// source would hand out a reference to a dead temporary.
RealtimeController::SettingsSource RealtimeController::settingsOf(const SettingsStore& store) {
    return [&store]() -> const AppSettings& { return store.settings(); };
}

const AppSettings& RealtimeController::settings() const {
    return m_services.settings();
}

bool RealtimeController::isRealtimeEnabled() const {
    return settings().realtimeEnabled;
}

QString RealtimeController::currentToken() const {
    return m_services.buffer.currentToken;
}

// An application without a bundle identifier is treated like no application at all, so the
// blacklist sees one "unknown" value instead of an empty string.
std::optional<QString> RealtimeController::frontmostBundleID() const {
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    return front->bundleIdentifier;
}

// Letters, backspaces and word ends.

void RealtimeController::handleLetter(const QString& character) {
    if (!isRealtimeEnabled()) {
        return;
    }
    m_services.buffer.currentToken += character;
    m_skipNextBackspace = false;
    // Typing on accepts the replacement: later backspaces no longer count towards rejecting it.
    closeUndoWindow();
    if (m_currentTranslationTask.isValid()) {
        m_hasNewInputAfterTrigger = true;
    }
}

void RealtimeController::handleBackspace() {
    if (!isRealtimeEnabled()) {
        return;
    }
    // Set by handleUndo: after "nihao" is restored, the first backspace leaves the buffer at
    // "nihao" and the second makes it "niha". A letter typed in between drops the exemption.
    if (m_skipNextBackspace) {
        m_skipNextBackspace = false;
        return;
    }
    auto& token = m_services.buffer.currentToken;
    token = text::dropLastGraphemes(token, 1);
}

void RealtimeController::segmentToken() {
    // While a conversion is in flight the word end is ignored, so the chain state stays as the
    // gesture left it.
    if (!isRealtimeEnabled() || m_currentTranslationTask.isValid() || m_pending) {
        return;
    }
    m_services.buffer.currentToken.clear();
    m_totalDeleteCount = 0;
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    closeUndoWindow();
}

// The undo window.

void RealtimeController::closeUndoWindow() {
    m_lastReplacement.reset();
    m_deletesAfterReplacement = 0;
}

void RealtimeController::handleUndo() {
    if (!isRealtimeEnabled()) {
        return;
    }
    // The comparison is strict, so an undo exactly 5 s after the replacement still counts as a
    // rejection.
    if (!m_lastReplacement || m_services.clock.uptime() - m_lastReplacement->timestamp > kUndoWindow) {
        // Not the rejection of a replacement: an undo of something else the word cannot follow.
        handleInvalidation();
        return;
    }
    // A copy, because closeUndoWindow empties the optional before the token is put back into the
    // buffer.
    const ReplacementMarker marker = *m_lastReplacement;
    recordUndo(marker.token, frontmostBundleID());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] cmd-z → blacklist"),
                            {{QStringLiteral("token_chars"), characters(marker.token)}});
    closeUndoWindow();
    // The application's undo brings the typed word back; the buffer follows it.
    m_services.buffer.currentToken = marker.token;
    m_totalDeleteCount = 0;
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    m_skipNextBackspace = true;
}

void RealtimeController::handlePostReplaceBackspace() {
    if (!isRealtimeEnabled() || !m_lastReplacement) {
        return;
    }
    const ReplacementMarker marker = *m_lastReplacement;
    // A backspace after the window closes it instead of being counted, so slow later editing
    // cannot blacklist the word.
    if (m_services.clock.uptime() - marker.timestamp > kUndoWindow) {
        closeUndoWindow();
        return;
    }
    m_deletesAfterReplacement += 1;
    const int deletes = m_deletesAfterReplacement;
    // Half the translation's length, rounded down, but at least 1: length 11 needs 5 deletes,
    // length 3 needs 1, and lengths 0 and 1 need 1.
    const qsizetype threshold = marker.translatedLength < 2 ? 1 : marker.translatedLength / 2;
    if (deletes < threshold) {
        return;
    }
    recordUndo(marker.token, frontmostBundleID());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] backspace burst → blacklist"),
                            {{QStringLiteral("token_chars"), characters(marker.token)},
                             {QStringLiteral("deletes"), deletes},
                             {QStringLiteral("threshold"), threshold}});
    closeUndoWindow();
}

void RealtimeController::recordUndo(const QString& token, const std::optional<QString>& bundleID) {
    // The lookup in skipsBlacklisted reads the same clock, which keeps the recorded time and the
    // later one comparable.
    m_blacklist.record(token, bundleID, m_services.clock.uptime());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] undo recorded"),
                            {{QStringLiteral("token_chars"), characters(token)}});
}

// The word gesture.

bool RealtimeController::triggerCurrentWord(int visibleTrailingSpaces, const QDateTime& triggeredAt) {
    if (!isRealtimeEnabled() || m_services.buffer.currentToken.isEmpty() || visibleTrailingSpaces < 1) {
        return false;
    }
    // A second gesture during a conversion is refused and leaves the buffer untouched.
    if (isChainActive()) {
        m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] current word skipped"),
                                {{QStringLiteral("reason"), QStringLiteral("chain_active")}});
        return false;
    }
    // True means the gesture was taken up, not that a conversion started: handleTrigger may still
    // skip the word. The replacement ends in one space, however many gesture spaces are deleted.
    handleTrigger(visibleTrailingSpaces, QStringLiteral(" "), triggeredAt);
    return true;
}

// Not a plain query: on a hit it also empties the buffer through skipWord, so a caller must stop
// working on the word.
bool RealtimeController::skipsBlacklisted(const QString& word, const std::optional<QString>& bundleID) {
    if (!m_blacklist.contains(word, bundleID, m_services.clock.uptime())) {
        return false;
    }
    m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] SKIP (undo blacklist)"),
                            {{QStringLiteral("token_chars"), characters(word)}});
    skipWord();
    return true;
}

// An empty result means the word has already been logged and skipped; the caller has only to
// return.
std::optional<QString> RealtimeController::convertibleReading(const QString& word,
                                                              const std::optional<QString>& bundleID) {
    auto& logger = m_services.logger;
    // Looked up again because handleTrigger may have shortened the word since its own check, and
    // the shorter form can be blacklisted when the longer one was not.
    if (skipsBlacklisted(word, bundleID)) {
        return std::nullopt;
    }
    // Without the pinyin tables no word can be decoded: say so instead of leaving the spaces unexplained.
    if (m_services.decoder.validSyllables().isEmpty()) {
        logger.write(LogLevel::Error, QStringLiteral("[realtime] pinyin tables missing"),
                     {{QStringLiteral("token_chars"), characters(word)}});
        skipWord();
        postToMain([&toasts = m_services.toasts] {
            toasts.show(QStringLiteral("拼音词库缺失，无法转换"), std::nullopt, kSelectionHintSeconds);
        });
        return std::nullopt;
    }
    const bool shuangpin = settings().shuangpin;
    auto reading = m_services.detector.forcedTranslationToken(word, shuangpin);
    if (!reading) {
        logger.write(LogLevel::Info, QStringLiteral("[realtime] SKIP (forced_undecodable)"),
                     {{QStringLiteral("token_chars"), characters(word)}});
        skipWord();
        return std::nullopt;
    }
    if (shuangpin) {
        const auto syllables = PinyinDetector::parseShuangpin(word);
        // Only a reading that matches the parsed syllables is rejoined: "ni hao" becomes "ni'hao".
        // Any other reading is passed on as the detector gave it.
        if (syllables && syllables->join(QLatin1Char(' ')) == *reading) {
            reading = syllables->join(QLatin1Char('\''));
        }
    }
    return reading;
}

void RealtimeController::handleTrigger(int visibleTriggerCharacterCount, const QString& replacementTail,
                                       const QDateTime& triggeredAt) {
    auto& buffer = m_services.buffer;
    auto& logger = m_services.logger;
    QString word = buffer.currentToken;
    if (!isRealtimeEnabled() || word.isEmpty() || visibleTriggerCharacterCount < 1) {
        return;
    }

    // Taken once, so both blacklist lookups for this gesture refer to the same application.
    const auto bundleID = frontmostBundleID();
    closeUndoWindow();
    // A failure message belongs to the word it was about.
    m_pendingFeedbackMessage.reset();

    // Checked before the capture, so a rejected word ends here without the field being read.
    if (skipsBlacklisted(word, bundleID)) {
        return;
    }
    const auto capture =
        RealtimeFocusTarget::capture(m_services.reader, m_services.leaseProvider, m_services.leaseValidator);
    // When the text before the caret is unavailable, the buffer's word is used as it stands.
    if (capture.textBeforeCaret) {
        // What the field shows is the word: the buffer may hold keys that never made it part of the word.
        const qsizetype shown =
            RealtimeFieldWord::shownLength(*capture.textBeforeCaret, word, visibleTriggerCharacterCount);
        if (shown < characters(word)) {
            logger.write(LogLevel::Info, QStringLiteral("[realtime] word bounded by the field"),
                         {{QStringLiteral("raw_chars"), characters(word)},
                          {QStringLiteral("shown_chars"), static_cast<qint64>(shown)}});
            if (shown == 0) {
                skipWord();
                // What was read is no field with the word (a button's or a page's text): said as such.
                if (const auto focus = m_services.reader.focusedNonTextRole()) {
                    tellRefusedFocus(*focus);
                    return;
                }
                logger.write(LogLevel::Info, QStringLiteral("[realtime] skipped"),
                             {{QStringLiteral("reason"), QStringLiteral("word_not_in_field")}});
                return;
            }
            // With "abnihao" in the buffer and 5 characters shown, the word becomes "nihao". Two
            // gesture spaces then give a delete count of 7 instead of 9, which spares the two
            // characters in front of the word.
            word = text::graphemeSuffix(word, shown);
            buffer.currentToken = word;
        }
    }
    const auto reading = convertibleReading(word, bundleID);
    if (!reading) {
        return;
    }

    // Counts the typed letters, not the reading, since those stand in the field: "nihao" and two
    // spaces add 5 + 2 = 7. In shuangpin the two lengths can differ.
    m_totalDeleteCount += static_cast<int>(characters(word)) + visibleTriggerCharacterCount;
    const PendingTranslate pending{*reading, word, m_totalDeleteCount};
    logger.write(LogLevel::Info, QStringLiteral("[realtime] TRANSLATE"),
                 {{QStringLiteral("token_chars"), characters(*reading)},
                  {QStringLiteral("raw_chars"), characters(word)},
                  {QStringLiteral("accumulated_chars"), characters(m_untranslatedPinyin)},
                  {QStringLiteral("request_chars"), characters(pending.fullPinyin)},
                  {QStringLiteral("delete_count"), pending.deleteCount}});

    // recordToken is given no word, and here as in skipWord it runs before the token is cleared.
    // Keep that order.
    buffer.recordToken(true);
    m_hasNewInputAfterTrigger = false;
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    m_pending = pending;
    buffer.currentToken.clear();

    // With no target no task starts, so the pending mark and the count are withdrawn; otherwise
    // the next gesture would be refused as part of an active chain.
    if (!capture.target) {
        m_pending.reset();
        m_totalDeleteCount = 0;
        if (capture.refusedFocus) {
            tellRefusedFocus(*capture.refusedFocus);
            return;
        }
        logger.write(LogLevel::Info, QStringLiteral("[realtime] skipped"),
                     {{QStringLiteral("reason"), QStringLiteral("focused_element_unavailable")}});
        // The settings source is copied into the callback, so the prompt names the hotkey
        // configured when the toast appears and does not depend on the controller being alive.
        postToMain([settings = m_services.settings, &toasts = m_services.toasts] {
            toasts.show(settings().hotkey.selectionFallbackPrompt(), std::nullopt, kSelectionHintSeconds);
        });
        return;
    }
    const auto& target = capture.target;

    // From here on, checks made with an earlier number fail in isStillTargeted.
    const qint64 generation = ++m_taskGeneration;
    if (settings().realtimeFeedbackMode == RealtimeFeedbackMode::inline_) {
        postToMain([weak = weak_from_this(), target = *target, generation] {
            if (const auto self = weak.lock()) {
                self->startLoadingFeedback(target, generation);
            }
        });
    }
    Request request{pending.fullPinyin, pending.rawInput, pending.deleteCount, replacementTail,
                    generation,         *target,          triggeredAt,         false};
    // The coroutine takes its arguments by value and so owns its request independently of this
    // lambda. The weak pointer keeps a running conversion from extending the controller's life.
    m_currentTranslationTask = TaskHandle<void>::spawn(
        [weak = weak_from_this(), request = std::move(request)](std::stop_token stop) {
            return translateAndReplace(weak, request, std::move(stop));
        });
}

// The queued callback captures only a flag, because the focus is passed by reference and may be
// gone when the callback runs.
void RealtimeController::tellRefusedFocus(const AccessibilityReader::NonTextFocus& focus) {
    LogContext context{{QStringLiteral("reason"), focus.reason()}};
    if (focus.isUnread()) {
        context.insert(QStringLiteral("ax_unread"), focus.unreadName());
    }
    m_services.logger.write(LogLevel::Info, QStringLiteral("[realtime] skipped"), context);
    // Nothing was seen of a focus that did not answer or was not named: nothing more is claimed of it.
    postToMain([&toasts = m_services.toasts, unseen = focus.isUnseen()] {
        toasts.show(unseen ? kFieldNotFound : kFocusTakesNoText, std::nullopt, kMessageToastSeconds);
    });
}

void RealtimeController::skipWord() {
    m_services.buffer.recordToken(false);
    m_services.buffer.currentToken.clear();
    // No chain can be active when a word is skipped.
    m_totalDeleteCount = 0;
}

// Focus.

bool RealtimeController::isStillTargeted(const RealtimeFocusTarget& target, qint64 generation) const {
    // The number is compared first, so a stale request does not query the reader.
    return generation == m_taskGeneration && target.focusHolds(m_services.reader);
}

// Answers false once the controller is gone, so a holder of the check needs no separate lifetime
// test.
std::function<bool()> RealtimeController::focusCheck(const RealtimeFocusTarget& target, qint64 generation) {
    return [weak = weak_from_this(), target, generation] {
        const auto self = weak.lock();
        return self && self->isStillTargeted(target, generation);
    };
}

void RealtimeController::startLoadingFeedback(const RealtimeFocusTarget& target, qint64 generation) {
    // An event session gets plain dots whatever the settings say; other targets get the artifact
    // configured at this moment, not at the gesture.
    const InlineLoadingArtifact artifact = target.isEventSession()
                                               ? InlineLoadingArtifact::dots()
                                               : InlineFeedbackArtifact::resolve(settings()).loading;
    m_services.replaceEngine.typeLoadingLoop(
        artifact, false, SyntheticTextTransport::physicalKeyCode,
        [check = focusCheck(target, generation)](const QString&) { return check(); });
}

// Invalidation and application switches.

void RealtimeController::handleInvalidation() {
    if (!isRealtimeEnabled()) {
        return;
    }
    // Remembered before m_pending is reset, because the queued callback decides by it whether
    // there was a conversion to report.
    const bool wasPending = m_pending.has_value();
    // A failure message still waiting belongs to input the user has just abandoned.
    m_pendingFeedbackMessage.reset();
    m_services.buffer.currentToken.clear();
    m_services.buffer.context.clear();
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    m_pending.reset();
    m_totalDeleteCount = 0;
    m_skipNextBackspace = false;
    closeUndoWindow();
    m_currentTranslationTask.cancel();
    // An empty handle makes the isValid checks in handleLetter and segmentToken see no running
    // task.
    m_currentTranslationTask = {};
    // Cancelling reaches only the task; the new number also invalidates focus checks already
    // handed out or still to be created by queued callbacks.
    m_taskGeneration += 1;
    postToMain([weak = weak_from_this(), wasPending, &toasts = m_services.toasts] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        auto& engine = self->m_services.replaceEngine;
        // Marks a sentence command typed are its own: it hands them to its leftover clean-up when it
        // ends, which a click or key here must not forestall by making the engine forget them.
        if (wasPending || !engine.marksBelongToSentenceCommand()) {
            engine.cancelAndEraseLoading(true, {});
        }
        if (wasPending) {
            // Without a pending conversion nothing is announced, so ordinary clicks and keys stay
            // silent.
            toasts.show(kCancelled, std::nullopt, kCancelledToastSeconds);
        }
    });
}

void RealtimeController::handleAppSwitch() {
    m_services.buffer.currentToken.clear();
    m_services.buffer.context.clear();
    // A waiting failure message takes precedence over the cancellation text, and must be read
    // before the reset below.
    const QString message = m_pendingFeedbackMessage.value_or(kCancelled);
    m_pendingFeedbackMessage.reset();
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    m_pending.reset();
    m_totalDeleteCount = 0;
    closeUndoWindow();
    m_currentTranslationTask.cancel();
    m_currentTranslationTask = {};
    m_taskGeneration += 1;
    postToMain([weak = weak_from_this(), message, &toasts = m_services.toasts] {
        if (const auto self = weak.lock()) {
            // Drops the loading bookkeeping without typing into the now foreign field.
            self->m_services.replaceEngine.cancel();
        }
        // Shown even if the controller has gone meanwhile: 1.5 s for the cancellation text, 3 s
        // for a failure message.
        toasts.show(message, std::nullopt,
                    message == kCancelled ? kCancelledToastSeconds : kMessageToastSeconds);
    });
}

void RealtimeController::applicationActivated() {
    // Without a pending conversion, an activation leaves the buffer and the undo window alone.
    if (m_pending) {
        handleAppSwitch();
    }
}

void RealtimeController::applicationDeactivated(qint64 processID) {
    if (processID == m_services.ownProcessID) {
        handleInvalidation();
    }
}

// Makes isChainActive false, which admits the next gesture. Unlike the invalidation paths, it
// leaves the buffer and the generation alone, so letters typed during the conversion remain as the
// start of the next word.
void RealtimeController::resetChainState() {
    m_pending.reset();
    m_untranslatedPinyin.clear();
    m_untranslatedRawInput.clear();
    m_totalDeleteCount = 0;
    m_currentTranslationTask = {};
}

} // namespace quill
