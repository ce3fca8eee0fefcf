#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "flows/CaptureToken.h"
#include "flows/SentenceCaptureHooks.h"
#include "input/CaptureKeyHandling.h"
#include "pinyin/TranslationOutput.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace quill {

class AccessibilityReader;
class CaptureOverlayPresenting;
class CaptureTranslating;
class ClipboardContextMonitor;
class ContextEngine;
class FocusedElementIdentity;
class KeyPoster;
class Logger;
class PinyinDetector;
class SecureInput;
class ToastController;
class Workspace;
struct AppSettings;

/// The compose capture: while it runs, the keys the user types build a text word by word in a floating
/// overlay instead of reaching the field; Return converts the whole text with the compose translation
/// and pastes it into the focused field, Ctrl+Return pastes it as shown, Escape drops it. It also serves the
/// sentence command, which can take the composed text as its sentence. Generations, not cancellation
/// alone, keep stale previews and compositions from acting. Main thread; create with `create()`.
class CaptureController final : public SentenceCaptureHooks,
                                public CaptureKeyHandling,
                                public std::enable_shared_from_this<CaptureController> {
    struct Key {};

public:
    using SettingsSource = std::function<const AppSettings&()>;

    /// The collaborators; all must outlive the controller and its tasks.
    struct Services {
        CaptureTranslating& translator;
        const PinyinDetector& detector;
        /// The settings record, read at the moment of use.
        SettingsSource settings;
        Logger& logger;
        ContextEngine& contextEngine;
        ClipboardContextMonitor& clipboardMonitor;
        AccessibilityReader& reader;
        const Workspace& workspace;
        const SecureInput& secureInput;
        KeyPoster& keyPoster;
        ToastController& toasts;
        CaptureOverlayPresenting& overlay;
        Clock& clock;
    };

    /// The mark on a word: converted on its own, or as part of the sentence command.
    struct WordLoading {
        enum class Kind { preview, sentence };
        Kind kind = Kind::preview;
        InlineLoadingArtifact artifact;
        friend bool operator==(const WordLoading&, const WordLoading&) = default;
    };
    struct Word {
        std::int64_t id = 0;
        QString raw;
        std::optional<QString> english;
        std::optional<WordLoading> loading;
        friend bool operator==(const Word&, const Word&) = default;
    };
    struct Separator {
        std::int64_t id = 0;
        QString text;
        friend bool operator==(const Separator&, const Separator&) = default;
    };
    /// A completed word or a separator between words, in typing order.
    using Segment = std::variant<Word, Separator>;

    static constexpr Nanoseconds kDeliveryCheckDelay = std::chrono::milliseconds(60);
    static constexpr double kResultToastSeconds = 8;
    static constexpr double kWithheldToastSeconds = 7;
    static constexpr qsizetype kDiffContextLimit = 48;

    CaptureController(Key, Services services);
    [[nodiscard]] static std::shared_ptr<CaptureController> create(Services services);

    // Texts and tokens of the capture.
    /// Every word as typed and every separator, then the word being typed.
    [[nodiscard]] QString rawText() const override;
    /// The same, with each word's English where it has one.
    [[nodiscard]] QString shownText() const;
    /// One token per segment, then the typing token.
    [[nodiscard]] QList<CaptureToken> tokens() const;
    /// Hands the tokens, as they are now, to the overlay on the next event-loop turn.
    void renderDisplay();
    /// Hands the tokens to the overlay at once.
    void pushTokens();

    // The sentence command.
    [[nodiscard]] bool isCapturing() const override { return m_isCapturing; }
    [[nodiscard]] bool beginSentenceCommandLoading(const QString& expectedRawText,
                                                   const InlineLoadingArtifact& artifact) override;
    [[nodiscard]] bool stopSentenceCommandLoading(const QString& expectedRawText) override;
    void stopSentenceCommandLoading() override;
    /// Ends the capture and drops its text; the composition is left alone.
    void cancel() override;
    /// Drops the running composition: nothing of it is pasted.
    void cancelCompose();

    // Keys (the event tap, while a capture runs) and the steps they lead to.
    /// True asks the event tap to swallow the key.
    [[nodiscard]] bool handleKey(const KeyEventPayload& payload, bool isASCIIInput,
                                 bool isAutorepeat) override;
    void start(const QString& character);
    /// Closes the word being typed (converting it on its own when `convert` and it looks like pinyin)
    /// and appends `separator`.
    void flushToken(const QString& separator, bool convert);
    void backspace();
    /// Ends the capture and converts (`correct`) or pastes as shown.
    void finish(bool correct);
    [[nodiscard]] bool tokenLooksLikePinyin(const QString& token) const;
    void setEnglish(std::int64_t id, const QString& english);
    void stopLoading(std::int64_t id);

    /// Called when a capture starts.
    std::function<void()> onStartCapture;

    // State, for the shell and tests.
    [[nodiscard]] bool isComposing() const { return m_isComposing; }
    [[nodiscard]] const QList<Segment>& segments() const { return m_segments; }
    [[nodiscard]] const QString& currentToken() const { return m_currentToken; }
    [[nodiscard]] std::int64_t captureGeneration() const { return m_captureGen; }
    [[nodiscard]] std::int64_t composeGeneration() const { return m_composeGen; }
    [[nodiscard]] const QString& captureInteractionID() const { return m_captureInteractionID; }
    [[nodiscard]] bool guardsDeleteRepeat() const { return m_guardDeleteRepeat; }
    [[nodiscard]] const TaskHandle<void>& composeTask() const { return m_composeTask; }

private:
    /// What a composition pastes and why.
    struct Outcome {
        QString name;
        QString text;
        std::optional<TranslationOutput> output;
    };

    [[nodiscard]] const AppSettings& settings() const;
    [[nodiscard]] Word* lastWord();
    [[nodiscard]] Word* word(std::int64_t id);
    void appendSegment(Segment segment);
    void postOverlay(std::function<void(CaptureOverlayPresenting&)> step);
    void endCapture();
    [[nodiscard]] bool startsCapture(const KeyEventPayload& payload, bool isASCIIInput);

    [[nodiscard]] static QCoro::Task<void> preview(std::weak_ptr<CaptureController> weak, std::int64_t id,
                                                   QString word, std::int64_t gen, QString interactionID);
    /// The composition task: `commit`, then the end of composing unless a newer one took over.
    [[nodiscard]] static QCoro::Task<void> compose(std::weak_ptr<CaptureController> weak, QString raw,
                                                   QString shown, bool correct, std::int64_t gen,
                                                   QString interactionID, std::stop_token stop);
    [[nodiscard]] static QCoro::Task<void> commit(std::weak_ptr<CaptureController> weak, QString raw,
                                                  QString shown, bool correct, std::int64_t gen,
                                                  QString interactionID, std::stop_token stop);
    /// Whether the focus is still where the capture was finished.
    [[nodiscard]] bool focusStayed(const std::shared_ptr<const FocusedElementIdentity>& identity,
                                   std::optional<qint64> processID);
    /// Puts `text` on the clipboard as the application's own write; false when the write failed.
    [[nodiscard]] bool writeClipboard(const QString& text);
    void postPaste();
    void presentResultToast(const QString& raw, const QString& text);
    void presentWithheldToast(const QString& text, bool copied);
    [[nodiscard]] bool isCurrentCompose(std::int64_t gen) const { return m_composeGen == gen; }

    Services m_services;
    bool m_isCapturing = false;
    bool m_isComposing = false;
    TaskHandle<void> m_composeTask;
    std::int64_t m_composeGen = 0;
    std::int64_t m_captureGen = 0;
    QString m_captureInteractionID;
    QList<Segment> m_segments;
    QString m_currentToken;
    std::int64_t m_nextId = 0;
    bool m_guardDeleteRepeat = false;
};

} // namespace quill
