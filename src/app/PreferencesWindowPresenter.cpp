#include "app/PreferencesWindowPresenter.h"

#include "app/AboutPresenter.h"
#include "app/ApplicationShell.h"
#include "app/ServiceGraph.h"
#include "diagnostics/DiagnosticsExporter.h"
#include "platform/Opener.h"
#include "platform/PermissionProbes.h"
#include "ui/preferences/PreferencesWindowController.h"

#include <QUrl>
#include <QWidget>

namespace quill {

PreferencesWindowPresenter::PreferencesWindowPresenter(ServiceGraph& graph, UpdateManager& updates,
                                                       ShortcutRecordingTap& recordingTap,
                                                       AboutPresenter& about)
    : m_graph(graph)
    , m_updates(updates)
    , m_recordingTap(recordingTap)
    , m_about(about) {}

PreferencesWindowPresenter::~PreferencesWindowPresenter() = default;

PreferencesWindowController& PreferencesWindowPresenter::controller() {
    if (!m_controller) {
        auto& graph = m_graph;
        m_controller = std::make_unique<PreferencesWindowController>(
            PreferencesWindowController::Services{graph.settingsStore(), graph.presetStore(), m_updates,
                                                  graph.toasts(), graph.clock(), &m_recordingTap},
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
                .accessibilityTrusted =
                    [&graph] { return graph.desktop().permissionProbes->accessibilityTrusted(false); },
                .openAccessibilitySettings =
                    [&graph] { (void)graph.desktop().opener->openAccessibilitySettings(); },
                .openUrl = [&graph](const QUrl& url) { (void)graph.desktop().opener->openUrl(url); },
                .exportDiagnostics =
                    [&graph] { graph.diagnosticsExporter().exportDiagnosticsZip(graph.settingsStore()); },
                .showAbout = [this] { m_about.showAbout(); },
                // Linux desktops have no Dock: the window's own taskbar entry is all there is.
                .applyDockPolicy = [](bool) {},
            });
    }
    return *m_controller;
}

void PreferencesWindowPresenter::show() {
    controller().show();
}

void PreferencesWindowPresenter::showMainPage() {
    controller().showMainPage();
}

void PreferencesWindowPresenter::showHistoryPage() {
    controller().showHistoryPage();
}

bool PreferencesWindowPresenter::hasVisibleWindow() const {
    return m_controller && m_controller->window().isVisible();
}

} // namespace quill
