#include "EngineFixture.h"
#include "input/AccessibilityReader.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::testing;

namespace {

/// The engine with its field checks read through accessibility, as the flows build them, on an
/// application that shows each edit late.
class AccessibilityFieldCheckTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        field().setText(base);
        field().setEchoDelay(clock, 40ms);
    }

    /// The field, read through accessibility, shows `base` and then exactly `loading` up to the caret.
    ReplaceEngine::LoadingFieldCheck readBackCheck() {
        return [this](const QString& loading) {
            const auto probe = reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
            const auto& snapshot = probe.snapshot();
            return snapshot && snapshot->selectionLengthUTF16 == 0 &&
                   snapshot->text.left(snapshot->caretUTF16) == base + loading;
        };
    }

    AccessibilityReader reader{{desktop.accessibility(), desktop, desktop.secureInput(), clock}, logger};
    const QString base = QStringLiteral("我想吃苹果");
};

TEST_F(AccessibilityFieldCheckTest, LateEchoesAreWaitedForAfterEachBackspace) {
    engine->typeLoadingLoop(InlineLoadingArtifact::dots(), true, SyntheticTextTransport::physicalKeyCode,
                            readBackCheck());
    clock.advance(3s); // two full cycles: each erase check waits one retry for the late echo
    EXPECT_TRUE(rejectedPhases().isEmpty());
    EXPECT_TRUE(engine->isInLoadingPhase());

    std::optional<bool> erased;
    [[maybe_unused]] auto running = storeAnswer(engine->stopAndEraseLoading(3, readBackCheck()), erased);
    clock.advance(1s);
    EXPECT_EQ(erased, true);
    EXPECT_EQ(field().text(), base);
    EXPECT_TRUE(rejectedPhases().isEmpty());
}

TEST_F(AccessibilityFieldCheckTest, FocusMovingAwayStopsTheLoopAtItsNextCheck) {
    engine->typeLoadingLoop(InlineLoadingArtifact::dots(), true, SyntheticTextTransport::physicalKeyCode,
                            readBackCheck());
    clock.advance(200ms);
    desktop.deactivateAll(); // nothing readable is focused any more
    clock.advance(1s);
    EXPECT_EQ(rejectedPhases(), QStringList{"loading_erase"});
    EXPECT_EQ(engine->quarantinedLoadingCharacters(), (QStringList{".", "."}));
    EXPECT_FALSE(exclusive());
}

} // namespace
