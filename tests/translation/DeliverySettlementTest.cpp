/*
 * Drives the translation client through confirming and cancelling credit settlements, then
 * compares what was sent to the settle path with what stays in the stored outbox. Tests script
 * replies where the outcome matters, run or start a client call, move the harness clock by hand
 * and read back the requests and the stored JSON. The client and the outbox objects built here
 * share the harness's defaults, so each sees entries the other wrote. Replies must be scripted
 * before the step that sends, and the clock is settled after build() so that the start-up replay
 * is over before the calls under test.
 */
#include "TranslationTestSupport.h"
#include "translation/SettlementOutbox.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::ClientHarness;
using test::httpReply;

const QString kSettle = QStringLiteral("/v1/credits/settle");

TranslationOutput outputWith(QStringList settlementIDs) {
    TranslationOutput output;
    output.text = QStringLiteral("Hello.");
    output.settlementIDs = std::move(settlementIDs);
    return output;
}

class DeliverySettlementTest : public testing::Test {
protected:
    // Reads the raw bytes, with a marker for an absent key, so a store that was never written can
    // be told from an emptied one.
    [[nodiscard]] QByteArray storedOutbox() const {
        return h.defaults.data(SettlementOutbox::kDefaultsKey).value_or(QByteArray("<none>"));
    }
    // Builds a new outbox object on each call, so the answer comes from the stored data and not
    // from state held by the client.
    [[nodiscard]] std::map<QString, QString> queued() { return SettlementOutbox(h.defaults).queued(); }

    ClientHarness h;
};

TEST_F(DeliverySettlementTest, ConfirmationsStayQueuedOnlyWhileTheyMaySucceed) {
    h.build();
    h.clock.settle(); // the start-up replay of the empty outbox
    h.session.sent.clear();

    // 503 three times: 200 ms and 400 ms apart, then left for the next replay.
    for (int i = 0; i < 3; ++i) {
        h.session.script(kSettle, httpReply(503));
    }
    // Started rather than run, because the waits between attempts pass only when the test advances
    // the clock.
    const auto done = h.start(h.client().confirmDelivery(outputWith({QStringLiteral("stl-busy")})));
    h.clock.settle();
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 1);
    // The entry is already stored while attempts are still under way, so a process that ended here
    // would leave it for the next start-up replay.
    EXPECT_EQ(queued(), (std::map<QString, QString>{{QStringLiteral("stl-busy"), ClientHarness::kIdentity}}));
    // Checks both sides of the first wait: at 199 ms there is still one request, at 200 ms there
    // are two. A further 400 ms brings the third.
    h.clock.advance(199ms);
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 1);
    h.clock.advance(1ms);
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 2);
    h.clock.advance(400ms);
    EXPECT_TRUE(*done);
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 3);
    EXPECT_EQ(storedOutbox(), QByteArray(R"({"stl-busy":"install-0123456789"})"));
    EXPECT_EQ(h.logLines(QStringLiteral("credit settlement rejected")).size(), 3);

    // 404 is final after one attempt; 200 settles.
    h.session.script(kSettle, httpReply(404));
    // Scripted replies are used in order, so stl-gone meets the 404 and stl-ok the 200.
    h.session.script(kSettle,
                     httpReply(200, "{}", {{"X-Credits-Remaining", "70"}, {"X-Credit-Revision", "2"}}));
    h.run(h.client().confirmDelivery(outputWith({QStringLiteral("stl-gone"), QStringLiteral("stl-ok")})));
    // Three earlier attempts plus one for each new ID make five, so the 404 was not tried again.
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 5);
    // Both new IDs have left the outbox, one by a final refusal and one by success. Confirming
    // them does not touch the older entry.
    EXPECT_EQ(queued(), (std::map<QString, QString>{{QStringLiteral("stl-busy"), ClientHarness::kIdentity}}));
    EXPECT_TRUE(h.creditReports.isEmpty()) << "no chat request has made this identity the active one yet";
    EXPECT_EQ(h.session.settlements().last(),
              (std::pair{QStringLiteral("stl-ok"), QStringLiteral("confirm")}));

    // The network returns: the queued confirmation is replayed once and removed.
    h.monitor->report(true);
    h.clock.settle();
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 6);
    // An emptied outbox is stored as an empty object; the key is not removed.
    EXPECT_EQ(storedOutbox(), QByteArray("{}"));
    EXPECT_EQ(h.networkStatuses, QList<bool>{true});
}

// Covers three endings of a replayed entry: success and a refused session remove it, while a
// timeout keeps it for another try.
TEST_F(DeliverySettlementTest, OutboxIsReplayedAtStartUp) {
    // Filled before build(), so the client finds the entries when it starts.
    SettlementOutbox outbox(h.defaults);
    outbox.enqueue(QStringLiteral("stl-a"), QStringLiteral("install-a"));
    outbox.enqueue(QStringLiteral("stl-b"), QStringLiteral("install-b"));
    outbox.enqueue(QStringLiteral("stl-c"), QStringLiteral("install-c"));
    h.session.script(kSettle, httpReply(200));
    h.session.script(kSettle, test::requestError(TransportError{QNetworkReply::TimeoutError, {}}));
    h.session.script(kSettle,
                     test::requestError(OfficialSessionError::of(OfficialSessionError::Kind::unauthorized)));
    h.build();
    EXPECT_TRUE(h.session.sent.isEmpty()) << "the replay starts on a later turn";
    h.clock.settle();
    EXPECT_EQ(h.session.sentTo(kSettle).size(), 3);
    // The replies meet the entries in the order a, b, c, so only the entry that timed out is left.
    EXPECT_EQ(queued(), (std::map<QString, QString>{{QStringLiteral("stl-b"), QStringLiteral("install-b")}}));
    EXPECT_EQ(h.logLines(QStringLiteral("credit settlement failed")).size(), 2);

    // An undecodable outbox reads as empty and is overwritten by the next write.
    h.defaults.setData(SettlementOutbox::kDefaultsKey, QByteArray(R"({"x":1})"));
    // The value is a number where an identity string belongs, which makes the whole object
    // unreadable although it is valid JSON.
    EXPECT_TRUE(queued().empty());
    outbox.enqueue(QStringLiteral("stl-d"), QStringLiteral("install-d"));
    EXPECT_EQ(storedOutbox(), QByteArray(R"({"stl-d":"install-d"})"));
}

