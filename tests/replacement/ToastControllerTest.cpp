/*
 * Checks the toast controller against a fake window and a virtual clock. Showing a toast takes the
 * next generation number, builds the window if needed, applies the content, fades it in and starts
 * a timer. The timer or a dismissal starts the fade-out, and the window is released when that fade
 * completes, unless a newer toast has arrived meanwhile. The fake holds each fade's completion
 * until the test runs it, so such overlaps can be played out step by step.
 */
#include "replacement/ToastController.h"

#include "core/async/VirtualClock.h"
#include "diagnostics/Logger.h"
#include "support/CapturingLogger.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace std::chrono_literals;

namespace {

TEST(ToastStatusIcon, FirstMatchingRuleWins) {
    // Several titles fit more than one rule, so the order decides. 复制失败 and 取消失败 contain the words
    // for copying and cancelling but must show the warning, and 已是最新版本 must not be taken for the
    // new-version notice 发现新版本. A title that fits none, the empty one included, gets
    // `info.circle`.
    const std::pair<const char*, const char*> cases[] = {
        {"翻译中…", "hourglass"},
        {"已取消", "xmark.circle"},
        {"已是最新版本", "checkmark.circle"},
        {"正在处理中", "hourglass"},
        {"已复制到剪贴板", "doc.on.doc"},
        {"复制失败", "exclamationmark.triangle"},
        {"取消失败", "exclamationmark.triangle"},
        {"翻译失败", "exclamationmark.triangle"},
        {"选中文本过长", "exclamationmark.triangle"},
        {"为保护隐私，已跳过敏感输入框", "exclamationmark.triangle"},
        {"输入框状态已变化", "exclamationmark.triangle"},
        {"实时翻译已关闭", "xmark.circle"},
        {"发现新版本", "arrow.down.circle"},
        {"修改完成", "checkmark.circle"},
        {"无需修改", "checkmark.circle"},
        {"未检测到选中文本", "info.circle"},
        {"生成结果不够可靠", "info.circle"},
        {"这段拼音可能有多种意思", "info.circle"},
        {"", "info.circle"},
    };
    for (const auto& [title, icon] : cases) {
        EXPECT_EQ(ToastController::statusIcon(QString::fromUtf8(title)), QString::fromUtf8(icon)) << title;
    }
}

TEST(ToastContent, DerivedValues) {
    ToastContent abstain;
    abstain.title = QStringLiteral("生成结果不够可靠");
    abstain.subtitle = QStringLiteral("把意思写完整，或改用中文后重试");
    abstain.systemImage = QStringLiteral("info.circle");
    EXPECT_FALSE(abstain.isIconOnly());
    EXPECT_EQ(abstain.resolvedAccessibilityLabel(),
              QStringLiteral("生成结果不够可靠，把意思写完整，或改用中文后重试"));

    ToastContent stacked;
    stacked.systemImage = QStringLiteral("checkmark");
    stacked.accessibilityLabel = QStringLiteral("语法检查完成，无需修改");
    stacked.chineseTranslation = QStringLiteral("你好");
    stacked.stacksStatus = true;
    // An explicit label replaces title and subtitle, and the Chinese text is appended behind the
    // prefix 中文：. The result toast below has no explicit label and gets its translation without
    // the prefix.
    EXPECT_EQ(stacked.resolvedAccessibilityLabel(), QStringLiteral("语法检查完成，无需修改，中文：你好"));
    EXPECT_EQ(stacked.resultSecondaryText(), QStringLiteral("你好"));
    EXPECT_FALSE(stacked.isIconOnly()); // a Chinese translation is more than an icon

    ToastContent result;
    result.title = QStringLiteral("已复制");
    result.suppressesTitle = true;
    result.primaryText = QStringLiteral("Hello");
    result.secondaryText = QString(); // present but empty
    result.chineseTranslation = QStringLiteral("你好");
    // An empty secondary text counts as missing, so the Chinese translation takes its place here
    // and in the spoken label.
    EXPECT_EQ(result.resultSecondaryText(), QStringLiteral("你好"));
    EXPECT_EQ(result.resolvedAccessibilityLabel(),
              QStringLiteral("已复制，Hello，你好")); // suppressed title spoken

    ToastContent success;
    success.systemImage = QStringLiteral("checkmark.circle");
    success.subtitle = QString();
    success.statusMarker = QStringLiteral("OK");
    // The subtitle is set but empty, which does not stop the toast from being icon only.
    EXPECT_TRUE(success.isIconOnly());
    // A two-character marker leaves the width at 48, the same as the cancelled toast without a
    // marker further down; fifteen characters give 180. Once the icon is gone the normal card
    // width applies, marker or not.
    EXPECT_EQ(ToastController::cardWidth(success), 48);
    success.statusMarker = QStringLiteral("123456789012345");
    EXPECT_EQ(ToastController::cardWidth(success), 180);
    success.systemImage.reset();
    EXPECT_EQ(ToastController::cardWidth(success), ToastController::kCardWidth);
}

/// A toast window that writes down what the controller asks of it and completes fades on demand.
class FakeSurface final : public ToastSurface {
public:
    // Lives outside the fake because the controller owns the surface; the test keeps reading this
    // after handing the surface over. It has to outlive the controller.
    struct State {
        // When false, `build` is counted but leaves the window unbuilt, as if it could not be
        // created.
        bool canBuild = true;
        bool built = false;
        int builds = 0;
        int fadeIns = 0;
        int releases = 0;
        QList<std::pair<ToastContent, int>> applied;
        QList<std::function<void()>> pendingFadeOuts;
    };
    explicit FakeSurface(State& state)
        : m_state(state) {}

