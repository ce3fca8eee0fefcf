/*
 * Connects the preferences window to the service graph. The first request for the window builds
 * the models behind its pages, then the controller, which receives page factories and callbacks;
 * later requests reuse both. User actions flow back through those callbacks to the shell, the
 * graph's services or the task bar setting. The models are members here, and the pages only borrow
 * them, so this object has to outlive the window.
 */
#include "app/PreferencesWindowPresenter.h"

#include "app/AboutPresenter.h"
#include "app/ApplicationShell.h"
#include "app/ServiceGraph.h"
#include "diagnostics/DiagnosticsExporter.h"
#include "diagnostics/Logger.h"
#include "history/HistoryStatsModel.h"
#include "input/ClipboardContextMonitor.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "platform/Opener.h"
#include "platform/PermissionProbes.h"
#include "presets/CustomAPIEditor.h"
#include "settings/PermissionManager.h"
#include "translation/CustomConnectionTester.h"
#include "translation/TranslationOperations.h"
#include "ui/activity/ActivityPage.h"
#include "ui/activity/ActivityPageModel.h"
#include "ui/apieditor/CustomAPISettingsView.h"
#include "ui/apieditor/MessageBoxEditorPrompts.h"
#include "ui/dashboard/HomeDashboard.h"
#include "ui/kit/TaskbarPresence.h"
#include "ui/preferences/PreferencesPageSlots.h"
#include "ui/preferences/PreferencesWindowController.h"

#include <QUrl>
#include <QWidget>

