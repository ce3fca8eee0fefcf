/*
 * Runs one capture from typed keys to pasted text on a live X11 desktop. The keys go straight to
 * the CaptureController, which shows the overlay, passes the text to a composer with a fixed
 * answer and pastes the result into an editor in another process. The session, clipboard, reader
 * and overlay are the program's own classes; only the composer and the toasts are replaced. State
 * in the other process and in the window system changes asynchronously, so the test polls for each
 * stage before it goes on.
 */
#include "atspi/DesktopTarget.h"
#include "core/async/RealClock.h"
#include "core/async/Sleep.h"
#include "core/defaults/DefaultsStore.h"
#include "flows/CaptureController.h"
#include "flows/CaptureTranslating.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "pinyin/PinyinDetector.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/ClipboardPasteboard.h"
#include "platform/x11/X11Session.h"
#include "replacement/ToastController.h"
#include "replacement/ToastSurface.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "ui/capture/CaptureOverlayPanel.h"
#include "ui/capture/CaptureOverlayView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

/// Answers every composition with one text.
class FixedComposer final : public CaptureTranslating {
public:
    explicit FixedComposer(QString english)
        : m_english(std::move(english)) {}

    QStringList composed;

    // The test needs no previews, so each such request fails with an ordinary error result instead
    // of an exception.
    QCoro::Task<TranslationResult> performCommandTranslation(Request, std::stop_token) override {
        co_return fail(TranslationError::withMessage(QStringLiteral("no word previews here")));
    }
    QCoro::Task<TranslationResult> composeFinalize(ComposeFinalisation::Request request,
                                                   std::stop_token) override {
        // Recorded before the first suspension, so the list also shows requests that have not
        // finished yet.
        composed << request.text;
        // Without this pause the correcting state could begin and end between two polls, and the
        // test that waits for it would miss it.
        auto waiting = sleepFor(RealClock::shared(), 300ms); // the converting line shows for a moment
        co_await waiting;
        TranslationOutput output;
        output.text = m_english;
        co_return TranslationOutcome::ok(output);
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput) override { co_return; }
    QCoro::Task<void> cancelDelivery(TranslationOutput) override { co_return; }

private:
    QString m_english;
};

class SilentToasts final : public ToastSurface {
public:
    [[nodiscard]] bool isBuilt() const override { return m_built; }
    void build() override { m_built = true; }
    void apply(const ToastContent&, int) override {}
    void fadeIn() override {}
    // Nothing is animated, so completion runs at once; a caller that continues from this callback
    // would otherwise wait forever.
    void fadeOut(std::function<void()> completion) override { completion(); }
    void release() override { m_built = false; }

private:
    bool m_built = false;
};

// A capture started through the controller's own key interface (nothing on the desktop starts one),
// shown in the overlay over the Qt editor without taking its focus, converted and pasted with Ctrl+V.
TEST(CaptureDesktopTest, ACaptureIsComposedAndPastedIntoTheEditorWhileTheOverlayShows) {
    if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1") ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
    }
    auto opened = x11::X11Session::open();
    // The result has to be checked before value() is moved out of it, and a failure prints the
    // session's own reason.
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    const auto session = std::move(opened).value();
    Clock& clock = RealClock::shared();
    test::CapturingLogger log(clock);
    atspi::AccessibilityStatus status;
    atspi::AtspiAccessibility accessibility(status);
    ClipboardPasteboard pasteboard;
    ContextEngine contextEngine;
    AccessibilityReader reader({accessibility, session->workspace(), session->secureInput(), clock},
                               log.logger());
    ClipboardContextMonitor monitor({contextEngine, log.logger(), pasteboard, clock, session->workspace()},
                                    ClipboardContextMonitor::readerSnapshotProvider(reader));
    ToastController toasts(std::make_unique<SilentToasts>(), clock, log.logger());
    DefaultsStore defaults;
    SettingsStore settings(defaults);
    const PinyinDetector detector;
    FixedComposer composer(QStringLiteral("Hello there."));
    CaptureOverlayPanel overlay(clock);
    // Locals are destroyed in reverse order, so this handle goes before the objects passed in
    // here; keep it declared after them. The settings are given as a function, which lets each
    // read see the current values.
    const auto controller = CaptureController::create({
        .translator = composer,
        .detector = detector,
        .settings = [&settings]() -> const AppSettings& { return settings.settings(); },
        .logger = log.logger(),
        .contextEngine = contextEngine,
        .clipboardMonitor = monitor,
        .reader = reader,
        .workspace = session->workspace(),
        .secureInput = session->secureInput(),
        .keyPoster = session->keyPoster(),
        .toasts = toasts,
        .overlay = overlay,
        .clock = clock,
    });

    testing::DesktopTarget target(QStringLiteral(QUILL_QT_FIELD), QStringLiteral("capture target"));
    ASSERT_TRUE(target.started());
    // Two conditions are needed: the target's process must be in front, and inside it the editor
    // field must have the focus. Starting earlier could aim the capture at another window or
    // field.
    ASSERT_TRUE(waitUntil([&] {
        const auto front = session->workspace().frontmostApplication();
        return front && front->pid == target.pid() &&
               target.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
    })) << "the Qt editor never had the focus";

    for (const QChar c : QStringLiteral("ni hao")) {
        // A true result means the controller took the key. That must hold for the space as well,
        // which belongs to the text and does not end the capture.
        EXPECT_TRUE(controller->handleKey({0, QString(c), QString(c), 0}, true, false));
    }
    // isVisible() only says that Qt was asked to show the card; an exposed window handle shows
    // that the window system has put it on screen.
    ASSERT_TRUE(waitUntil([&] {
        return overlay.isVisible() && overlay.view()->windowHandle() &&
               overlay.view()->windowHandle()->isExposed();
    }));
    EXPECT_EQ(controller->rawText(), QStringLiteral("ni hao"));
    // The card floats over the editor without taking its focus.
    EXPECT_FALSE(waitUntil(
        [&] {
            // This wait is inverted: it succeeds if the editor ever stops being the front
            // application, so running out the 500 ms is the passing result. A single check could
            // miss a focus change that comes late.
            const auto front = session->workspace().frontmostApplication();
            return !front || front->pid != target.pid();
        },
        500ms));
    EXPECT_FALSE(overlay.view()->isActiveWindow());
    EXPECT_EQ(overlay.view()->width(), 424);

    // Return ends the typing and starts the conversion. The correcting state lasts only while the
    // composer is busy, so it has to be awaited before the pasted text.
    EXPECT_TRUE(controller->handleKey({keys::kReturn, {}, {}, 0}, true, false));
    ASSERT_TRUE(waitUntil([&] { return overlay.model().correcting(); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The text is read back from the editor's process, so it proves that the paste arrived
            // and not merely that it was sent.
            return target.dump().value(QStringLiteral("editor")).toString() == QStringLiteral("Hello there.");
        },
        10s))
        << target.dump().value(QStringLiteral("editor")).toString().toStdString();
    // Comparing the whole list also proves that the composer was asked exactly once, with the raw
    // typed text.
    EXPECT_EQ(composer.composed, QStringList{QStringLiteral("ni hao")});
    EXPECT_FALSE(overlay.isVisible());
    // The log entry gets a wait of its own, since the editor can show the text before the
    // controller has noted the paste.
    EXPECT_TRUE(
        waitUntil([&] { return !log.linesContaining(QStringLiteral("[capture] pasted")).isEmpty(); }, 5s));
}

} // namespace
} // namespace quill
