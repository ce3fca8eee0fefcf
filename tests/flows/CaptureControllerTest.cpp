#include "flows/CaptureController.h"

#include "DesktopRig.h"
#include "QtPrinters.h"
#include "ScriptedTranslator.h"
#include "WordFlowDoubles.h"
#include "core/async/VirtualClock.h"
#include "flows/CaptureOverlayPresenting.h"
#include "flows/CaptureTranslating.h"
#include "pinyin/PinyinDetector.h"
#include "platform/AXAttribute.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;
using quill::test::failedResult;
using quill::test::okResult;

namespace {

/// Answers single words and compositions from one script.
class ScriptedCaptureTranslator final : public CaptureTranslating, public quill::test::ScriptedAnswers {
public:
    using ScriptedAnswers::ScriptedAnswers;

    QList<Request> requests;
    QList<ComposeFinalisation::Request> compositions;

    QCoro::Task<TranslationResult> performCommandTranslation(Request request, std::stop_token stop) override {
        requests.append(request);
        return answer(std::move(stop));
    }
    QCoro::Task<TranslationResult> composeFinalize(ComposeFinalisation::Request request,
                                                   std::stop_token stop) override {
        compositions.append(request);
        return answer(std::move(stop));
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput output) override { return settle(confirmed, output); }
    QCoro::Task<void> cancelDelivery(TranslationOutput output) override { return settle(cancelled, output); }
};

/// The overlay as the controller drives it.
class RecordingOverlay final : public CaptureOverlayPresenting {
public:
    void show(const QList<CaptureToken>& shown) override {
        calls << QStringLiteral("show");
        tokens = shown;
        visible = true;
        correcting = false;
    }
    void update(const QList<CaptureToken>& shown) override {
        calls << QStringLiteral("update");
        tokens = shown;
        correcting = false;
    }
    void showCorrecting() override {
        calls << QStringLiteral("correcting");
        correcting = true;
    }
    void hide() override {
        calls << QStringLiteral("hide");
        tokens.clear();
        visible = false;
    }

    QStringList calls;
    QList<CaptureToken> tokens;
    bool visible = false;
    bool correcting = false;
};

KeyEventPayload key(keys::KeyCode code, const QString& text = {}, keys::ModifierFlags flags = 0) {
    return {code, text, text, flags};
}

class CaptureControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = CaptureController::create({
            .translator = translator,
            .detector = detector,
            .settings = [this]() -> const AppSettings& {
                return settings ? *settings : rig.settingsStore.settings();
            },
            .logger = rig.logger,
            .contextEngine = rig.contextEngine,
            .clipboardMonitor = rig.clipboardMonitor,
            .reader = rig.reader,
            .workspace = rig.desktop,
            .secureInput = rig.desktop.secureInput(),
            .keyPoster = rig.desktop.keyPoster(),
            .toasts = rig.toasts,
            .overlay = overlay,
            .clock = clock,
        });
    }
    void TearDown() override {
        rig.settleEverything();
        controller.reset();
        rig.shutDown();
    }

    /// Presses each character of `text` as the controller's key handler sees it.
    bool type(const QString& text) {
        bool swallowed = true;
        for (const QChar c : text) {
            swallowed = controller->handleKey(key(0, QString(c)), true, false) && swallowed;
        }
        return swallowed;
    }
    bool press(keys::KeyCode code, keys::ModifierFlags flags = 0, bool autorepeat = false) {
        return controller->handleKey(key(code, {}, flags), true, autorepeat);
    }
    /// Lets posted overlay updates land.
    void settle() { rig.wait(std::chrono::milliseconds(10)); }

    VirtualClock clock;
    DesktopRig rig{clock};
    ScriptedCaptureTranslator translator{clock};
    RecordingOverlay overlay;
    PinyinDetector detector;
    std::shared_ptr<CaptureController> controller;
    /// Settings the store would not keep (it always turns realtime conversion back on).
    std::optional<AppSettings> settings;
};

