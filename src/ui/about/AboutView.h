#pragma once

#include "core/async/Clock.h"
#include "ui/about/AboutDetails.h"

#include <QUrl>
#include <QWidget>
#include <functional>

namespace quill {

/// The about window's content, 320 × 400: icon, name, version, the short device identifier (selectable),
/// the three legal links and the small print, on the window background.
class AboutView final : public QWidget {
    Q_OBJECT
public:
    using OpenLink = std::function<void(const QUrl&)>;

    AboutView(const AboutDetails& details, OpenLink openLink, Clock& clock, QWidget* parent = nullptr);

    static constexpr int kWidth = 320;
    static constexpr int kHeight = 400;
    /// The window's corners.
    static constexpr double kCornerRadius = 12.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
};

} // namespace quill
