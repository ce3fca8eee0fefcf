#include "WordFlows.h"

#include "core/async/MainThread.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"

#include <QCoreApplication>

namespace quill::e2e {

namespace {

const PinyinDetector& sharedDetector() {
    static const PinyinDetector detector;
    return detector;
}

/// A stacked status toast as the shell presents the selection translation's results.
ToastContent stackedStatus(const QString& title, const QString& symbol, const QString& label,
                           const std::optional<QString>& chinese) {
    ToastContent content;
    content.title = title;
    content.systemImage = symbol;
    content.accessibilityLabel = label;
    content.chineseTranslation = chinese;
    content.stacksStatus = true;
    return content;
}

} // namespace

WordFlows::WordFlows(DesktopRig& rig, SentenceTranslating& commandModel, RealtimeTranslating& realtimeModel,
                     ConversionHistory& history)
    : buffer(rig.clock)
    , electron(rig.desktop.accessibility(), [](const RunningApplication&) { return false; })
    , m_rig(rig)
    , m_history(history) {
    hotkey = HotkeyTranslationCoordinator::create(
        {rig.logger, rig.settingsStore, commandModel, rig.contextEngine, rig.clipboardMonitor,
         rig.desktop.pasteboard(), rig.desktop.keyPoster(), rig.reader, rig.desktop, electron, rig.clock});
    realtimeController = RealtimeController::create({
        sharedDetector(),
        FullPinyinDecoder::shared(),
        buffer,
        *rig.engine,
        realtimeModel,
        [this]() -> const AppSettings& { return settings(); },
        rig.logger,
        rig.contextEngine,
        rig.reader,
        rig.toasts,
        history,
        rig.desktop,
        rig.clock,
        [&rig]() -> std::optional<InputSessionLease> {
            const auto front = rig.desktop.frontmostApplication();
            if (!front || front->pid <= 0) {
                return std::nullopt;
            }
            return InputSessionLease{rig.tap.physicalActivitySequence(),
                                     static_cast<std::int32_t>(front->pid)};
        },
        [&rig](const InputSessionLease& lease) { return rig.tap.isCurrentInputSession(lease); },
        QCoreApplication::applicationPid(),
    });
}

WordFlows::~WordFlows() {
    hotkey->cancel();
    realtimeController->handleInvalidation();
    m_rig.tap.setRealtimeController(m_rig.realtime);
    m_rig.onApplicationActivated = {};
    m_deactivation.reset();
    m_rig.shutDown();
}

void WordFlows::connect() {
    connectHotkeyFeedback();

    auto& tap = m_rig.tap;
    tap.setRealtimeController(realtimeController);
    tap.setDoubleModifierTrigger(m_rig.settingsStore.settings().hotkey.doubleModifierKey());
    const std::weak_ptr<HotkeyTranslationCoordinator> coordinator = hotkey;
    const std::weak_ptr<RealtimeController> realtime = realtimeController;
    tap.onDoubleModifierRecognized = [coordinator, realtime] {
        postToMain([coordinator, realtime] {
            if (const auto controller = realtime.lock()) {
                controller->handleInvalidation();
            }
            if (const auto translation = coordinator.lock()) {
                translation->trigger();
            }
        });
    };
    tap.onEscape = [previous = tap.onEscape, coordinator] {
        if (previous) {
            previous();
        }
        postToMain([coordinator] {
            if (const auto translation = coordinator.lock()) {
                translation->cancel();
            }
        });
    };
    // Workspace notifications arrive on the main queue, after the event that caused them.
    m_rig.onApplicationActivated = [realtime](const std::optional<RunningApplication>&) {
        postToMain([realtime] {
            if (const auto controller = realtime.lock()) {
                controller->applicationActivated();
            }
        });
    };
    m_deactivation = m_rig.desktop.observeDeactivation([realtime](const RunningApplication& application) {
        postToMain([realtime, pid = application.pid] {
            if (const auto controller = realtime.lock()) {
                controller->applicationDeactivated(pid);
            }
        });
    });
}

// The shell's handlers of the selection translation's callbacks.
void WordFlows::connectHotkeyFeedback() {
    auto& toasts = m_rig.toasts;
    HotkeyTranslationCoordinator::Callbacks callbacks;
    callbacks.onHistorySave = [this](const QString& original, const QString& translation,
                                     const std::optional<QString>& application, qint64 latencyMs) {
        m_history.insert(original, translation, application, latencyMs);
    };
    callbacks.onTranslationStart = [&toasts] { toasts.show(QStringLiteral("翻译中…"), std::nullopt, 3.5); };
    const auto copied = [&toasts](const QString&, const QString&, const QString& chinese) {
        toasts.present(stackedStatus(QStringLiteral("已复制到剪贴板"), QStringLiteral("doc.on.doc"),
                                     QStringLiteral("已复制到剪贴板"), chinese),
                       6);
    };
    callbacks.onTranslationResult = copied;
    callbacks.onTranslationClipboardFallback = copied;
    callbacks.onProofreadUnchanged = [&toasts](const std::optional<QString>& chinese) {
        toasts.present(stackedStatus(QString(), QStringLiteral("checkmark"),
                                     QStringLiteral("语法检查完成，无需修改"), chinese),
                       6);
    };
    callbacks.onTranslationAbstain = [&toasts](TranslationAbstainReason reason) {
        toasts.showAbstain(reason, 3);
    };
    callbacks.onTranslationError = [&toasts](const QString& message) {
        toasts.show(QStringLiteral("翻译失败"), message, 4);
    };
    callbacks.onTranslationNoSelection = [&toasts] {
        toasts.show(QStringLiteral("未检测到选中文本"), std::nullopt, 3.5);
    };
    callbacks.onTranslationTooLong = [&toasts] {
        toasts.show(QStringLiteral("选中文本过长"), std::nullopt, 3.5);
    };
    callbacks.onTranslationSensitiveInput = [&toasts] {
        toasts.show(QStringLiteral("为保护隐私，已跳过敏感输入框"), std::nullopt, 3.5);
    };
    hotkey->setCallbacks(callbacks);
}

void WordFlows::useWordGesture() {
    const auto stored = m_rig.settingsStore.update(
        [](AppSettings& s) { s.spaceGestureMode = SpaceGestureMode::wordOnDoubleSentenceOnTriple; });
    Q_ASSERT(stored.ok()); // an in-memory store always takes it
    (void)stored;
    m_rig.tap.setSpaceGestureMode(SpaceGestureMode::wordOnDoubleSentenceOnTriple);
}

void WordFlows::select(const QString& text, const QString& selected) {
    m_rig.field().setText(text);
    m_rig.field().select(text.indexOf(selected), selected.size());
}

void WordFlows::doubleTapCommand() {
    auto& keyboard = m_rig.desktop.keyboard();
    for (int i = 0; i < 2; ++i) {
        keyboard.modifierDown(keys::kCommand);
        m_rig.wait(std::chrono::milliseconds(60));
        keyboard.modifierUp(keys::kCommand);
        m_rig.wait(std::chrono::milliseconds(80));
    }
}

void WordFlows::undo() {
    auto& keyboard = m_rig.desktop.keyboard();
    keyboard.modifierDown(keys::kCommand);
    keyboard.press(keys::kZ);
    keyboard.modifierUp(keys::kCommand);
}

RunningApplication WordFlows::switchToOtherApplication(const QString& bundleIdentifier) {
    const auto application = m_rig.desktop.launch(bundleIdentifier, QStringLiteral("Other"));
    m_rig.desktop.activate(application.pid);
    m_rig.field().setText(QString());
    return application;
}

} // namespace quill::e2e
