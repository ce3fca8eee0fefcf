#pragma once

namespace quill {

/// The preferences window, as the shell and the tray menu open it.
class PreferencesPresenter {
public:
    virtual ~PreferencesPresenter() = default;
    /// Brings the window to the front as it is.
    virtual void show() = 0;
    /// The home tab, once the open editor agrees to be left.
    virtual void showMainPage() = 0;
    /// The activity tab.
    virtual void showHistoryPage() = 0;
    /// Whether a window of the application is on screen (a second start then only raises it).
    [[nodiscard]] virtual bool hasVisibleWindow() const = 0;
};

} // namespace quill
