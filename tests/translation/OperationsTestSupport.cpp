/*
 * Provides the common ground for tests of whole translation operations: a small pinyin decoder for
 * the test program, builders for model answers, golden file comparison and a harness around
 * TranslationOperations. The harness is told at construction whether to use the official or the
 * custom route, and its answer() and modelRequests() follow that choice, so one test body can
 * serve both. A test queues answers, calls translate(), realtime() or compose(), and then inspects
 * the requests, the logged contexts or the recorded routing calls.
 */
#include "OperationsTestSupport.h"

#include "core/json/JsonReader.h"
#include "pinyin/FullPinyinDecoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace quill::test {

namespace {

// answer() scripts replies under this path and modelRequests() filters by it, so both have to use
// the same value.
const QString kOfficialChat = QStringLiteral("/v1/chat/completions");

/// A handful of syllables and words, installed as the shared decoder before any test runs.
class SmallTablesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        FullPinyinDecoder::CharTable chars;
        // Each string lists the single-character candidates of one syllable: hao yields 好 and then
        // 号.
        const std::initializer_list<std::pair<const char*, const char*>> rows{
            {"ni", "你"}, {"hao", "好号"},  {"yan", "延言"}, {"chi", "迟吃"},
            {"xi", "喜"}, {"huan", "欢换"}, {"wo", "我"},    {"men", "们"},
        };
        for (const auto& [syllable, characters] : rows) {
            QStringList list;
            // Splits by UTF-16 unit, so the tables may hold only characters that fit in one unit;
            // a surrogate pair would be cut in half.
            for (const QChar c : QString::fromUtf8(characters)) {
                list.append(QString(c));
            }
            chars.insert(QString::fromLatin1(syllable), list);
        }
        FullPinyinDecoder::WordTable words;
        // Word keys join their syllables with an apostrophe.
        words[QStringLiteral("ni'hao")].append({QStringLiteral("你好"), 12000});
        words[QStringLiteral("yan'chi")].append({QStringLiteral("延迟"), 3000});
        words[QStringLiteral("xi'huan")].append({QStringLiteral("喜欢"), 20000});
        FullPinyinDecoder::installShared(
            std::make_shared<const FullPinyinDecoder>(chars, words, FullPinyinDecoder::WordTable{}));
    }
};

// The variable exists only so that registration happens during static initialisation, before the
// tests are run. GoogleTest takes ownership of the environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SmallTablesEnvironment);

// The directory is fixed at compile time and points into the source tree, so an update run
// rewrites the files there.
QString goldenPath(const QString& name) {
    return QStringLiteral(QUILL_SOURCE_DIR "/tests/translation/golden/") + name;
}

} // namespace

