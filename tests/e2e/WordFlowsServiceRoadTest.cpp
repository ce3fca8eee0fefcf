#include "QtPrinters.h"
#include "ServiceRig.h"
#include "WordFlows.h"
#include "core/async/VirtualClock.h"
#include "flows/ClientRealtimeTranslator.h"
#include "support/Elements.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

/// The selection translation and the realtime word flow through the real language-model client, the
/// loopback model and the history store; virtual time stands still while the network is waited for.
class WordFlowsServiceRoadTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!rig.isReady()) {
            GTEST_SKIP() << "the loopback stubs could not start";
        }
        realtime = std::make_unique<ClientRealtimeTranslator>(*rig.client, *rig.operations);
        flows = std::make_unique<WordFlows>(rig, *rig.translator, *realtime, *rig.historySink);
        flows->connect();
        // One reply that both a command translation with its Chinese rendering and a word conversion accept.
        const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                                {QStringLiteral("input_type"), QStringLiteral("pinyin")},
                                {QStringLiteral("text"), QStringLiteral("Hello")},
                                {QStringLiteral("interpreted_chinese"), QStringLiteral("你好")},
                                {QStringLiteral("chinese_translation"), QStringLiteral("你好")}};
        const QString text = QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        rig.custom.setModelText(text);
        rig.hosted.setModelText(text);
    }
    void TearDown() override { flows.reset(); }

    /// Runs the network until the model's answer has arrived, then lets `after` pass.
    void awaitReply(Nanoseconds after = 3s) {
        const QString message = QStringLiteral("[latency] response_completed");
        ASSERT_TRUE(rig.runUntil([&] { return rig.logs.contains(message); }))
            << message.toStdString() << "\n"
            << rig.logs.messages().join(QLatin1Char('\n')).toStdString();
        rig.wait(after);
    }

    VirtualClock clock;
    ServiceRig rig{clock};
    std::unique_ptr<ClientRealtimeTranslator> realtime;
    std::unique_ptr<WordFlows> flows; // last: stops first
};

TEST_F(WordFlowsServiceRoadTest, SelectionIsTranslatedThroughTheClient) {
    flows->select(QStringLiteral("今天 nihao 明天"), QStringLiteral("nihao"));
    flows->doubleTapCommand();
    awaitReply();

    EXPECT_EQ(rig.field().text(), QStringLiteral("今天 Hello 明天"));
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("Hello"));
    EXPECT_TRUE(rig.logs.contains(QStringLiteral("translated")));
    const auto rows = rig.historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(test::firstOf(rows).original, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(rows).translation, QStringLiteral("Hello"));
}

TEST_F(WordFlowsServiceRoadTest, WordIsConvertedThroughTheClient) {
    flows->useWordGesture();
    rig.type(QStringLiteral("nihao"));
    rig.doubleSpace();
    rig.wait(1s);
    awaitReply();

    EXPECT_EQ(rig.field().text(), QStringLiteral("Hello "));
    EXPECT_TRUE(rig.logs.contains(QStringLiteral("[latency] replacement_completed")));
    const auto rows = rig.historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(test::firstOf(rows).original, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(rows).translation, QStringLiteral("Hello"));
}

} // namespace
