#include "ShellRig.h"
#include "input/EventTapService.h"
#include "presets/PresetStore.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <gtest/gtest.h>
#include <iostream>

namespace quill::test {
namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

/// The application as started: the shell launches, the services start on the simulated desktop, and
/// typed pinyin with a double space becomes the loopback model's English in the field, with a history
/// row. Virtual time moves in small steps while the loopback network answers.
class ShellRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        if (!model.start().ok()) {
            GTEST_SKIP() << "the loopback stub could not start";
        }
        model.setModelText(stub::appleSentenceReply(kEnglish));
        rig.onboarded();
        rig.launch();
        APIPreset preset;
        preset.id = QStringLiteral("loopback");
        preset.name = QStringLiteral("Loopback");
        preset.provider = LLMProvider::openai;
        preset.baseURL = model.baseURL() + QStringLiteral("/v1");
        preset.modelName = QStringLiteral("road-model");
        ASSERT_TRUE(rig.graph->presetStore()
                        .saveConfiguration(preset, QStringLiteral("sk-road-loopback-key"), true)
                        .ok());
        ASSERT_TRUE(rig.desktop.eventTap().isInstalled());
    }

    void TearDown() override {
        if (HasFailure()) {
            rig.log.logger().drain();
            std::cerr << "application log:\n" << rig.log.lines().join(u'\n').toStdString() << '\n';
        }
    }

    void type(const QString& text) {
        for (const QChar character : text) {
            rig.desktop.keyboard().type(QString(character));
            rig.advance(30ms);
        }
    }

    /// Whether a request to the model is on its way or being answered and the client has not finished
    /// with it. From the moment it is sent, not only once the model has it: on a loaded machine the
    /// loopback connection alone can take longer than the request's deadline in virtual time.
    bool awaitingModel() {
        rig.log.logger().drain();
        const auto sent = rig.log.linesContaining(QStringLiteral("\"msg\":\"llm request\"")).size();
        const auto answered = rig.log.linesContaining(QStringLiteral("[latency] response_completed")).size();
        return sent > answered;
    }

    /// Runs posted work and the network until `done` or 15 s of real time. Virtual time moves 5 ms a round,
    /// except while a request to the model is out: the request's deadline must not run out faster than the
    /// loopback network can answer.
    bool runUntil(const std::function<bool()>& done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > 15000) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            rig.clock.settle();
            if (!awaitingModel()) {
                rig.advance(5ms);
            }
        }
        return true;
    }

    stub::StubService model;
    ShellRig rig;
};

TEST_F(ShellRoadTest, TypedPinyinAndADoubleSpaceBecomeTheModelsEnglish) {
    type(kTyped);
    rig.desktop.keyboard().press(keys::kSpace);
    rig.advance(80ms);
    rig.desktop.keyboard().press(keys::kSpace);
    ASSERT_TRUE(runUntil([this] { return rig.desktop.focusedField().text() == kEnglish + QLatin1Char(' '); }))
        << rig.desktop.focusedField().text().toStdString();
    EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
    ASSERT_TRUE(runUntil([this] {
        return !rig.log.linesContaining(QStringLiteral("[sentence-command] completed")).isEmpty();
    }));
    rig.history->drainWrites();
    const auto rows = rig.history->fetchPage(0, 10, false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().original, kTyped);
    EXPECT_EQ(rows.front().translation, kEnglish);
}

// The double tap of Command (the default hot key) translates the selection in place and leaves toasts.
TEST_F(ShellRoadTest, ADoubleTapOfCommandTranslatesTheSelection) {
    auto& field = rig.desktop.focusedField();
    field.setText(QStringLiteral("今天 wo xiang chi pingguo 明天"));
    field.select(3, kTyped.size());
    auto& keyboard = rig.desktop.keyboard();
    for (int tap = 0; tap < 2; ++tap) {
        keyboard.modifierDown(keys::kCommand);
        rig.advance(60ms);
        keyboard.modifierUp(keys::kCommand);
        rig.advance(80ms);
    }
    ASSERT_TRUE(runUntil([&field] {
        return field.text() == QStringLiteral("今天 ") + kEnglish + QStringLiteral(" 明天");
    })) << field.text().toStdString();
    ASSERT_TRUE(
        runUntil([this] { return rig.toastLog->titles().contains(QStringLiteral("已复制到剪贴板")); }));
    EXPECT_EQ(rig.toastLog->titles().first(), QStringLiteral("翻译中…"));
}

} // namespace
} // namespace quill::test