TEST_F(DeliverySettlementTest, CancellationsSkipQueuedConfirmations) {
    h.build();
    h.clock.settle();
    // Added after the start-up replay has finished, so it stays pending. A cancel for it would
    // contradict the confirmation that a later replay sends.
    SettlementOutbox(h.defaults).enqueue(QStringLiteral("stl-pending"), ClientHarness::kIdentity);
    h.run(h.client().cancelDelivery(
        outputWith({QStringLiteral("stl-pending"), QStringLiteral("stl-dropped")})));
    EXPECT_EQ(h.session.settlements(), (QList<std::pair<QString, QString>>{
                                           {QStringLiteral("stl-dropped"), QStringLiteral("cancel")}}));
    EXPECT_EQ(queued().size(), 1U) << "cancellations are never queued or removed";

    // Without a credit identity nothing is sent or queued.
    h.session.session.reset();
    // Drops the stl-dropped request from the list, so the emptiness check below covers just the
    // next two calls.
    h.session.sent.clear();
    h.run(h.client().confirmDelivery(outputWith({QStringLiteral("stl-x")})));
    h.run(h.client().cancelDelivery(outputWith({QStringLiteral("stl-y")})));
    EXPECT_TRUE(h.session.sent.isEmpty());
    // The one entry is still stl-pending; stl-x was not added.
    EXPECT_EQ(queued().size(), 1U);
}

TEST_F(DeliverySettlementTest, SettlementRequestShape) {
    h.build();
    h.clock.settle();
    h.run(h.client().confirmDelivery(outputWith({QStringLiteral("stl-shape")})));
    ASSERT_EQ(h.session.sent.size(), 1);
    const auto& sent = h.session.sent[0];
    EXPECT_EQ(sent.request.url().toString(), ClientHarness::kOfficialBase + kSettle);
    EXPECT_EQ(sent.baseURL, ClientHarness::kOfficialBase);
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.request.transferTimeout(), 10'000);
    EXPECT_EQ(sent.request.request.header(QNetworkRequest::ContentTypeHeader).toString(),
              QStringLiteral("application/json"));
    // The whole body is compared, so an additional field would fail the test as well.
    EXPECT_EQ(test::bodyOf(sent.request),
              (QJsonObject{{QStringLiteral("settlementId"), QStringLiteral("stl-shape")},
                           {QStringLiteral("outcome"), QStringLiteral("confirm")}}));
    EXPECT_EQ(h.readySessions.size(), 1) << "the current session is handed on after each settlement";
}

TEST_F(DeliverySettlementTest, DiscardedResolverReadingsAreCancelled) {
    h.build();
    h.clock.settle();
    TranslationOutput latin = outputWith({QStringLiteral("stl-latin")});
    // Latin letters instead of Chinese characters make the reading unusable, so its settlement is
    // cancelled at once even though the outcome was a success.
    latin.interpretedChinese = QStringLiteral("wo xiang");
    const ResolverReading dropped = h.run(h.client().takeResolverReading(TranslationOutcome::ok(latin)));
    EXPECT_FALSE(dropped.isUsable());
    EXPECT_EQ(dropped.fallbackReason, QStringLiteral("none"));
    EXPECT_EQ(h.session.settlements(),
              (QList<std::pair<QString, QString>>{{QStringLiteral("stl-latin"), QStringLiteral("cancel")}}));

    TranslationOutput han = outputWith({QStringLiteral("stl-han")});
    han.interpretedChinese = QStringLiteral("我想");
    const ResolverReading usable = h.run(h.client().takeResolverReading(TranslationOutcome::ok(han)));
    ASSERT_TRUE(usable.isUsable());
    EXPECT_EQ(*usable.output, han);
    // The single settlement is the cancel for stl-latin from above.
    EXPECT_EQ(h.session.settlements().size(), 1) << "a usable reading keeps its settlement open";

    const std::vector<std::pair<TranslationResult, QString>> others{
        {fail(TranslationError::withMessage(QStringLiteral("翻译失败 (E20)"))), QStringLiteral("failure")},
        {TranslationOutcome::abstain(TranslationAbstainReason::ambiguousPinyin), QStringLiteral("abstain")},
        {TranslationOutcome::unchanged(), QStringLiteral("unchanged")},
    };
    for (const auto& [result, reason] : others) {
        EXPECT_EQ(h.run(h.client().takeResolverReading(result)).fallbackReason, reason);
    }
}

} // namespace
} // namespace quill