TEST_F(CaptureControllerTest, TypingBuildsWordsAndSeparatorsBehindTheTypingToken) {
    EXPECT_TRUE(type(QStringLiteral("ni hao zai")));
    settle();
    EXPECT_TRUE(controller->isCapturing());
    ASSERT_EQ(controller->segments().size(), 4);
    EXPECT_EQ(controller->rawText(), QStringLiteral("ni hao zai"));
    const auto tokens = controller->tokens();
    ASSERT_EQ(tokens.size(), 5);
    EXPECT_EQ(tokens.last().id, CaptureToken::kTypingID);
    EXPECT_EQ(tokens.last().role, CaptureToken::Role::typing);
    EXPECT_EQ(tokens.last().raw, QStringLiteral("zai"));
    EXPECT_EQ(tokens[1].role, CaptureToken::Role::sep);
    EXPECT_EQ(overlay.calls.first(), QStringLiteral("show"));
    EXPECT_EQ(overlay.tokens, tokens);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[capture] start")), 1);

    // A comma and a space each become a separator.
    controller->cancel();
    EXPECT_TRUE(type(QStringLiteral("a, b")));
    ASSERT_EQ(controller->segments().size(), 3);
    EXPECT_EQ(std::get<CaptureController::Separator>(controller->segments()[1]).text, QStringLiteral(","));
    EXPECT_EQ(std::get<CaptureController::Separator>(controller->segments()[2]).text, QStringLiteral(" "));
    EXPECT_EQ(controller->currentToken(), QStringLiteral("b"));
}

TEST_F(CaptureControllerTest, OnlyAPlainAsciiLetterStartsACapture) {
    struct Case {
        const char* name;
        KeyEventPayload payload;
        bool ascii;
        bool secure;
    };
    const QList<Case> refused{
        {"input method source", key(0, QStringLiteral("a")), false, false},
        {"command held", key(0, QStringLiteral("a"), keys::kFlagCommand), true, false},
        {"no text", key(0), true, false},
        {"digit", key(0, QStringLiteral("1")), true, false},
        {"non-ascii letter", key(0, QStringLiteral("é")), true, false},
        {"secure input", key(0, QStringLiteral("a")), true, true},
    };
    for (const auto& c : refused) {
        rig.desktop.secureInput().setEnabled(c.secure);
        EXPECT_FALSE(controller->handleKey(c.payload, c.ascii, false)) << c.name;
        EXPECT_FALSE(controller->isCapturing()) << c.name;
    }
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[capture] skipped")).size(), 1);
    rig.desktop.secureInput().setEnabled(false);
    int started = 0;
    controller->onStartCapture = [&started] { started += 1; };
    EXPECT_TRUE(controller->handleKey(key(0, QStringLiteral("W")), true, false));
    EXPECT_EQ(controller->currentToken(), QStringLiteral("W"));
    EXPECT_EQ(started, 1);
}

TEST_F(CaptureControllerTest, KeysWithModifiersPassAndOtherKeysAreSwallowed) {
    ASSERT_TRUE(type(QStringLiteral("ab")));
    EXPECT_FALSE(controller->handleKey(key(0, QStringLiteral("c"), keys::kFlagControl), true, false));
    EXPECT_FALSE(controller->handleKey(key(0, QStringLiteral("c"), keys::kFlagOption), true, false));
    EXPECT_TRUE(controller->handleKey(key(0, QStringLiteral("C"), keys::kFlagShift), true, false));
    EXPECT_TRUE(controller->handleKey(key(0, QStringLiteral("\t")), true, false)); // swallowed, not typed
    EXPECT_EQ(controller->currentToken(), QStringLiteral("abC"));
}

TEST_F(CaptureControllerTest, DeleteGivesWordsBackAndAnEmptiedCaptureSwallowsTheRepeat) {
    ASSERT_TRUE(type(QStringLiteral("ab cd ")));
    EXPECT_TRUE(press(keys::kDelete));
    EXPECT_EQ(controller->currentToken(), QString()); // the separator went
    EXPECT_TRUE(press(keys::kDelete));
    EXPECT_EQ(controller->currentToken(), QStringLiteral("cd")); // the word came back as the token
    for (int i = 0; i < 6; ++i) {                                // c, d, the separator, the word back, a, b
        EXPECT_TRUE(press(keys::kDelete));
    }
    settle();
    EXPECT_FALSE(controller->isCapturing());
    EXPECT_FALSE(overlay.visible);
    EXPECT_TRUE(press(keys::kDelete, 0, true)); // held Delete stays swallowed
    EXPECT_TRUE(controller->guardsDeleteRepeat());
    EXPECT_FALSE(press(keys::kDelete)); // a fresh press passes
    EXPECT_FALSE(controller->guardsDeleteRepeat());
}