namespace quill {

// The task bar setting is read here, at construction, and not when the window is built, so it is
// known before a window opens. Later changes arrive through `applyDockPolicy`.
PreferencesWindowPresenter::PreferencesWindowPresenter(ServiceGraph& graph, HistoryStore& history,
                                                       UpdateManager& updates,
                                                       ShortcutRecordingTap& recordingTap,
                                                       AboutPresenter& about)
    : m_graph(graph)
    , m_history(history)
    , m_updates(updates)
    , m_recordingTap(recordingTap)
    , m_about(about)
    , m_taskbar(std::make_unique<TaskbarPresence>(graph.settingsStore().settings().showInDock)) {}

// Defined where the held types are complete. Members go in reverse order of declaration, so the
// controller goes before the models its pages refer to.
PreferencesWindowPresenter::~PreferencesWindowPresenter() = default;

// Called once, while the controller is being built. A second call would replace the models under
// pages that still refer to the old ones. The models are created here in order of need: the
// operations before the tester, the tester and the prompts before the editor, the statistics
// before the activity model.
PreferencesPageSlots PreferencesWindowPresenter::pageSlots() {
    auto& graph = m_graph;
    m_operations = std::make_unique<TranslationOperations>(graph.translator());
    m_tester = std::make_unique<CustomConnectionTester>(graph.translator(),
                                                        m_operations->connectionTestTranslation());
    m_prompts = std::make_unique<MessageBoxEditorPrompts>();
    // The test callback holds a plain pointer to the tester. This works because `m_tester` is
    // declared before `m_editor` and so outlives it.
    m_editor = std::make_unique<CustomAPIEditor>(
        graph.presetStore(),
        [tester = m_tester.get()](LLMConnectionSnapshot snapshot, std::stop_token stop) {
            return tester->test(std::move(snapshot), std::move(stop));
        },
        *m_prompts, graph.clock());
    m_stats = std::make_unique<HistoryStatsModel>(m_history, graph.typingActivity(), graph.clock());
    m_activity = std::make_unique<ActivityPageModel>(ActivityPageModel::Dependencies{
        .stats = *m_stats,
        .settings = graph.settingsStore(),
        .defaults = graph.defaults(),
        .clock = graph.clock(),
        .timeZone = std::nullopt,
        .onChange =
            [this] {
                // The shell is null until `attach` is called; a change made before then is not
                // reported.
                if (m_shell) {
                    m_shell->preferencesChanged();
                }
            },
        .logger = &graph.logger(),
    });

    // Without input sources the monitor stays null, and the dashboard is handed that null pointer.
    if (graph.desktop().inputSources) {
        m_inputSourceMonitor =
            std::make_unique<KeyboardInputSourceMonitor>(graph.clock(), *graph.desktop().inputSources);
    }

    // The slots are factories and handlers that run after this function returns. They capture
    // `this` and the graph, not the locals, apart from the `graph` reference, which names an
    // object that lives on.
    PreferencesPageSlots slots;
    slots.dashboard = [this, &graph]() -> std::unique_ptr<QWidget> {
        auto dashboard = std::make_unique<HomeDashboard>(HomeDashboard::Environment{
            .presetStore = graph.presetStore(),
            .settingsStore = graph.settingsStore(),
            .updateManager = m_updates,
            .diagnostics = graph.diagnostics(),
            .customEditor = *m_editor,
            .clock = graph.clock(),
            .logger = graph.logger(),
            .inputSourceMonitor = m_inputSourceMonitor.get(),
            .onChange =
                [this] {
                    if (m_shell) {
                        m_shell->preferencesChanged();
                    }
                },
        });
        // Remembered so that `controller()` can attach the selection and the settings model later.
        // The `QPointer` turns null by itself if the window deletes the widget.
        m_dashboard = dashboard.get();
        return dashboard;
    };
    slots.apiEditor = [this, &graph]() -> std::unique_ptr<QWidget> {
        return std::make_unique<CustomAPISettingsView>(*m_editor, graph.presetStore(), graph.clock());
    };
    // Text copied from the page goes through the clipboard monitor's own write method rather than
    // straight to the pasteboard.
    slots.activityPage = [this, &graph]() -> std::unique_ptr<QWidget> {
        // The preferences view scrolls the page with the slim bar of the other pages.
        return std::make_unique<ActivityPage>(*m_activity, graph.clock(), [&graph](const QString& text) {
            (void)graph.clipboardContextMonitor().writeInternal(text);
        });
    };
    slots.onConfigurationSelected = [this] { m_editor->openInitialSelection(); };
    // The statistics are reloaded each time the home tab is selected, so its figures take in what
    // was recorded since the last visit.
    slots.onHomeSelected = [this] { m_stats->reload(); };
    slots.confirmLeavingEditor = [this] { return m_editor->confirmLeaving(); };
    slots.cancelEditorTest = [this] { m_editor->cancelTest(); };
    return slots;
}

// Returns the one controller, building it on the first call. `m_controller` is still null while
// the constructor runs, so a page built during that time must not call back into this method. What
// needs the finished window, the prompts' parent and the dashboard's attachment, follows the
// construction.
PreferencesWindowController& PreferencesWindowPresenter::controller() {
    if (!m_controller) {
        auto& graph = m_graph;
        m_controller = std::make_unique<PreferencesWindowController>(
            PreferencesWindowController::Services{graph.settingsStore(), graph.presetStore(), m_updates,
                                                  graph.toasts(), graph.clock(), &m_recordingTap,
                                                  &graph.logger()},
            PreferencesWindowController::Callbacks{
                .onHotkeyRecordingChanged =
                    [this](bool recording) {
                        if (m_shell) {
                            m_shell->hotkeyRecordingChanged(recording);
                        }
                    },
                .onChange =
                    [this] {
                        if (m_shell) {
                            m_shell->preferencesChanged();
                        }
                    },
                .readAccessibilityTrust =
                    [&graph](std::function<void(AccessibilityTrust)> done) {
                        graph.permissionManager().readAccessibility(std::move(done));
                    },
                .observeAccessibilityTrust =
                    [&graph](std::function<void()> changed) {
                        return graph.desktop().permissionProbes->observeAccessibilityTrust(
                            std::move(changed));
                    },
                .openAccessibilitySettings =
                    [&graph] {
                        // Opening the settings can fail; the refusal goes to the log as a warning,
                        // and the user is not told from here.
                        if (!graph.desktop().opener->openAccessibilitySettings()) {
                            graph.logger().write(
                                LogLevel::Warn, QStringLiteral("accessibility settings not opened"),
                                {{QStringLiteral("reason"), QStringLiteral("no known settings program")}});
                        }
                    },
                .openUrl = [&graph](const QUrl& url) { (void)graph.desktop().opener->openUrl(url); },
                .exportDiagnostics =
                    [&graph] { graph.diagnosticsExporter().exportDiagnosticsZip(graph.settingsStore()); },
                .showAbout = [this] { m_about.showAbout(); },
                // Linux desktops have no Dock: the task bar and the window switcher stand for it.
                .applyDockPolicy = [this](bool show) { m_taskbar->setShown(show); },
            },
            pageSlots());
        // The editor's questions are about this window and open over it.
        m_prompts->setParent(&m_controller->window());
        // The dashboard is built with the window; the window's selection and settings copy exist now.
        if (m_dashboard) {
            // The dashboard's factory ran before the controller was stored, so the dashboard could
            // not be given these two objects when it was made.
            m_dashboard->attach(m_controller->selection(), m_controller->model());
        }
    }
    return *m_controller;
}

// The window is shown first because the notices are told only over a visible window.
void PreferencesWindowPresenter::show() {
    controller().show();
    tellStartupNotices();
}

void PreferencesWindowPresenter::showMainPage() {
    controller().showMainPage();
    tellStartupNotices();
}

void PreferencesWindowPresenter::showHistoryPage() {
    // This has to come first: it builds `m_activity` when the window has not been opened yet.
    auto& window = controller();
    // The tab is set before the page appears, so the page opens on the first tab whatever was
    // chosen last time.
    m_activity->setStatsTab(0);
    window.showHistoryPage();
    tellStartupNotices();
}

// Nothing is told while the window is hidden, which leaves the notices for a later show.
void PreferencesWindowPresenter::tellStartupNotices() {
    if (QWidget& window = controller().window(); window.isVisible()) {
        (void)m_graph.startupNotices().tellOver(window);
    }
}

bool PreferencesWindowPresenter::hasVisibleWindow() const {
    // Tests the pointer instead of calling `controller()`, so that merely asking does not build
    // the window.
    return m_controller && m_controller->window().isVisible();
}

} // namespace quill
