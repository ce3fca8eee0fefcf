#pragma once

#include "app/PreferencesPresenter.h"

#include <functional>
#include <memory>

namespace quill {

class ApplicationShell;
class PreferencesWindowController;
class ServiceGraph;
class ShortcutRecordingTap;
class UpdateManager;
class AboutPresenter;

/// The preferences window behind the shell's presenter. The window is built on first use (it needs
/// the preset store, which the onboarding path never builds) and kept for the life of the process.
class PreferencesWindowPresenter final : public PreferencesPresenter {
public:
    PreferencesWindowPresenter(ServiceGraph& graph, UpdateManager& updates,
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

private:
    PreferencesWindowController& controller();

    ServiceGraph& m_graph;
    UpdateManager& m_updates;
    ShortcutRecordingTap& m_recordingTap;
    AboutPresenter& m_about;
    ApplicationShell* m_shell = nullptr;
    std::unique_ptr<PreferencesWindowController> m_controller;
};

} // namespace quill