// An optional field without a value is left out of the object altogether and not written as null,
// which lets a test produce an answer that lacks the field.
QString intentAnswer(const QString& status, const QString& inputType, const QString& text,
                     std::optional<QString> interpretedChinese, std::optional<QString> chineseTranslation) {
    QJsonObject object{{QStringLiteral("status"), status},
                       {QStringLiteral("input_type"), inputType},
                       {QStringLiteral("text"), text}};
    if (interpretedChinese) {
        object.insert(QStringLiteral("interpreted_chinese"), *interpretedChinese);
    }
    if (chineseTranslation) {
        object.insert(QStringLiteral("chinese_translation"), *chineseTranslation);
    }
    // QJsonObject keeps its keys sorted, so the text does not follow the order of insertion above.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Decisions go into an array, so their order and any repeated source are kept. The Chinese
// translation is present but null, unlike in intentAnswer, where it can be absent.
QString decisionAnswer(const QList<std::pair<QString, QString>>& decisions, const QString& text) {
    QJsonArray array;
    for (const auto& [source, choice] : decisions) {
        array.append(QJsonObject{{QStringLiteral("source"), source}, {QStringLiteral("choice"), choice}});
    }
    const QJsonObject object{{QStringLiteral("decisions"), array},
                             {QStringLiteral("text"), text},
                             {QStringLiteral("chinese_translation"), QJsonValue::Null}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Reads leniently: a missing or non-string role or content becomes an empty string, and a body
// without messages gives an empty list.
QList<Message> messagesOf(const HTTPRequest& request) {
    QList<Message> messages;
    for (const QJsonValue& value : bodyOf(request).value(QStringLiteral("messages")).toArray()) {
        const QJsonObject object = value.toObject();
        messages.append(Message{object.value(QStringLiteral("role")).toString(),
                                object.value(QStringLiteral("content")).toString(), std::nullopt});
    }
    return messages;
}

// Flattens messages into text for comparison. A message with role user and content Hi becomes the
// line "=== user" followed by the line "Hi".
QString transcript(const QList<Message>& messages) {
    QString text;
    for (const Message& message : messages) {
        text += QStringLiteral("=== ") + message.role + u'\n' + message.content + u'\n';
    }
    return text;
}

bool matchesGolden(const QString& name, const QString& actual) {
    const QString path = goldenPath(name);
    // Only the value 1 switches to update mode, where the file is overwritten and nothing is
    // compared, so such a run passes whatever the text is.
    if (qEnvironmentVariableIntValue("QUILL_UPDATE_GOLDEN") == 1) {
        QFile file(path);
        // write() returns -1 on failure, so zero bytes for an empty text still count as success.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(actual.toUtf8()) >= 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << path.toStdString();
        return false;
    }
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected == actual) {
        return true;
    }
    // Finds the first differing unit. If one text is the beginning of the other, the loop stops at
    // the shorter length: abc against abcd gives offset 3 and an empty expected excerpt.
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected.at(at) == actual.at(at)) {
        ++at;
    }
    ADD_FAILURE() << name.toStdString() << " differs at UTF-16 offset " << at << ": expected \""
                  << expected.mid(at, 60).toStdString() << "\", got \"" << actual.mid(at, 60).toStdString()
                  << '"';
    return false;
}

OperationsHarness::OperationsHarness(bool official)
    : m_official(official) {
    // Set before build(), so the client is created with the chosen connection in place.
    h.connection = official ? officialConnection() : customConnection();
    h.build();
    m_operations = std::make_unique<TranslationOperations>(
        h.client(),
        [this](const QString& text, PinyinDetector::Mode mode, const QList<FullPinyinPhraseHint>&) {
            // Records each routing query, then looks for an exact match of the text and falls back
            // to the default route. Both are read at call time, so a test can change them after
            // construction. The lambda holds this, so the harness must not move.
            routed.append({text, mode});
            const auto listed = routes.find(text);
            return listed != routes.end() ? listed->second : route;
        });
}

// The settlement matters only on the official route, where it travels as a reply header; the
// custom route does not use it.
void OperationsHarness::answer(const QString& modelText, const QByteArray& settlement) {
    if (!m_official) {
        h.sender->replies.push_back(httpReply(200, openAIReply(modelText)));
        return;
    }
    QList<std::pair<QByteArray, QByteArray>> headers;
    // An empty value means that no header is sent at all, not a header without content.
    if (!settlement.isEmpty()) {
        headers.append({"X-Credit-Settlement", settlement});
    }
    h.session.script(kOfficialChat, httpReply(200, openAIReply(modelText), headers));
}

QList<HTTPRequest> OperationsHarness::modelRequests() const {
    QList<HTTPRequest> requests;
    if (!m_official) {
        for (const auto& sent : h.sender->sent) {
            requests.append(sent.request);
        }
        return requests;
    }
    // Limited to the chat path, so settlement requests in the same session are not counted as
    // model requests.
    for (const auto& sent : h.session.sentTo(kOfficialChat)) {
        requests.append(sent.request);
    }
    return requests;
}

// Adds one entry for each matching log line, an empty object where ctx is missing, so the list can
// be matched to the lines by position.
QList<QJsonObject> OperationsHarness::requestContexts() const {
    QList<QJsonObject> contexts;
    for (const QJsonObject& line : h.logLines(QStringLiteral("llm request"))) {
        contexts.append(line.value(QStringLiteral("ctx")).toObject());
    }
    return contexts;
}

// Runs the coroutine to its end before returning, as realtime() and compose() do, so the answers
// it needs have to be queued first.
TranslationResult OperationsHarness::translate(CommandTranslation::Request request) {
    return h.run(m_operations->performCommandTranslation(std::move(request)));
}

TranslationResult OperationsHarness::realtime(RealtimeWordTranslation::Request request) {
    return h.run(m_operations->translateRealtime(std::move(request)));
}

TranslationResult OperationsHarness::compose(ComposeFinalisation::Request request) {
    return h.run(m_operations->composeFinalize(std::move(request)));
}

// Its only candidate is also the word stored under yan'chi in the small decoder tables, so the
// span and the decoder agree.
AmbiguousPinyinSpan yanChiSpan() {
    return AmbiguousPinyinSpan{
        QStringLiteral("yan chi"), QStringLiteral("yan chi"), {QStringLiteral("延迟")}};
}

} // namespace quill::test
