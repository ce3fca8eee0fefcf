#pragma once

#include "TranslationTestSupport.h"
#include "pinyin/AmbiguousPinyinRoute.h"
#include "pinyin/Message.h"
#include "translation/TranslationOperations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>

namespace quill::test {

/// Model answers of the command and realtime contract: {"status", "input_type", "text"} with the optional
/// fields only when given.
QString intentAnswer(const QString& status, const QString& inputType, const QString& text,
                     std::optional<QString> interpretedChinese = std::nullopt,
                     std::optional<QString> chineseTranslation = std::nullopt);
/// A span-decision answer: one decision per (source, choice), the final text, no Chinese translation.
QString decisionAnswer(const QList<std::pair<QString, QString>>& decisions, const QString& text);

/// The chat messages a request carried.
QList<Message> messagesOf(const HTTPRequest& request);
/// Messages as a readable transcript: "=== role" lines, each followed by its content.
QString transcript(const QList<Message>& messages);

/// Compares `actual` with tests/translation/golden/`name`; with QUILL_UPDATE_GOLDEN=1 rewrites the file.
[[nodiscard]] bool matchesGolden(const QString& name, const QString& actual);

/// A client on the custom (or official) route with the translation operations over it; the ambiguity
/// route is whatever `route` holds, and every routing question is recorded.
class OperationsHarness {
public:
    struct Routed {
        QString text;
        PinyinDetector::Mode mode;
    };

    explicit OperationsHarness(bool official = false);

    TranslationOperations& operations() { return *m_operations; }

    /// Scripts the next model reply: on the custom route a plain reply, on the official route one that
    /// carries `settlement`.
    void answer(const QString& modelText, const QByteArray& settlement = {});
    /// What the model was sent, in order.
    [[nodiscard]] QList<HTTPRequest> modelRequests() const;
    [[nodiscard]] QList<Message> messages(qsizetype request) const {
        return messagesOf(modelRequests().at(request));
    }
    /// The "ctx" of each "llm request" log line.
    [[nodiscard]] QList<QJsonObject> requestContexts() const;
    /// The settlements sent to the official service: (identifier, outcome).
    [[nodiscard]] QList<std::pair<QString, QString>> settlements() const { return h.session.settlements(); }

    TranslationResult translate(CommandTranslation::Request request);
    TranslationResult realtime(RealtimeWordTranslation::Request request);
    TranslationResult compose(ComposeFinalisation::Request request);

    ClientHarness h;
    /// The route of any text not listed in `routes`.
    AmbiguousPinyinRoute route = AmbiguousPinyinRoute::direct();
    std::map<QString, AmbiguousPinyinRoute> routes;
    QList<Routed> routed;

private:
    bool m_official;
    std::unique_ptr<TranslationOperations> m_operations; // after the harness: goes first
};

/// "yan chi": two one-syllable words that the test tables know as 延迟.
AmbiguousPinyinSpan yanChiSpan();

} // namespace quill::test
