// Randomised corpus for the reply scanners and the payload decoder: a fixed seed keeps it deterministic,
// and the sanitizer build turns any out-of-range access into a failure.
#include "core/json/JsonWriter.h"
#include "pinyin/AmbiguousPinyinNormalization.h"
#include "pinyin/IntentBridgeValidator.h"
#include "pinyin/ModelReplyCleaning.h"
#include "pinyin/support/PlanningFixtures.h"

#include <QJsonObject>
#include <gtest/gtest.h>
#include <random>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

constexpr int kIterations = 2000;

class RandomText {
public:
    explicit RandomText(unsigned seed)
        : m_engine(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

    QString from(const QStringList& pieces, int maxPieces) {
        QString text;
        const int count = below(maxPieces + 1);
        for (int i = 0; i < count; ++i)
            text += pieces.at(below(int(pieces.size())));
        return text;
    }

private:
    std::mt19937 m_engine;
};

const QStringList kAnyPieces{
    QStringLiteral("{"),          QStringLiteral("}"),       QStringLiteral("\""),
    QStringLiteral("\\"),         QStringLiteral("<think>"), QStringLiteral("</think>"),
    QStringLiteral("```"),        QStringLiteral("\n"),      QStringLiteral("\r\n"),
    QStringLiteral(" "),          QStringLiteral("a"),       QStringLiteral("好"),
    QStringLiteral("😀"),          QStringLiteral(":"),       QStringLiteral(","),
    QStringLiteral("\"status\""), QStringLiteral("\"ok\""),  QStringLiteral("\"text\""),
    QStringLiteral("["),          QStringLiteral("]"),
};
// Text that may appear inside a JSON string value: braces, quotes and backslashes included.
const QStringList kValuePieces{QStringLiteral("{"),  QStringLiteral("}"),    QStringLiteral("\""),
                               QStringLiteral("\\"), QStringLiteral("\\\""), QStringLiteral("x"),
                               QStringLiteral(" "),  QStringLiteral("好"),   QStringLiteral("\n")};
// Chatter around the object: no braces and no fence marks.
const QStringList kNoisePieces{QStringLiteral("Sure"), QStringLiteral(" "),  QStringLiteral("\n"),
                               QStringLiteral("\""),   QStringLiteral("好"), QStringLiteral("here:"),
                               QStringLiteral("\\"),   QStringLiteral(".")};

TEST(ReplyScannerRandomTest, ScannersReturnBalancedSlicesOfTheirInput) {
    RandomText random(20240611);
    for (int i = 0; i < kIterations; ++i) {
        const QString text = random.from(kAnyPieces, 40);
        if (const auto first = core::extractFirstJSONObject(text)) {
            EXPECT_TRUE(first->startsWith(u'{') && first->endsWith(u'}'));
            EXPECT_EQ(text.indexOf(*first), text.indexOf(u'{'));
        }
        if (const auto last = core::extractLastJSONObject(text)) {
            EXPECT_TRUE(last->startsWith(u'{') && last->endsWith(u'}'));
            EXPECT_EQ(text.lastIndexOf(*last) + last->size(), text.lastIndexOf(u'}') + 1);
        }
        // Nothing here may crash or throw, whatever the reply.
        (void)core::decodeTranslationPayload(text);
        (void)core::validateIntentBridge(text, IntentBridgePolicy::realtime({QStringLiteral("好")}));
        (void)core::normalizeAmbiguousPinyin(text, {}, false);
        (void)core::stripMarkdownFence(text);
    }
}

TEST(ReplyScannerRandomTest, PayloadAmidChatterIsFound) {
    RandomText random(7);
    for (int i = 0; i < kIterations; ++i) {
        const QString value = random.from(kValuePieces, 12);
        const auto json =
            json::writeJson(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                        {QStringLiteral("text"), value},
                                        {QStringLiteral("input_type"), QStringLiteral("english")}});
        ASSERT_TRUE(json.ok());
        const QString object = QString::fromUtf8(json.value());
        const QString reply = random.from(kNoisePieces, 8) + object + random.from(kNoisePieces, 8);

        EXPECT_EQ(core::extractFirstJSONObject(reply), object) << reply.toStdString();
        EXPECT_EQ(core::extractLastJSONObject(reply), object) << reply.toStdString();
        const auto payload = core::decodeTranslationPayload(reply);
        ASSERT_TRUE(payload) << reply.toStdString();
        EXPECT_EQ(payload->text, value);
    }
}

} // namespace
} // namespace quill
