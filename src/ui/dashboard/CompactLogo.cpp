/*
 * Holds the state behind the logo and leaves the painting to an overlay widget that reads it
 * through the getters. Clicks, hovering and long presses arrive from a press surface laid over the
 * logo, and changes of diagnostics or update state arrive as signals. Bumps, wobbles and bubbles
 * are stored as start times on the clock, and their poses are computed from the time passed. One
 * frame timer repaints while any of them moves and ends itself afterwards; hover, cover and badge
 * repaint through their own animations.
 */
#include "ui/dashboard/CompactLogo.h"

#include "diagnostics/DesktopDiagnostics.h"
#include "diagnostics/Logger.h"
#include "ui/dashboard/CompactLogoOverlay.h"
#include "ui/dashboard/DesktopLogoPressView.h"
#include "ui/dashboard/KeyframeTrack.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/update/UpdateManager.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QEvent>
#include <QRandomGenerator>
#include <algorithm>
#include <limits>

namespace quill {

namespace {

constexpr CubicBezier kEaseIn{0.42, 0.0, 1.0, 1.0};
constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};
constexpr double kCoverSeconds = 0.22;
constexpr double kBadgeSeconds = 0.15;
constexpr double kRiseSeconds = 0.26;
// The fade starts at 0.6 s and lasts 0.4 s, so a bubble is fully transparent at 1.0 s, just before
// kBubbleSeconds (1.05) removes it.
constexpr double kFadeDelaySeconds = 0.6;
constexpr double kFadeSeconds = 0.4;
constexpr double kFrameSeconds = motion::kFrameMilliseconds / 1000.0;

const QString kLongPressHelp = QStringLiteral("长按 3 秒开启诊断模式");
const QString kDiagnosticsOnHelp =
    QStringLiteral("诊断模式已开启；复现后从菜单选择“报告刚才的问题”。长按 3 秒关闭。");

const QString kToggleAction = QStringLiteral("切换诊断模式");

// The logo as one accessible element, its surface ignored, with the diagnostics switch as an action.
class CompactLogoAccessible final : public QAccessibleWidget {
public:
    explicit CompactLogoAccessible(CompactLogo* logo)
        : QAccessibleWidget(logo, QAccessible::Button, QStringLiteral("Quillorane")) {}

    [[nodiscard]] QStringList actionNames() const override { return {kToggleAction}; }
    void doAction(const QString& name) override {
        if (name == kToggleAction) {
            static_cast<CompactLogo*>(widget())->toggleDiagnostics();
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    // The accessible description holds the diagnostics state, so it is reported as the button's
    // value.
    [[nodiscard]] QString text(QAccessible::Text role) const override {
        if (role == QAccessible::Value) {
            return widget()->accessibleDescription();
        }
        return QAccessibleWidget::text(role);
    }
};

// Qt offers the factory class names of many objects. The key carries the namespace because the
// meta-object's class name does, and null leaves the object to other factories.
QAccessibleInterface* logoAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("quill::CompactLogo") && object != nullptr && object->isWidgetType()) {
        return new CompactLogoAccessible(static_cast<CompactLogo*>(object));
    }
    return nullptr;
}

using Track = KeyframeTrack;

// The steps add up to 0.42 s, the same as wobbleScale(), so either track can tell when the wobble
// is over.
const Track& wobbleAngle() {
    static const Track track(0.0, {Track::cubic(-9, 0.07), Track::cubic(8, 0.09), Track::cubic(-5, 0.08),
                                   Track::cubic(3, 0.08), Track::cubic(0, 0.10)});
    return track;
}
const Track& wobbleScale() {
    static const Track track(1.0, {Track::cubic(0.92, 0.08), Track::spring(1.06, 0.16, 0.5, 0.15),
                                   Track::spring(1.0, 0.18, 0.5, 0.15)});
    return track;
}
// At 0.50 s in total this outlasts bumpRotation() with 0.32 s, which is why ensureFrames()
// measures the bump by the scale track.
const Track& bumpScale() {
    static const Track track(1.0, {Track::cubic(0.92, 0.08), Track::spring(1.1, 0.16, 0.5, 0.3),
                                   Track::spring(1.0, 0.26, 0.5, 0.0)});
    return track;
}
const Track& bumpRotation() {
    static const Track track(
        0.0, {Track::cubic(-4, 0.06), Track::cubic(5, 0.08), Track::cubic(-2, 0.08), Track::cubic(0, 0.10)});
    return track;
}

// An animation that never started counts as infinitely long ago: its tracks are read past their
// end, and "still playing" comparisons with a duration come out false.
double secondsSince(std::optional<double> start, double now) {
    return start ? now - *start : std::numeric_limits<double>::infinity();
}

std::chrono::nanoseconds toNanoseconds(double seconds) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

// A uniformly random number in the closed range [low, high].
double closedRandom(double low, double high) {
    // Dividing by the largest value, not by one more, lets the unit reach 1.0. For -20 and 20 a
    // draw of 0 gives -20 and the largest draw gives 20.
    const double unit = static_cast<double>(QRandomGenerator::global()->generate()) /
                        static_cast<double>(std::numeric_limits<quint32>::max());
    return low + (high - low) * unit;
}

} // namespace

