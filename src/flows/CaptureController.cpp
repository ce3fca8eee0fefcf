/*
 * Holds the capture's text as a list of words and separators plus the word being typed, and
 * derives the raw text, the shown text and the overlay's tokens from it. The sentence command puts
 * its loading mark on the last completed word, guarded by a comparison with the text it started
 * from. Overlay changes are mostly posted to the main thread's queue, while `pushTokens` acts at
 * once. The two cancel methods each advance their own generation, which is what stops work already
 * waiting.
 */
#include "flows/CaptureController.h"

#include "core/async/MainThread.h"
#include "diagnostics/Logger.h"
#include "flows/CaptureOverlayPresenting.h"

#include <QUuid>

namespace quill {

namespace {

QString newInteractionID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

CaptureController::CaptureController(Key, Services services)
    : m_services(std::move(services))
    , m_captureInteractionID(newInteractionID()) {}

// Shared ownership is required: tasks and posted steps use `weak_from_this()`, which is expired
// for an object no `shared_ptr` owns, so they would silently do nothing.
std::shared_ptr<CaptureController> CaptureController::create(Services services) {
    return std::make_shared<CaptureController>(Key{}, std::move(services));
}

const AppSettings& CaptureController::settings() const {
    return m_services.settings();
}

// Segments "ni" and " " with "hao" still being typed give "ni hao". This text also serves as the
// sentence command's check that nothing has changed.
QString CaptureController::rawText() const {
    QString text;
    for (const auto& segment : m_segments) {
        if (const auto* word = std::get_if<Word>(&segment)) {
            text += word->raw;
        } else {
            text += std::get<Separator>(segment).text;
        }
    }
    return text + m_currentToken;
}

QString CaptureController::shownText() const {
    QString text;
    for (const auto& segment : m_segments) {
        if (const auto* word = std::get_if<Word>(&segment)) {
            // If "ni" has the English "you", the example becomes "you hao"; the word being typed
            // is still shown as typed.
            text += word->english.value_or(word->raw);
        } else {
            text += std::get<Separator>(segment).text;
        }
    }
    return text + m_currentToken;
}

QList<CaptureToken> CaptureController::tokens() const {
    QList<CaptureToken> tokens;
    tokens.reserve(m_segments.size() + 1);
    for (const auto& segment : m_segments) {
        if (const auto* word = std::get_if<Word>(&segment)) {
            CaptureToken token{word->id, CaptureToken::Role::word, word->raw, word->english, std::nullopt};
            // Only the artifact is handed on, so the overlay cannot tell a preview mark from a
            // sentence mark.
            if (word->loading) {
                token.loadingArtifact = word->loading->artifact;
            }
            tokens.append(std::move(token));
        } else {
            const auto& separator = std::get<Separator>(segment);
            tokens.append(
                {separator.id, CaptureToken::Role::sep, separator.text, std::nullopt, std::nullopt});
        }
    }
    // Appended even when empty, so the list always has at least this token.
    tokens.append(
        {CaptureToken::kTypingID, CaptureToken::Role::typing, m_currentToken, std::nullopt, std::nullopt});
    return tokens;
}

void CaptureController::postOverlay(std::function<void(CaptureOverlayPresenting&)> step) {
    // Lands after the key event that caused it; several updates land in posting order.
    postToMain([weak = weak_from_this(), step = std::move(step)] {
        if (const auto self = weak.lock()) {
            step(self->m_services.overlay);
        }
    });
}

void CaptureController::renderDisplay() {
    // The tokens are built now, not when the step runs, so each posted update shows the state that
    // caused it.
    postOverlay([tokens = tokens()](CaptureOverlayPresenting& overlay) { overlay.update(tokens); });
}

void CaptureController::pushTokens() {
    m_services.overlay.update(tokens());
}

// The pointer leads into `m_segments` and holds only until that list changes.
CaptureController::Word* CaptureController::lastWord() {
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        if (auto* word = std::get_if<Word>(&*it)) {
            return word;
        }
    }
    return nullptr;
}

// Null when the word is gone, for example after a backspace reopened it; callers must expect that.
CaptureController::Word* CaptureController::word(std::int64_t id) {
    for (auto& segment : m_segments) {
        if (auto* word = std::get_if<Word>(&segment); word && word->id == id) {
            return word;
        }
    }
    return nullptr;
}

bool CaptureController::beginSentenceCommandLoading(const QString& expectedRawText,
                                                    const InlineLoadingArtifact& artifact) {
    // Refuses if the user has typed on: expecting "ni hao", it rejects "ni haoa". A lone word
    // still being typed is no segment yet, so `lastWord()` below refuses it.
    if (!m_isCapturing || rawText() != expectedRawText) {
        return false;
    }
    auto* last = lastWord();
    if (!last) {
        return false;
    }
    last->loading = WordLoading{WordLoading::Kind::sentence, artifact};
    renderDisplay();
    return true;
}

bool CaptureController::stopSentenceCommandLoading(const QString& expectedRawText) {
    if (!m_isCapturing || rawText() != expectedRawText) {
        return false;
    }
    auto* last = lastWord();
    if (!last) {
        return false;
    }
    last->loading.reset();
    renderDisplay();
    return true;
}

// Compares no text, so it also clears the mark when the capture has changed since the command
// began.
void CaptureController::stopSentenceCommandLoading() {
    if (!m_isCapturing) {
        return;
    }
    if (auto* last = lastWord()) {
        last->loading.reset();
    }
    renderDisplay();
}

void CaptureController::cancel() {
    m_isCapturing = false;
    m_captureGen += 1;
    m_segments.clear();
    m_currentToken.clear();
    m_services.logger.write(LogLevel::Info, QStringLiteral("[capture] cancel"));
    postOverlay([](CaptureOverlayPresenting& overlay) { overlay.hide(); });
}

void CaptureController::cancelCompose() {
    if (m_composeTask.isValid()) {
        m_composeTask.cancel();
        m_composeTask = {};
    }
    // The stop request alone may come too late for an answer already under way; the new generation
    // makes `commit` discard it. It also makes `compose` skip its clean-up, so the flag and handle
    // are reset here.
    m_composeGen += 1;
    m_isComposing = false;
    m_services.logger.write(LogLevel::Info, QStringLiteral("[capture] compose cancelled"));
    postOverlay([](CaptureOverlayPresenting& overlay) { overlay.hide(); });
}

} // namespace quill