TEST_F(CaptureControllerTest, ReturnComposesAndPastesIntoTheFocusedField) {
    ASSERT_TRUE(type(QStringLiteral("wo xiang chi pingguo")));
    translator.enqueue(okResult(QStringLiteral("I want to eat an apple.")), std::chrono::milliseconds(300));
    EXPECT_TRUE(press(keys::kReturn));
    EXPECT_FALSE(controller->isCapturing());
    EXPECT_TRUE(controller->isComposing());
    EXPECT_TRUE(press(keys::kX)); // plain keys are swallowed while composing
    rig.wait(std::chrono::milliseconds(100));
    EXPECT_TRUE(overlay.correcting);
    rig.wait(std::chrono::seconds(1));

    EXPECT_EQ(rig.field().text(), QStringLiteral("I want to eat an apple."));
    EXPECT_FALSE(controller->isComposing());
    EXPECT_FALSE(overlay.visible);
    ASSERT_EQ(translator.compositions.size(), 1);
    EXPECT_EQ(translator.compositions[0].text, QStringLiteral("wo xiang chi pingguo"));
    EXPECT_EQ(translator.compositions[0].interactionID, controller->captureInteractionID());
    EXPECT_EQ(translator.confirmed.size(), 1);
    EXPECT_TRUE(translator.cancelled.isEmpty());
    ASSERT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("修改完成")});
    EXPECT_TRUE(rig.toastLog->shown[0].diffRuns.has_value());
    const auto pasted = rig.logs.contexts(QStringLiteral("[capture] pasted"));
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_EQ(pasted[0].value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(pasted[0].value(QStringLiteral("raw_chars")).toInt(), 20);
    const auto finish = rig.logs.contexts(QStringLiteral("[capture] finish"));
    ASSERT_EQ(finish.size(), 1);
    EXPECT_TRUE(finish[0].value(QStringLiteral("correct")).toBool());
}

TEST_F(CaptureControllerTest, ConversionsThatGiveNoEnglishPasteTheTypedText) {
    struct Case {
        const char* name;
        TranslationResult result;
        const char* outcome;
        bool cancelsDelivery;
    };
    const QList<Case> cases{
        {"failure", failedResult(QStringLiteral("超时")), "failure", false},
        {"empty text", okResult(QString()), "failure", true},
        {"abstain", TranslationOutcome::abstain(TranslationAbstainReason::ambiguousPinyin), "abstain", false},
        {"unchanged", TranslationOutcome::unchanged(), "unchanged", false},
    };
    for (const auto& c : cases) {
        rig.field().setText({});
        translator.cancelled.clear();
        ASSERT_TRUE(type(QStringLiteral("ni hao"))) << c.name;
        translator.enqueue(c.result);
        ASSERT_TRUE(press(keys::kKeypadEnter));
        rig.wait(std::chrono::seconds(1));
        EXPECT_EQ(rig.field().text(), QStringLiteral("ni hao")) << c.name;
        EXPECT_EQ(
            rig.logs.contexts(QStringLiteral("[capture] pasted")).last().value(QStringLiteral("outcome")),
            QString::fromLatin1(c.outcome))
            << c.name;
        EXPECT_EQ(translator.cancelled.size(), c.cancelsDelivery ? 1 : 0) << c.name;
    }
    EXPECT_EQ(rig.logs.count(QStringLiteral("[capture] finalize failed, output raw")), 1); // only the failure
    EXPECT_TRUE(rig.toastLog->shown.isEmpty()); // nothing changed, nothing to show
    EXPECT_TRUE(translator.confirmed.isEmpty());
}

TEST_F(CaptureControllerTest, CommandReturnPastesTheShownTextWithPreviewedEnglish) {
    ASSERT_TRUE(type(QStringLiteral("zhongguo")));
    translator.enqueue(okResult(QStringLiteral("China")));
    controller->flushToken(QStringLiteral(" "), true); // the preview, which the key handler never asks for
    settle();
    ASSERT_TRUE(controller->tokens()[0].loadingArtifact.has_value());
    rig.wait(std::chrono::milliseconds(500));
    EXPECT_EQ(overlay.tokens[0].english, QStringLiteral("China"));
    EXPECT_FALSE(overlay.tokens[0].loadingArtifact.has_value());
    ASSERT_EQ(translator.requests.size(), 1);
    EXPECT_FALSE(translator.requests[0].proofreadAfterTranslation);
    EXPECT_EQ(translator.cancelled.size(), 1); // a preview is never a delivery
    ASSERT_TRUE(type(QStringLiteral("hao")));
    EXPECT_EQ(controller->shownText(), QStringLiteral("China hao"));
    EXPECT_EQ(controller->rawText(), QStringLiteral("zhongguo hao"));

    ASSERT_TRUE(press(keys::kReturn, keys::kFlagCommand));
    rig.wait(std::chrono::seconds(1));
    EXPECT_EQ(rig.field().text(), QStringLiteral("China hao"));
    EXPECT_TRUE(translator.compositions.isEmpty());
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[capture] pasted")).last().value(QStringLiteral("outcome")),
              QStringLiteral("passthrough"));
}