// The cover starts at its final opacity when diagnostics is already on, so no switch is played at
// creation. The animations take their clock from m_env, which is declared before them and so is
// initialised first.
CompactLogo::CompactLogo(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(environment)
    , m_hover(m_env.clock)
    , m_cover(m_env.clock, m_env.diagnostics.isEnabled() ? 1.0 : 0.0)
    , m_badge(m_env.clock) {
    // The initialiser of a function-local static runs once, so further logos do not install the
    // factory again.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(logoAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setFixedSize(34, 34);
    setObjectName(QStringLiteral("brand.logo"));
    setAccessibleName(QStringLiteral("Quillorane"));
    m_press = new DesktopLogoPressView(m_env.clock, m_env.logger, this);
    m_press->setGeometry(rect());
    m_press->setCallbacks({
        [this] { handleLogoClick(); },
        [this](bool hovering) { setHovering(hovering); },
        // No haptic feedback on this desktop; the cover, wobble and texts tell of the change.
        [this] { toggleDiagnostics(); },
    });
    // The frame value is ignored because the overlay asks for the current progress itself. The
    // check is needed as no overlay exists before attachOverlay() has found a host.
    const auto repaint = [this](double) {
        if (m_overlay) {
            m_overlay->update();
        }
    };
    m_hover.setOnFrame(repaint);
    m_cover.setOnFrame(repaint);
    m_badge.setOnFrame(repaint);
    connect(&m_env.diagnostics, &DesktopDiagnostics::enabledChanged, this, &CompactLogo::diagnosticsChanged);
    connect(&m_env.updateManager, &UpdateManager::updateStateChanged, this, &CompactLogo::updateStateChanged);
    refreshDescriptions();
}

// The overlay is a child of the host, not of the logo, so Qt would not delete it along with the
// logo. If the host went first, the QPointer is null and the delete does nothing.
CompactLogo::~CompactLogo() {
    delete m_overlay.data();
}

const QStringList& CompactLogo::bubblePhrases() {
    static const QStringList phrases = {
        QStringLiteral("QX!"),         QStringLiteral("Keep English"),
        QStringLiteral("✨"),           QStringLiteral("🚀"),
        QStringLiteral("💡"),           QStringLiteral("🔥"),
        QStringLiteral("⚡"),           QStringLiteral("🎯"),
        QStringLiteral("Keep going"),  QStringLiteral("Ship it"),
        QStringLiteral("On fire"),     QStringLiteral("Zen mode"),
        QStringLiteral("Pure flow"),   QStringLiteral("💫"),
        QStringLiteral("🌊"),           QStringLiteral("Stay sharp"),
        QStringLiteral("Type on"),     QStringLiteral("🧠"),
        QStringLiteral("No friction"), QStringLiteral("🌟"),
        QStringLiteral("Deep work"),   QStringLiteral("Well done"),
        QStringLiteral("🎹"),           QStringLiteral("One more"),
        QStringLiteral("🍀"),
    };
    return phrases;
}

double CompactLogo::now() const {
    return m_env.clock.uptimeSeconds();
}

bool CompactLogo::updateAvailable() const {
    return m_env.updateManager.updateAvailable();
}

bool CompactLogo::diagnosticsEnabled() const {
    return m_env.diagnostics.isEnabled();
}

void CompactLogo::checkForUpdates() {
    // The updater shows what it finds through the update manager; without one there is nothing to do.
    if (UpdateChecker* updater = m_env.updateManager.updater()) {
        updater->checkForUpdates([](bool) {});
    }
}

// With an update available a click goes straight to the updater, without touching the cooldown.
// Otherwise the cooldown runs from the last click that bumped and checked: after one at 100 s, a
// click at 130 s gives a bubble and one at 160 s checks again, since 60 is not below 60.
void CompactLogo::handleLogoClick() {
    if (updateAvailable()) {
        checkForUpdates();
        return;
    }
    const double current = now();
    if (m_lastUpdateCheckTime && current - *m_lastUpdateCheckTime < kUpdateCooldownSeconds) {
        handleTap();
        return;
    }
    ++m_clickBumpId;
    m_clickBumpStartedAt = current;
    m_lastUpdateCheckTime = current;
    ensureFrames();
    checkForUpdates();
}

void CompactLogo::handleTap() {
    if (updateAvailable()) {
        checkForUpdates();
        return;
    }
    // No ensureFrames() call is needed for the bump here: spawnBubble() ends with one.
    ++m_clickBumpId;
    m_clickBumpStartedAt = now();
    spawnBubble(std::nullopt, false);
}

void CompactLogo::spawnBubble(const std::optional<QString>& text, bool persistent) {
    const auto& phrases = bubblePhrases();
    LiveBubble live;
    live.bubble.id = QUuid::createUuid();
    live.bubble.text = text ? *text : phrases.at(QRandomGenerator::global()->bounded(phrases.size()));
    live.bubble.offsetX = closedRandom(-20.0, 20.0);
    live.bubble.offsetY = -6.0;
    live.bubble.opacity = 0.0;
    live.bubble.persistent = persistent;
    live.spawnedAt = now();
    if (!persistent) {
        // The callback finds its bubble by id, because positions in the vector shift as other
        // bubbles are erased.
        const QUuid id = live.bubble.id;
        live.removal = m_env.clock.schedule(toNanoseconds(kBubbleSeconds), [this, id] {
            std::erase_if(m_bubbles, [&id](const LiveBubble& b) { return b.bubble.id == id; });
            if (m_overlay) {
                m_overlay->update();
            }
        });
    }
    // Added before ensureFrames(), so that its refresh already covers the new bubble.
    m_bubbles.push_back(std::move(live));
    ensureFrames();
}

std::vector<LogoBubble> CompactLogo::bubbles() const {
    std::vector<LogoBubble> out;
    out.reserve(m_bubbles.size());
    for (const auto& live : m_bubbles) {
        out.push_back(live.bubble);
    }
    return out;
}

// Recomputes each bubble from its age alone, so late or skipped frames do no harm. It rises from
// -6 to -32 in 0.26 s while appearing, then a passing bubble fades on to -56. The fade begins at
// -32, where the rise ended, so there is no jump. At age 0.8 s the fade is at half its time,
// before easing. A persistent bubble stays at -32, fully opaque.
void CompactLogo::refreshBubbles() {
    const double current = now();
    for (auto& live : m_bubbles) {
        const double age = current - live.spawnedAt;
        const double rise = kEaseOut(std::clamp(age / kRiseSeconds, 0.0, 1.0));
        live.bubble.opacity = rise;
        live.bubble.offsetY = -6.0 - 26.0 * rise;
        if (!live.bubble.persistent && age > kFadeDelaySeconds) {
            const double fade = kEaseIn(std::clamp((age - kFadeDelaySeconds) / kFadeSeconds, 0.0, 1.0));
            live.bubble.opacity = 1.0 - fade;
            live.bubble.offsetY = -32.0 - 24.0 * fade;
        }
    }
}

CompactLogo::Pose CompactLogo::clickBump() const {
    const double t = secondsSince(m_clickBumpStartedAt, now());
    return {bumpScale().value(t), bumpRotation().value(t)};
}

// With reduced motion the wobble stays in its rest pose; the cover still shows the change of mode.
CompactLogo::Pose CompactLogo::wobble() const {
    if (MotionPreferences::shared().reduceMotion()) {
        return {};
    }
    const double t = secondsSince(m_wobbleStartedAt, now());
    return {wobbleScale().value(t), wobbleAngle().value(t)};
}

void CompactLogo::ensureFrames() {
    refreshBubbles();
    if (m_overlay) {
        m_overlay->update();
    }
    // A running timer serves new animations too, since each tick reads the start times afresh.
    if (m_frames) {
        return;
    }
    m_frames = std::make_unique<RepeatingTimer>(m_env.clock, toNanoseconds(kFrameSeconds), [this] {
        refreshBubbles();
        if (m_overlay) {
            m_overlay->update();
        }
        const double current = now();
        // Checked after the repaint above, so the first tick past the end still draws the rest
        // pose before the timer goes.
        const bool bumping = secondsSince(m_clickBumpStartedAt, current) <= bumpScale().totalDuration();
        const bool wobbling = secondsSince(m_wobbleStartedAt, current) <= wobbleScale().totalDuration();
        const bool moving = std::any_of(m_bubbles.begin(), m_bubbles.end(), [current](const LiveBubble& b) {
            const double age = current - b.spawnedAt;
            // A persistent bubble needs frames only while it rises; afterwards it stands still and
            // must not keep the timer alive.
            return age <= (b.bubble.persistent ? kRiseSeconds : kBubbleSeconds);
        });
        if (!bumping && !wobbling && !moving) {
            m_frames.reset();
        }
    });
}

void CompactLogo::setHovering(bool hovering) {
    m_isHovering = hovering;
    m_hover.animateTo(hovering ? 1.0 : 0.0, motion::kHoverSeconds, motion::kStandardCurve);
    // The badge depends on hovering as well as on the update state, so its target is worked out
    // again.
    updateStateChanged();
}

void CompactLogo::toggleDiagnostics() {
    // Cover and wobble are not started here but in diagnosticsChanged(), which follows the
    // diagnostics object's signal and so also serves switches made elsewhere.
    auto switched = m_env.diagnostics.setEnabled(!m_env.diagnostics.isEnabled());
    if (switched.ok()) {
        // Listeners are told only if a failure was standing; an ordinary successful switch emits
        // nothing.
        if (m_diagnosticsSaveFailure) {
            m_diagnosticsSaveFailure.reset();
            refreshDescriptions();
            Q_EMIT diagnosticsSaveFailureChanged();
        }
        return;
    }
    // The mode stays as the next start will load it. The refusal stays in sight after the press ends (a
    // tooltip went with the release), as the page's other refusals do.
    m_env.logger.write(LogLevel::Warn, QStringLiteral("setting not saved: diagnosticsMode"),
                       {{QStringLiteral("reason"), switched.error()}});
    m_diagnosticsSaveFailure = switched.error();
    refreshDescriptions();
    Q_EMIT diagnosticsSaveFailureChanged();
}

void CompactLogo::diagnosticsChanged() {
    m_cover.animateTo(diagnosticsEnabled() ? 1.0 : 0.0, kCoverSeconds, motion::kEaseInOut);
    m_wobbleStartedAt = now();
    refreshDescriptions();
    ensureFrames();
}

void CompactLogo::updateStateChanged() {
    const double badge = m_isHovering && updateAvailable() ? 1.0 : 0.0;
    // Compares with the target, not the current value, so a badge halfway to 1.0 is not restarted
    // by another notification with the same result.
    if (m_badge.target() != badge) {
        m_badge.animateTo(badge, kBadgeSeconds, kEaseIn);
    }
    if (m_overlay) {
        m_overlay->update();
    }
}

void CompactLogo::refreshDescriptions() {
    const bool on = diagnosticsEnabled();
    const QString help = on ? kDiagnosticsOnHelp : kLongPressHelp;
    setToolTip(m_diagnosticsSaveFailure ? kDiagnosticsNotSaved + QLatin1Char('\n') + help : help);
    setAccessibleDescription(on ? QStringLiteral("Developer mode on") : QStringLiteral("Developer mode off"));
}

bool CompactLogo::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    // The logo gets ParentChange only for its own parent. Attaching again on Show picks up
    // ancestors that were added or changed in between.
    case QEvent::ParentChange:
        attachOverlay();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        placeOverlay();
        break;
    case QEvent::Hide:
        if (m_overlay) {
            m_overlay->hide();
        }
        break;
    default:
        break;
    }
    // The constructor sets the fixed size before it creates the press surface, hence the null
    // check.
    if (event->type() == QEvent::Resize && m_press != nullptr) {
        m_press->setGeometry(rect());
    }
    return QWidget::event(event);
}

