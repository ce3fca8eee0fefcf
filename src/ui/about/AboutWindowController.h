#pragma once

#include "core/async/Clock.h"
#include "ui/about/AboutDetails.h"
#include "ui/about/AboutView.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace quill {

/// The about window: fixed 320 × 400, frameless and rounded with its own close button (no minimise or
/// maximise), above normal windows. Showing it
/// while it is open brings it to the front; after it was closed a new one is built. Main thread only.
class AboutWindowController {
public:
    using DetailsProvider = std::function<AboutDetails()>;

    AboutWindowController(DetailsProvider details, AboutView::OpenLink openLink, Clock& clock);
    ~AboutWindowController();
    AboutWindowController(const AboutWindowController&) = delete;
    AboutWindowController& operator=(const AboutWindowController&) = delete;

    void show();
    /// The current window, if one was built.
    [[nodiscard]] QWidget* window() const { return m_window.get(); }

private:
    /// The band at the top that moves the window and holds the close button.
    static constexpr int kTitleBandHeight = 28;

    DetailsProvider m_details;
    AboutView::OpenLink m_openLink;
    Clock& m_clock;
    std::unique_ptr<QWidget> m_window;
};

} // namespace quill
