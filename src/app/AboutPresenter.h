#pragma once

namespace quill {

/// The about window.
class AboutPresenter {
public:
    virtual ~AboutPresenter() = default;
    virtual void showAbout() = 0;
};

} // namespace quill
