#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace quill {

/// The parts of the preferences pages that other views provide: the home page's dashboard top, the
/// configuration page's custom-API editor and the activity page. Each factory is called once, when the
/// window is built; an absent factory leaves an empty, named slot in its place.
struct PreferencesPageSlots {
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    Factory dashboard;
    Factory apiEditor;
    Factory activityPage;

    /// Runs when the configuration page is selected (the editor opens the active custom preset).
    std::function<void()> onConfigurationSelected;
    /// Runs when the home page is selected (the statistics reload).
    std::function<void()> onHomeSelected;
    /// Asked before the configuration page is left and before a page-selection operation or closing;
    /// false keeps the current page (or the window open). Absent: always allowed.
    std::function<bool()> confirmLeavingEditor;
    /// The window closes: a running connection test of the editor stops.
    std::function<void()> cancelEditorTest;

    /// The widget of `factory`, or an empty slot named `name` for the view that will fill it.
    [[nodiscard]] static std::unique_ptr<QWidget> build(const Factory& factory, const QString& name);
};

} // namespace quill