TEST_F(CaptureControllerTest, EscapeEndsTheCaptureOrDropsTheComposition) {
    ASSERT_TRUE(type(QStringLiteral("ni hao")));
    EXPECT_TRUE(press(keys::kEscape));
    settle();
    EXPECT_FALSE(controller->isCapturing());
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[capture] cancel")), 1);

    ASSERT_TRUE(type(QStringLiteral("ni hao")));
    translator.enqueue(okResult(QStringLiteral("Hello")), std::chrono::seconds(2), true);
    ASSERT_TRUE(press(keys::kReturn));
    rig.wait(std::chrono::milliseconds(200));
    EXPECT_TRUE(press(keys::kEscape));
    EXPECT_FALSE(controller->isComposing());
    rig.wait(std::chrono::seconds(3));
    EXPECT_EQ(rig.field().text(), QString());
    EXPECT_FALSE(overlay.visible);
    EXPECT_EQ(translator.cancelled.size(), 1); // the late answer is settled as not delivered
    EXPECT_TRUE(translator.confirmed.isEmpty());
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[capture] pasted")));
    EXPECT_EQ(rig.logs.count(QStringLiteral("[capture] compose cancelled")), 1);
}

TEST_F(CaptureControllerTest, AResultIsNotPastedIntoAnotherApplication) {
    ASSERT_TRUE(type(QStringLiteral("ni hao")));
    translator.enqueue(okResult(QStringLiteral("Hello")), std::chrono::seconds(1));
    ASSERT_TRUE(press(keys::kReturn));
    rig.wait(std::chrono::milliseconds(200));
    const auto other = rig.desktop.launch(QStringLiteral("org.example.chat"), QStringLiteral("Chat"));
    rig.desktop.activate(other.pid);
    const int posted = rig.desktop.keyPoster().postedKeyPresses();
    rig.wait(std::chrono::seconds(2));

    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), posted);         // no Ctrl+V
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("Hello")); // not lost either
    ASSERT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_EQ(rig.toastLog->shown[0].primaryText, QStringLiteral("Hello"));
    const auto withheld = rig.logs.contexts(QStringLiteral("[capture] paste withheld"));
    ASSERT_EQ(withheld.size(), 1);
    EXPECT_EQ(withheld[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_changed"));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[capture] pasted")));
}

