#include "ui/toast/ToastWindow.h"

#include "ui/kit/CompositorWatch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/QtX11Display.h"
#include "ui/toast/AllDesktops.h"
#include "ui/toast/DesktopCompositing.h"
#include "ui/toast/ToastMetrics.h"
#include "ui/toast/ToastPlacement.h"
#include "ui/toast/ToastView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <X11/Xlib.h>

namespace quill {

namespace m = toast_metrics;

namespace {

// Linear fades, as the window animation of a panel's opacity runs.
constexpr CubicBezier kLinear{0.0, 0.0, 1.0, 1.0};

} // namespace

ToastWindow::ToastWindow(Clock& clock, FieldBoundsProvider fieldBounds)
    : m_clock(clock)
    , m_fieldBounds(std::move(fieldBounds))
    , m_opacity(clock, 0.0) {
    m_opacity.setOnFrame([this](double value) {
        if (!m_view) {
            return;
        }
        m_view->setWindowOpacity(value);
        // Qt only queues the window's opacity for the X server, sent with its next other request: a card
        // that paints nothing meanwhile would stay at an old opacity under a compositor.
        if (Display* display = qtX11Display()) {
            XFlush(display);
        }
    });
}

ToastWindow::~ToastWindow() = default;

void ToastWindow::build() {
    if (m_view) {
        return;
    }
    auto view = std::make_unique<ToastView>(m_clock);
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                         Qt::NoDropShadowWindowHint);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setFocusPolicy(Qt::NoFocus);
    view->setWindowTitle(QStringLiteral("Quillorane"));
    view->setGeometry(0, 0, m::kInitialWindowWidth, m::kInitialWindowHeight);
    view->setOpaqueDesktop(!desktop_compositing::isActive());
    // A compositor may start or stop while the window lives.
    QObject::connect(&CompositorWatch::shared(), &CompositorWatch::activeChanged, view.get(),
                     [shown = view.get()](bool active) { shown->setOpaqueDesktop(!active); });
    all_desktops::apply(*view);
    m_view = std::move(view);
}

void ToastWindow::apply(const ToastContent& content, int cardWidth) {
    if (!m_view) {
        return;
    }
    m_view->setContent(content, cardWidth);
    m_view->resize(m_view->fittingSize());
    place();
}

void ToastWindow::place() {
    QList<ToastScreen> screens;
    int primary = 0;
    const auto all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens.append({all.at(i)->geometry(), all.at(i)->availableGeometry()});
        if (all.at(i) == QGuiApplication::primaryScreen()) {
            primary = i;
        }
    }
    const auto field = m_fieldBounds ? m_fieldBounds() : std::nullopt;
    const auto area = toast_placement::screenArea(field, QCursor::pos(), screens, primary);
    if (!area) {
        return; // no screen: the window stays where it was
    }
    m_view->move(toast_placement::origin(*area, m_view->size()));
}

void ToastWindow::fadeIn() {
    if (!m_view) {
        return;
    }
    // An interrupted fade-out still reports its end; the caller decides it is stale.
    m_opacity.stop();
    if (auto completion = std::exchange(m_fadeOutCompletion, {})) {
        completion();
        if (!m_view) {
            return;
        }
    }
    m_opacity.jumpTo(0.0);
    m_view->show();
    m_view->raise();
    m_opacity.animateTo(1.0, m::kFadeInSeconds, kLinear);
}

void ToastWindow::fadeOut(std::function<void()> completion) {
    if (auto earlier = std::exchange(m_fadeOutCompletion, std::move(completion))) {
        earlier();
    }
    if (!m_view) {
        finishFadeOut();
        return;
    }
    m_opacity.animateTo(0.0, m::kFadeOutSeconds, kLinear, [this] { finishFadeOut(); });
}

void ToastWindow::finishFadeOut() {
    if (auto completion = std::exchange(m_fadeOutCompletion, {})) {
        completion();
    }
}

void ToastWindow::release() {
    m_opacity.stop();
    if (m_view) {
        m_view->hide();
    }
    m_view.reset();
}

} // namespace quill
