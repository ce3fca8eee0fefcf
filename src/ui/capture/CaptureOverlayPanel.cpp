#include "ui/capture/CaptureOverlayPanel.h"

#include "core/async/MainThread.h"
#include "ui/capture/CaptureOverlayMetrics.h"
#include "ui/capture/CaptureOverlayPlacement.h"
#include "ui/capture/CaptureOverlayView.h"
#include "ui/kit/CompositorWatch.h"
#include "ui/toast/AllDesktops.h"
#include "ui/toast/DesktopCompositing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quill {

namespace m = capture_overlay_metrics;

namespace {

constexpr CubicBezier kLinear{0.0, 0.0, 1.0, 1.0};
constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};

} // namespace

CaptureOverlayPanel::CaptureOverlayPanel(Clock& clock, FrontWindowsProvider frontWindows)
    : m_clock(clock)
    , m_frontWindows(std::move(frontWindows))
    , m_opacity(clock, 0.0)
    , m_height(clock, 0.0) {
    m_opacity.setOnFrame([this](double value) {
        if (m_view) {
            m_view->setWindowOpacity(value);
        }
    });
    m_height.setOnFrame([this](double value) {
        if (!m_view) {
            return;
        }
        // Bottom edge fixed: the card grows and shrinks upward.
        const QRect frame = m_view->geometry();
        const int height = static_cast<int>(std::lround(value));
        m_view->setGeometry(frame.x(), frame.y() + frame.height() - height, frame.width(), height);
    });
    // The card's height may change inside its own update: resize on a later turn.
    m_model.onContentResize = [this, alive = std::weak_ptr<bool>(m_alive)] {
        postToMain([this, alive] {
            if (alive.lock() && isVisible()) {
                animateResizeToFit();
            }
        });
    };
}

CaptureOverlayPanel::~CaptureOverlayPanel() {
    m_model.onContentResize = {};
}

QSize CaptureOverlayPanel::clampedSize(QSize fitting) {
    return {std::max(fitting.width(), m::kMinimumWidth), std::max(fitting.height(), m::kMinimumHeight)};
}

bool CaptureOverlayPanel::isVisible() const {
    return m_view && m_view->isVisible();
}

void CaptureOverlayPanel::build() {
    if (m_view) {
        return;
    }
    auto view = std::make_unique<CaptureOverlayView>(m_model, m_clock);
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setFocusPolicy(Qt::NoFocus);
    view->setWindowTitle(QStringLiteral("Quillorane"));
    view->setGeometry(0, 0, m::kMinimumWidth, 80);
    view->setOpaqueDesktop(!desktop_compositing::isActive());
    // A compositor may start or stop while the window lives.
    QObject::connect(&CompositorWatch::shared(), &CompositorWatch::activeChanged, view.get(),
                     [shown = view.get()](bool active) { shown->setOpaqueDesktop(!active); });
    all_desktops::apply(*view);
    m_view = std::move(view);
}

void CaptureOverlayPanel::show(const QList<CaptureToken>& tokens) {
    m_model.setTokens(tokens);
    m_model.setCorrecting(false);
    m_model.setCaretOn(true);
    startBlink();
    present(!isVisible());
}

void CaptureOverlayPanel::update(const QList<CaptureToken>& tokens) {
    m_model.setTokens(tokens);
    m_model.setCorrecting(false);
    present(false);
}

void CaptureOverlayPanel::showCorrecting() {
    m_model.setCorrecting(true);
    present(false);
}

void CaptureOverlayPanel::hide() {
    m_model.setTokens({});
    m_model.setCorrecting(false);
    m_model.setHovering(false);
    m_blink.reset();
    m_height.stop();
    if (m_view) {
        m_view->hide();
    }
}

void CaptureOverlayPanel::present(bool fade) {
    build();
    const QSize size = clampedSize(m_view->fittingSize());
    m_height.stop();
    m_height.jumpTo(size.height());
    const QRect frame = m_view->geometry();
    if (m_view->isVisible()) {
        m_view->setGeometry(frame.x(), frame.y() + frame.height() - size.height(), size.width(),
                            size.height());
    } else {
        m_view->resize(size);
    }
    if (!fade) {
        m_view->show();
        m_view->raise();
        return;
    }
    place();
    m_opacity.jumpTo(0.0);
    m_view->show();
    m_view->raise();
    m_opacity.animateTo(1.0, m::kFadeInSeconds, kLinear);
}

void CaptureOverlayPanel::place() {
    QList<capture_overlay_placement::Screen> screens;
    int primary = 0;
    const auto all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens.append({all.at(i)->geometry(), all.at(i)->availableGeometry()});
        if (all.at(i) == QGuiApplication::primaryScreen()) {
            primary = i;
        }
    }
    const QList<QRect> windows = m_frontWindows ? m_frontWindows() : QList<QRect>{};
    const auto index = capture_overlay_placement::activeScreen(windows, QCursor::pos(), screens, primary);
    if (!index) {
        return;
    }
    m_view->move(capture_overlay_placement::origin(screens.at(*index).available, m_view->size()));
}

void CaptureOverlayPanel::animateResizeToFit() {
    if (!isVisible()) {
        return;
    }
    const QSize size = clampedSize(m_view->fittingSize());
    const QRect frame = m_view->geometry();
    if (frame.width() != size.width()) {
        m_view->setGeometry(frame.x(), frame.y(), size.width(), frame.height());
    }
    m_height.jumpTo(m_view->height());
    m_height.animateTo(size.height(), m::kResizeSeconds, kEaseOut);
}

void CaptureOverlayPanel::startBlink() {
    if (m_blink) {
        return;
    }
    m_blink = std::make_unique<RepeatingTimer>(m_clock, m::kBlinkInterval, [this] {
        if (isVisible() && !m_model.correcting()) {
            m_model.setCaretOn(!m_model.caretOn());
        }
    });
}

} // namespace quill