TEST_F(CaptureControllerTest, ASensitiveFieldAtTheFinishGetsTheTypedTextWithoutARequest) {
    ASSERT_TRUE(type(QStringLiteral("ni hao")));
    rig.ax().element(rig.ax().textField(rig.editor.pid)).subrole = ax::kRoleSecureTextField;
    ASSERT_TRUE(press(keys::kReturn));
    rig.wait(std::chrono::seconds(1));
    EXPECT_TRUE(translator.compositions.isEmpty());
    EXPECT_EQ(rig.field().text(), QStringLiteral("ni hao"));
    const auto skipped = rig.logs.contexts(QStringLiteral("[capture] finalize skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("raw_chars")).toInt(), 6);
}

TEST_F(CaptureControllerTest, SentenceLoadingMarksOnlyTheExactTextsLastWord) {
    ASSERT_TRUE(type(QStringLiteral("zhongguo")));
    translator.enqueue(okResult(QStringLiteral("China")), std::chrono::seconds(5));
    controller->flushToken(QStringLiteral(" "), true); // a preview mark on the word
    const auto artifact = InlineLoadingArtifact::dots();
    EXPECT_FALSE(
        controller->beginSentenceCommandLoading(QStringLiteral("zhongguo"), artifact)); // one space short
    ASSERT_TRUE(controller->beginSentenceCommandLoading(QStringLiteral("zhongguo "), artifact));
    const auto& word = std::get<CaptureController::Word>(controller->segments()[0]);
    ASSERT_TRUE(word.loading.has_value());
    EXPECT_EQ(word.loading->kind, CaptureController::WordLoading::Kind::sentence);
    EXPECT_TRUE(controller->stopSentenceCommandLoading(QStringLiteral("zhongguo ")));
    EXPECT_FALSE(std::get<CaptureController::Word>(controller->segments()[0]).loading.has_value());

    controller->cancel();
    settle();
    overlay.calls.clear();
    controller->stopSentenceCommandLoading(); // idle: nothing posted
    const std::int64_t before = controller->captureGeneration();
    controller->cancel(); // idle: still logs, bumps and hides
    settle();
    EXPECT_EQ(controller->captureGeneration(), before + 1);
    EXPECT_EQ(overlay.calls, QStringList{QStringLiteral("hide")});
}

TEST_F(CaptureControllerTest, TurningRealtimeOffEndsTheCaptureAndLetsKeysPass) {
    ASSERT_TRUE(type(QStringLiteral("ni")));
    settings = rig.settingsStore.settings();
    settings->realtimeEnabled = false;
    EXPECT_FALSE(type(QStringLiteral("h")));
    EXPECT_FALSE(controller->isCapturing());
}

/// The sentence command over a running capture, on the simulated desktop.
class SentenceCommandOverCaptureTest : public CaptureControllerTest {
protected:
    void SetUp() override {
        CaptureControllerTest::SetUp();
        rig.captureHooks = controller.get();
        rig.startSentenceCommand(sentenceTranslator, history);
        rig.tap.setCaptureController(controller);
    }
    SentenceCommandToken token() {
        SentenceCommandToken token;
        token.activitySequence = rig.tap.physicalActivitySequence();
        token.processID = static_cast<std::int32_t>(rig.editor.pid);
        token.triggeredAt = clock.now();
        token.expectedVisibleTrailingSpaces = 0;
        return token;
    }

    ScriptedTranslator sentenceTranslator{clock};
    RecordingHistory history;
};

TEST_F(SentenceCommandOverCaptureTest, TheComposedTextIsTheSentenceAndIsTypedInFull) {
    ASSERT_TRUE(type(QStringLiteral("wo xiang chi pingguo")));
    sentenceTranslator.answerOk(QStringLiteral("I want to eat an apple."), {},
                                std::chrono::milliseconds(500));
    rig.coordinator().startSentenceCommand(std::nullopt, token());
    rig.wait(std::chrono::milliseconds(200));
    // The capture's last completed word carries the loading mark while the model works.
    const auto* last = std::get_if<CaptureController::Word>(&controller->segments()[4]);
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(last->loading.has_value());
    EXPECT_EQ(last->loading->kind, CaptureController::WordLoading::Kind::sentence);
    rig.wait(std::chrono::seconds(5));

    EXPECT_FALSE(controller->isCapturing());
    EXPECT_EQ(rig.field().text(), QStringLiteral("I want to eat an apple. "));
    ASSERT_EQ(sentenceTranslator.requests.size(), 1);
    EXPECT_EQ(sentenceTranslator.requests[0].text, QStringLiteral("wo xiang chi pingguo"));
    const auto available = rig.logs.contexts(QStringLiteral("[text-probe] available"));
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(available[0].value(QStringLiteral("source")).toString(), QStringLiteral("capture"));
}

TEST_F(SentenceCommandOverCaptureTest, ACaptureChangedWhileTheModelWorksGetsNoKey) {
    ASSERT_TRUE(type(QStringLiteral("wo xiang chi pingguo")));
    sentenceTranslator.answerOk(QStringLiteral("I want to eat an apple."), {},
                                std::chrono::milliseconds(500));
    rig.coordinator().startSentenceCommand(std::nullopt, token());
    rig.wait(std::chrono::milliseconds(200));
    controller->backspace(); // the text no longer matches the request
    rig.wait(std::chrono::seconds(5));
    EXPECT_TRUE(controller->isCapturing());
    EXPECT_EQ(controller->rawText(), QStringLiteral("wo xiang chi pinggu"));
    EXPECT_EQ(rig.field().text(), QString()); // nothing typed into the field
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("I want to eat an apple.")); // the fallback
}

TEST_F(SentenceCommandOverCaptureTest, AnAbortRemovesTheMarkFromTheCapture) {
    ASSERT_TRUE(type(QStringLiteral("wo xiang chi pingguo")));
    sentenceTranslator.answerOk(QStringLiteral("I want to eat an apple."), {}, std::chrono::seconds(10));
    rig.coordinator().startSentenceCommand(std::nullopt, token());
    rig.wait(std::chrono::milliseconds(200));
    rig.desktop.keyboard().press(keys::kEscape); // through the tap, which hands it to the capture first
    rig.wait(std::chrono::seconds(1));
    EXPECT_FALSE(controller->isCapturing()); // Escape ended the capture
    EXPECT_EQ(rig.field().text(), QString());
}

} // namespace