// When only an ancestor moves, the logo gets no Move event although its place in the host changes,
// so the ancestors are watched. The event is not consumed.
bool CompactLogo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
        event->type() == QEvent::LayoutRequest) {
        placeOverlay();
    }
    return QWidget::eventFilter(watched, event);
}

void CompactLogo::attachOverlay() {
    // The overlay lives in the scrolled content (or the window), so that it scrolls and slides with
    // the logo and may paint beyond the logo's frame.
    QWidget* host = parentWidget();
    // Climbs until the grandparent is a scroll area, because scrolled content sits in a viewport
    // inside it. For logo, row, content, viewport, scroll area the host is the content; without a
    // scroll area it is the top-level widget.
    while (host != nullptr && host->parentWidget() != nullptr &&
           qobject_cast<QAbstractScrollArea*>(host->parentWidget()->parentWidget()) == nullptr) {
        host = host->parentWidget();
    }
    if (host == nullptr) {
        return;
    }
    for (const auto& ancestor : m_watchedAncestors) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    m_watchedAncestors.clear();
    // The host itself is left out: the overlay is its child and moves with it.
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr && ancestor != host;
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watchedAncestors.emplace_back(ancestor);
    }
    if (!m_overlay || m_overlay->parentWidget() != host) {
        delete m_overlay.data();
        m_overlay = new CompactLogoOverlay(*this, host);
    }
    placeOverlay();
}

void CompactLogo::placeOverlay() {
    if (!m_overlay) {
        return;
    }
    // mapTo() needs the overlay's parent to be an ancestor of the logo, which the choice of host
    // in attachOverlay() provides.
    const QPoint origin = mapTo(m_overlay->parentWidget(), QPoint(0, 0));
    m_overlay->setGeometry(QRect(origin, size()).marginsAdded(CompactLogoOverlay::kMargins));
    m_overlay->setVisible(isVisible());
    // Keeps the overlay above siblings in the host, which could otherwise cover what it paints
    // outside the logo.
    m_overlay->raise();
}

} // namespace quill