    [[nodiscard]] bool isBuilt() const override { return m_state.built; }
    void build() override {
        m_state.builds += 1;
        m_state.built = m_state.canBuild;
    }
    void apply(const ToastContent& content, int cardWidth) override {
        m_state.applied.append({content, cardWidth});
    }
    void fadeIn() override { m_state.fadeIns += 1; }
    void fadeOut(std::function<void()> completion) override {
        // Kept, not run: the fade lasts until a test calls the completion.
        m_state.pendingFadeOuts.append(std::move(completion));
    }
    void release() override {
        m_state.releases += 1;
        // Makes the next toast build a new window.
        m_state.built = false;
    }

private:
    State& m_state;
};

class ToastControllerTest : public ::testing::Test {
protected:
    void SetUp() override { logger.setDebugEnabled(true); }

    /// Completes the oldest pending fade-out.
    void finishFadeOut() {
        ASSERT_FALSE(surface.pendingFadeOuts.isEmpty());
        // Taken off the list before it runs, so the list holds only fades still going on.
        surface.pendingFadeOuts.takeFirst()();
    }
    int releasedLogLines() const {
        return static_cast<int>(log.entries(QStringLiteral("toast visual resources released")).size());
    }

    // Members are built in this order and destroyed in reverse. The log needs the clock, and the
    // controller needs the clock, the logger and the surface state, so it must stay last.
    VirtualClock clock;
    test::CapturingLogger log{clock};
    Logger& logger = log.logger();
    FakeSurface::State surface;
    ToastController controller{std::make_unique<FakeSurface>(surface), clock, logger};
};

TEST_F(ToastControllerTest, TitleAndAbstainToasts) {
    EXPECT_EQ(controller.show(QStringLiteral("翻译中…"), std::nullopt, 3), 1);
    EXPECT_EQ(controller.show(QStringLiteral("已取消"), std::nullopt, 1.2), 2);
    EXPECT_EQ(controller.showAbstain(TranslationAbstainReason::ambiguousPinyin, 3), 3);
    EXPECT_EQ(controller.showAbstain(TranslationAbstainReason::unreliableOutput, 3), 4);
    ASSERT_EQ(surface.applied.size(), 4);
    // Four toasts in a row share one window, but each fades in anew.
    EXPECT_EQ(surface.builds, 1);
    EXPECT_EQ(surface.fadeIns, 4);

    const auto& [translating, translatingWidth] = surface.applied[0];
    EXPECT_TRUE(translating.showsProgress);
    EXPECT_FALSE(translating.suppressesTitle);
    EXPECT_EQ(translating.systemImage, QStringLiteral("hourglass"));
    EXPECT_EQ(translatingWidth, 328);

    const auto& [cancelled, cancelledWidth] = surface.applied[1];
    // The title is kept for the spoken label but not drawn, which leaves just the icon at width
    // 48. The progress toast before it keeps its title and the 328 width.
    EXPECT_TRUE(cancelled.suppressesTitle);
    EXPECT_TRUE(cancelled.isIconOnly());
    EXPECT_EQ(cancelled.systemImage, QStringLiteral("xmark.circle"));
    EXPECT_EQ(cancelledWidth, 48);

    ToastContent ambiguous;
    ambiguous.title = QStringLiteral("这段拼音可能有多种意思");
    ambiguous.subtitle = QStringLiteral("把意思写完整，或改用中文后重试");
    ambiguous.systemImage = QStringLiteral("info.circle");
    // Compares the whole content, so a field set beyond these three would fail too.
    EXPECT_EQ(surface.applied[2].first, ambiguous);
    EXPECT_EQ(surface.applied[3].first.title, QStringLiteral("生成结果不够可靠"));
}

TEST_F(ToastControllerTest, OnlyTheNewestPresentationsTimerTakesTheToastDown) {
    const auto first = controller.show(QStringLiteral("a"), std::nullopt, 3);
    clock.advance(1s);
    const auto second = controller.show(QStringLiteral("b"), std::nullopt, 3);
    // Now at 3.5 s: the first timer was due at 3 s and must have been dropped. The second toast
    // came at 1 s and is due at 4 s, reached by the next step.
    clock.advance(2s + 500ms); // past the first one's 3 s
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty());
    clock.advance(500ms);
    ASSERT_EQ(surface.pendingFadeOuts.size(), 1);
    finishFadeOut();
    EXPECT_EQ(surface.releases, 1);
    EXPECT_EQ(releasedLogLines(), 1);
    EXPECT_EQ(first + 1, second);
}

