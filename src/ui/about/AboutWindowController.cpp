/*
 * Shows the about window, raising it when it is visible and otherwise assembling a new top-level
 * widget from the view, a drag band, a close button and an Escape shortcut. Closing only hides the
 * widget; m_window owns it until the next show replaces it or the controller is destroyed.
 */
#include "ui/about/AboutWindowController.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/RoundedWindowShape.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/WindowActivation.h"
#include "ui/preferences/WindowCloseButton.h"
#include "ui/preferences/WindowDragRegion.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace quill {

AboutWindowController::AboutWindowController(DetailsProvider details, AboutView::OpenLink openLink,
                                             Clock& clock)
    : m_details(std::move(details))
    , m_openLink(std::move(openLink))
    , m_clock(clock) {}

AboutWindowController::~AboutWindowController() = default;

void AboutWindowController::show() {
    if (m_window && m_window->isVisible()) {
        window_activation::bringToFront(*m_window);
        return;
    }
    // A floating dialog with a close button only: its own chrome, as the window manager's frame would
    // add minimise and maximise.
    auto window =
        std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(QStringLiteral("About Quillorane"));
    RoundedWindowShape::apply(*window, AboutView::kCornerRadius);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The details are fetched for each new window, so reopening it shows current values. Without a
    // provider it reads "Version 1.0 (1)" with an empty identifier.
    layout->addWidget(new AboutView(m_details ? m_details() : AboutDetails::from({}, {}, {}), m_openLink,
                                    m_clock, window.get()));
    // Drag band and close button lie outside the layout and are created after the view, so they
    // stack above it. The button comes last and therefore gets the clicks inside the band.
    auto* drag = new WindowDragRegion(window.get());
    drag->setGeometry(0, 0, fonts::scaled(AboutView::kWidth), kTitleBandHeight);
    auto* close = new WindowCloseButton(m_clock, window.get());
    constexpr int kButtonCentre = kTitleBandHeight / 2;
    close->placeAt(QPoint(kButtonCentre, kButtonCentre));
    QObject::connect(close, &QAbstractButton::clicked, window.get(), &QWidget::close);
    // Escape closes it, as its close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    QObject::connect(escape, &QShortcut::activated, window.get(), &QWidget::close);
    window->setFixedSize(fonts::scaled(AboutView::kWidth), fonts::scaled(AboutView::kHeight));
    // The size must be fixed before this point, as the centring uses it. Without a known screen
    // area the position is left to the platform.
    if (const auto area = screen_fit::availableArea(*window)) {
        window->move(screen_fit::centred(window->size(), *area).topLeft());
    }
    // The previous, hidden window goes with its replacement.
    m_window = std::move(window);
    window_activation::bringToFront(*m_window);
}

} // namespace quill
