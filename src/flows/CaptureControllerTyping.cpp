/*
 * Decides for each key event whether it is swallowed, and applies it to the capture. `handleKey`
 * looks first at a running composition, then at a running capture, and only then at whether the
 * key may start a new one. Typed characters gather in `m_currentToken` until `flushToken` turns
 * them into a segment, optionally starting a `preview` that converts the word on its own. The
 * preview finds its word again by id, and checks the capture generation because ids repeat from
 * one capture to the next.
 */
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureController.h"
#include "flows/CaptureOverlayPresenting.h"
#include "flows/CaptureTranslating.h"
#include "input/AccessibilityReader.h"
#include "input/ContextSafetyPolicy.h"
#include "pinyin/PinyinDetector.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "settings/AppSettings.h"

#include <QChar>
#include <QUuid>

namespace quill {

namespace {

/// The first user-perceived character of the key's text, and its first code point.
struct FirstCharacter {
    QString text;
    char32_t scalar = 0;
};

std::optional<FirstCharacter> firstCharacter(const QString& typed) {
    if (typed.isEmpty()) {
        return std::nullopt;
    }
    const QStringList all = text::graphemes(typed);
    // One key may deliver several code points: "e" followed by a combining accent stays one
    // character in `text`, while `scalar` is the plain "e" used for classification.
    const QString first = all.isEmpty() ? typed : all.first();
    const std::u32string scalars = text::scalars(first);
    return FirstCharacter{first, scalars.empty() ? char32_t{0} : scalars.front()};
}

bool isTypable(char32_t c) {
    return text::isLetter(c) || QChar::isNumber(c) || text::isPunctuation(c) || text::isSymbol(c);
}

} // namespace

bool CaptureController::handleKey(const KeyEventPayload& payload, bool isASCIIInput, bool isAutorepeat) {
    if (!settings().realtimeEnabled) {
        // Switching the feature off during a capture drops the text, and this key already goes to
        // the application.
        if (m_isCapturing) {
            cancel();
        }
        return false;
    }
    const bool commandHeld = (payload.flags & keys::kFlagCommand) != 0;
    const bool modifierHeld = (payload.flags & keys::kFlagsCommandControlOption) != 0;
    const auto key = payload.keyCode;

    if (m_isComposing) {
        if (key == keys::kEscape) {
            cancelCompose();
            return true;
        }
        // Plain keys are swallowed so that they do not reach the field ahead of the result.
        // Combinations pass, which includes the paste shortcut posted while `m_isComposing` is
        // still set.
        return !modifierHeld;
    }

    if (m_isCapturing) {
        // Return, Delete and Escape are tested before the modifier check below; otherwise
        // Ctrl+Return would go to the application instead of reaching `finish(false)`.
        if (key == keys::kReturn || key == keys::kKeypadEnter) {
            finish(!commandHeld);
            return true;
        }
        if (key == keys::kDelete) {
            backspace();
            return true;
        }
        if (key == keys::kEscape) {
            cancel();
            return true;
        }
        // Shortcuts go to the application and the capture stays open.
        if (modifierHeld) {
            return false;
        }
        const auto first = firstCharacter(payload.typedCharacter);
        if (!first) {
            return true;
        }
        // Space is no punctuation, so it has its own branch; both kinds close the word. Typing
        // "ni" and then "," leaves the word "ni", the separator "," and an empty current token.
        if (first->text == QStringLiteral(" ")) {
            flushToken(first->text, false);
        } else if (text::isPunctuation(first->scalar)) {
            flushToken(first->text, false);
        } else if (isTypable(first->scalar)) {
            // Letters, digits and symbols get here. Anything else, such as a control character, is
            // swallowed without a change.
            m_currentToken += first->text;
            renderDisplay();
        }
        return true;
    }

    // After a backspace emptied the capture, a Delete key still held down would go on deleting in
    // the field itself. Repeats are swallowed until another key event clears the guard.
    if (key == keys::kDelete && m_guardDeleteRepeat && isAutorepeat) {
        return true;
    }
    m_guardDeleteRepeat = false;
    return startsCapture(payload, isASCIIInput);
}

bool CaptureController::startsCapture(const KeyEventPayload& payload, bool isASCIIInput) {
    if (!isASCIIInput || (payload.flags & keys::kFlagsCommandControlOption) != 0) {
        return false;
    }
    const auto first = firstCharacter(payload.typedCharacter);
    // Only an ASCII letter opens a capture: "a" does, while "1", "é" and a space go to the field.
    if (!first || first->scalar > 0x7F || !text::isLetter(first->scalar)) {
        return false;
    }
    const auto front = m_services.workspace.frontmostApplication();
    // Without a frontmost application only the secure input state decides.
    if (m_services.secureInput.isSecureEventInputEnabled() ||
        (front && ContextSafetyPolicy::isSensitiveApplication(front->bundleIdentifier))) {
        m_services.logger.write(LogLevel::Info, QStringLiteral("[capture] skipped"),
                                {{QStringLiteral("reason"), QStringLiteral("sensitive_input")}});
        return false;
    }
    start(first->text);
    return true;
}

void CaptureController::start(const QString& character) {
    // Runs before any state changes, so the callback still sees the controller as it was before
    // this capture.
    if (onStartCapture) {
        onStartCapture();
    }
    m_isCapturing = true;
    m_captureGen += 1;
    m_captureInteractionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_guardDeleteRepeat = false;
    m_segments.clear();
    m_currentToken = character;
    // Every capture therefore has an id 0, and an id identifies a word only together with
    // `m_captureGen`.
    m_nextId = 0;
    m_services.logger.write(LogLevel::Info, QStringLiteral("[capture] start"));
    postOverlay([tokens = tokens()](CaptureOverlayPresenting& overlay) { overlay.show(tokens); });
}

void CaptureController::appendSegment(Segment segment) {
    m_segments.append(std::move(segment));
}

void CaptureController::flushToken(const QString& separator, bool convert) {
    if (!m_currentToken.isEmpty()) {
        // Words and separators share one counter: "ni", a space and "hao" with another space get
        // the ids 0 to 3. With no word being typed only the separator is added, so two spaces in a
        // row make two separators.
        const std::int64_t id = m_nextId++;
        std::optional<WordLoading> mark;
        if (convert && tokenLooksLikePinyin(m_currentToken)) {
            mark =
                WordLoading{WordLoading::Kind::preview, InlineFeedbackArtifact::resolve(settings()).loading};
        }
        const QString raw = m_currentToken;
        // Appended before the preview is spawned, so that the preview can find the word by its id.
        appendSegment(Word{id, raw, std::nullopt, mark});
        m_currentToken.clear();
        if (mark) {
            auto task = TaskHandle<void>::spawn(
                [weak = weak_from_this(), id, raw, gen = m_captureGen,
                 interaction = m_captureInteractionID](std::stop_token) -> QCoro::Task<void> {
                    return preview(weak, id, raw, gen, interaction);
                });
        }
    }
    appendSegment(Separator{m_nextId++, separator});
    renderDisplay();
}

void CaptureController::backspace() {
    if (!m_currentToken.isEmpty()) {
        // Removes a whole grapheme, so a letter and its combining accent go together.
        m_currentToken = text::dropLastGraphemes(m_currentToken, 1);
    } else if (!m_segments.isEmpty()) {
        // Takes back one segment per press. After "ni" and "," the first press removes the comma,
        // the second makes "ni" the word being typed again, and the third leaves "n". The reopened
        // word loses its id and English, so a late preview for it finds nothing.
        const Segment removed = m_segments.takeLast();
        if (const auto* word = std::get_if<Word>(&removed)) {
            m_currentToken = word->raw;
        }
    }
    // Nothing is left, so the capture ends as if cancelled, and the guard is set in case the key
    // is still held.
    if (m_segments.isEmpty() && m_currentToken.isEmpty()) {
        m_isCapturing = false;
        m_captureGen += 1;
        m_guardDeleteRepeat = true;
        postOverlay([](CaptureOverlayPresenting& overlay) { overlay.hide(); });
        return;
    }
    renderDisplay();
}

bool CaptureController::tokenLooksLikePinyin(const QString& token) const {
    const auto& detector = m_services.detector;
    // A word in the detector's dictionary is not taken for pinyin, even if its letters would parse
    // as such.
    if (detector.dictionary().contains(text::lowerRoot(token))) {
        return false;
    }
    if (!settings().shuangpin) {
        return detector.evaluate(token, PinyinDetector::Mode::fullPinyin).kind() ==
               PinyinDetector::Verdict::Kind::pinyin;
    }
    return PinyinDetector::parseShuangpin(token).has_value();
}

void CaptureController::setEnglish(std::int64_t id, const QString& english) {
    if (auto* found = word(id)) {
        found->english = english;
        // A sentence mark stays, since the sentence command clears it itself.
        if (found->loading && found->loading->kind == WordLoading::Kind::preview) {
            found->loading.reset();
        }
    }
}

void CaptureController::stopLoading(std::int64_t id) {
    if (auto* found = word(id);
        found && found->loading && found->loading->kind == WordLoading::Kind::preview) {
        found->loading.reset();
    }
}

QCoro::Task<void> CaptureController::preview(std::weak_ptr<CaptureController> weak, std::int64_t id,
                                             QString word, std::int64_t gen, QString interactionID) {
    auto self = weak.lock();
    // The task may first run after the capture has ended or another has begun; nothing is then
    // requested.
    if (!self || !self->m_isCapturing || self->m_captureGen != gen) {
        co_return;
    }
    const auto snapshot = self->m_services.reader.readContextSnapshot(0);
    // The word is not sent for translation from a sensitive field; only its loading mark is
    // removed.
    if (snapshot.isSensitive) {
        self->stopLoading(id);
        self->pushTokens();
        self->m_services.logger.write(LogLevel::Info, QStringLiteral("[capture] preview skipped"),
                                      {{QStringLiteral("reason"), QStringLiteral("sensitive_input")}});
        co_return;
    }
    SentenceTranslating::Request request;
    request.text = word;
    request.proofreadAfterTranslation = false;
    request.shuangpin = self->settings().shuangpin;
    request.includeChineseTranslation = false;
    request.interactionID = interactionID;
    auto& translator = self->m_services.translator;
    self.reset(); // the request does not keep the controller alive
    auto asking = translator.performCommandTranslation(std::move(request), {});
    const TranslationResult result = co_await asking;

    self = weak.lock();
    const TranslationOutcome* outcome = result ? &*result : nullptr;
    const bool ok = outcome && outcome->kind() == TranslationOutcome::Kind::ok;
    // A late answer must not touch the new state, but a successful one still has its delivery
    // cancelled.
    if (!self || !self->m_isCapturing || self->m_captureGen != gen) {
        if (ok) {
            auto cancelling = translator.cancelDelivery(*outcome->output());
            co_await cancelling;
        }
        co_return;
    }
    if (ok && !outcome->output()->text.isEmpty()) {
        self->setEnglish(id, outcome->output()->text);
        self->pushTokens();
        // A preview never counts as a delivery.
        auto cancelling = translator.cancelDelivery(*outcome->output());
        co_await cancelling;
        co_return;
    }
    // An empty answer is cancelled too and then treated like a failure: the word stays as typed,
    // without its mark.
    if (ok) {
        auto cancelling = translator.cancelDelivery(*outcome->output());
        co_await cancelling;
        self = weak.lock();
        if (!self) {
            co_return;
        }
    }
    self->stopLoading(id);
    self->pushTokens();
}

} // namespace quill