TEST_F(ToastControllerTest, StaleDismissalsDoNothing) {
    controller.show(QStringLiteral("a"), std::nullopt, 3);
    const auto current = controller.show(QStringLiteral("b"), std::nullopt, 3);
    // An older generation number is ignored, so a late caller cannot take down the toast that
    // replaced its own. Without a number, `dismiss` takes down whatever is showing.
    controller.dismiss(current - 1);
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty());

    controller.dismiss();
    finishFadeOut();
    EXPECT_EQ(surface.releases, 1);
    controller.dismiss(current); // nothing shown any more
    controller.dismiss();
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty());
    clock.advance(5s); // the cancelled timer never fires
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty());
}

// A caller takes down only a toast it presented itself: never one another caller put up since, nor one
// presented without an owner.
TEST_F(ToastControllerTest, AnOwnerTakesDownOnlyItsOwnToast) {
    // Any two different numbers would do. The clock stands still in this test, so a fade-out can
    // come only from `dismissOwn`.
    constexpr ToastController::Owner first = 7;
    constexpr ToastController::Owner second = 8;
    controller.show(QStringLiteral("翻译中…"), std::nullopt, 30, first);
    controller.show(QStringLiteral("当前句处理失败"), QStringLiteral("wo xia"), 4, second);
    controller.dismissOwn(first);
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty()) << "another owner's toast was taken down";
    // Replaces the second owner's toast with one that has no owner. Ownership belongs to the toast
    // on screen, so the second owner's claim ends here.
    controller.show(QStringLiteral("当前句处理失败"), std::nullopt, 4);
    controller.dismissOwn(second);
    EXPECT_TRUE(surface.pendingFadeOuts.isEmpty()) << "a toast without an owner was taken down";

    controller.show(QStringLiteral("翻译中…"), std::nullopt, 30, first);
    controller.dismissOwn(first);
    EXPECT_EQ(surface.pendingFadeOuts.size(), 1);
}

TEST_F(ToastControllerTest, PresentationDuringTheFadeOutKeepsTheWindow) {
    controller.show(QStringLiteral("a"), std::nullopt, 3);
    controller.dismiss();
    // The window is still built while the old toast fades, and the new one goes into it.
    const auto newer = controller.show(QStringLiteral("b"), std::nullopt, 3);
    finishFadeOut(); // the old fade-out completes after the new toast came in
    // The finished fade belongs to an older generation. Releasing here would remove the window
    // from under the new toast, whose own timer is still pending.
    EXPECT_EQ(surface.releases, 0);
    EXPECT_TRUE(surface.built);
    EXPECT_EQ(releasedLogLines(), 0);
    EXPECT_EQ(controller.presentationGeneration(), newer);
    EXPECT_TRUE(controller.hasPendingDismissal());
}

TEST_F(ToastControllerTest, UnbuildableWindowStillTakesAGeneration) {
    surface.canBuild = false;
    // The number is used up even though nothing is shown: no content is applied and no timer
    // starts. The next call tries to build again and gets 2.
    EXPECT_EQ(controller.show(QStringLiteral("a"), std::nullopt, 3), 1);
    EXPECT_TRUE(surface.applied.isEmpty());
    EXPECT_FALSE(controller.hasPendingDismissal());
    surface.canBuild = true;
    EXPECT_EQ(controller.show(QStringLiteral("b"), std::nullopt, 3), 2);
    EXPECT_EQ(surface.applied.size(), 1);
}

TEST_F(ToastControllerTest, FadeOutCompletingAfterTheControllerIsGoneDoesNothing) {
    FakeSurface::State state;
    std::function<void()> completion;
    {
        ToastController shortLived{std::make_unique<FakeSurface>(state), clock, logger};
        shortLived.show(QStringLiteral("a"), std::nullopt, 3);
        shortLived.dismiss();
        // Moved out of the list so it can be called after the controller is destroyed at the end
        // of this block. The separate state is declared outside for the same reason.
        completion = state.pendingFadeOuts.takeFirst();
    }
    // Must notice that its controller is gone and leave it alone. The zero below shows that
    // neither this call nor the destruction released the window.
    completion();
    EXPECT_EQ(state.releases, 0);
}

} // namespace
