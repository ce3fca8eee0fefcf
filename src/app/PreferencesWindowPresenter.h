#pragma once

#include "app/PreferencesPresenter.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace quill {

class ActivityPageModel;
class ApplicationShell;
class CustomAPIEditor;
class CustomConnectionTester;
class HistoryStatsModel;
class HistoryStore;
class HomeDashboard;
class KeyboardInputSourceMonitor;
class MessageBoxEditorPrompts;
class PreferencesWindowController;
class TaskbarPresence;
class TranslationOperations;
struct PreferencesPageSlots;
class ServiceGraph;
class ShortcutRecordingTap;
class UpdateManager;
class AboutPresenter;

/// The preferences window behind the shell's presenter. The window is built on first use (it needs
/// the preset store, which the onboarding path never builds) and kept for the life of the process.
class PreferencesWindowPresenter final : public PreferencesPresenter {
public:
    PreferencesWindowPresenter(ServiceGraph& graph, HistoryStore& history, UpdateManager& updates,
                               ShortcutRecordingTap& recordingTap, AboutPresenter& about);
    ~PreferencesWindowPresenter() override;
    PreferencesWindowPresenter(const PreferencesWindowPresenter&) = delete;
    PreferencesWindowPresenter& operator=(const PreferencesWindowPresenter&) = delete;

    /// The shell the window reports recording and setting changes to; set once it exists.
    void attach(ApplicationShell& shell) { m_shell = &shell; }

    void show() override;
    void showMainPage() override;
    void showHistoryPage() override;
    [[nodiscard]] bool hasVisibleWindow() const override;
    /// The window's controller, built on first use (the screenshot tool composes the window here).
    PreferencesWindowController& controller();
    /// The statistics the window's pages show; null until the window is built.
    [[nodiscard]] HistoryStatsModel* statistics() const { return m_stats.get(); }

private:
    /// A settings file that could not be read or written is told over the window, once.
    void tellStartupNotices();
    /// The custom-API editor and the activity page, built with the window.
    [[nodiscard]] PreferencesPageSlots pageSlots();

    ServiceGraph& m_graph;
    HistoryStore& m_history;
    UpdateManager& m_updates;
    ShortcutRecordingTap& m_recordingTap;
    AboutPresenter& m_about;
    ApplicationShell* m_shell = nullptr;
    /// Whether the windows show in the task bar, from launch on.
    std::unique_ptr<TaskbarPresence> m_taskbar;
    // The pages' models outlive the window that shows them.
    std::unique_ptr<TranslationOperations> m_operations;
    std::unique_ptr<CustomConnectionTester> m_tester;
    std::unique_ptr<MessageBoxEditorPrompts> m_prompts;
    std::unique_ptr<CustomAPIEditor> m_editor;
    std::unique_ptr<HistoryStatsModel> m_stats;
    std::unique_ptr<ActivityPageModel> m_activity;
    std::unique_ptr<KeyboardInputSourceMonitor> m_inputSourceMonitor;
    std::unique_ptr<PreferencesWindowController> m_controller;
    QPointer<HomeDashboard> m_dashboard;
};

} // namespace quill
