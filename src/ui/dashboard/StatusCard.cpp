/*
 * Lays out the card's widgets once and then keeps them in step with the preset store. Most store
 * signals lead to refresh, which derives new StatusCardValues and pushes them into the title,
 * badge, main text, bonus row and particle band; a connection change touches only the badge and
 * the retry loop. The page's request for that loop is kept in m_visualWorkActive, while hiding the
 * card switches the controller off and showing it brings the controller back to the request.
 * Painting lays a translucent fill with an outline, with a shortcut for updates that stay clear of
 * the corners.
 */
#include "ui/dashboard/StatusCard.h"

#include "presets/PresetStore.h"
#include "ui/dashboard/DashboardMetrics.h"
#include "ui/dashboard/HomepageConnectionRetryController.h"
#include "ui/dashboard/ParticleField.h"
#include "ui/dashboard/PresetDropdown.h"
#include "ui/dashboard/StatusBadge.h"
#include "ui/dashboard/StatusCardMainText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/ThemedText.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quill {

namespace m = dashboard_metrics;

namespace {

// The big percentage sits this far left of the content edge; everything else is indented back.
constexpr int kMainShift = 4;

const DynamicColor kCardFill{QColor::fromRgbF(0.0F, 0.0F, 0.0F, 0.035F),
                             QColor::fromRgbF(1.0F, 1.0F, 1.0F, 0.05F)};
const DynamicColor kCardOutline{QColor::fromRgbF(0.0F, 0.0F, 0.0F, 0.05F),
                                QColor::fromRgbF(1.0F, 1.0F, 1.0F, 0.07F)};

/// `fill` laid over `background` as the window's backing store blends them.
QColor laidOver(const QColor& fill, const QColor& background) {
    // Both layers go through an 8-bit premultiplied image so that the result carries the painter's
    // own rounding; a floating-point mix could end a step away and show as a faint edge.
    QImage strip(16, 1, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.fillRect(strip.rect(), background);
    painter.fillRect(strip.rect(), fill);
    painter.end();
    return strip.pixelColor(0, 0);
}

/// What the card shows inside its outline: its fill over the window's background.
DynamicColor plainCardColour() {
    // Light and dark are blended separately, each with its own window colour, so the pair still
    // follows the theme. The constructor hands it to the particle band, so a change to kCardFill
    // reaches the band's backdrop too.
    const DynamicColor& window = system_colors::kWindowBackground;
    return {laidOver(kCardFill.light, window.light), laidOver(kCardFill.dark, window.dark)};
}

QFont trackedFont(int size, double tracking) {
    QFont font = fonts::brand(size, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The child becomes a child of the holder, and the holder belongs to nobody until the caller adds
// it to a layout. refresh relies on this nesting when it hides the bonus row through its parent
// widget.
QWidget* indented(QWidget* child) {
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(kMainShift, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(child);
    return holder;
}

} // namespace

StatusCard::StatusCard(PresetStore& store, Clock& clock, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_callbacks(std::move(callbacks))
    , m_retry(new HomepageConnectionRetryController(clock, this)) {
    // Widgets made here without a parent are adopted by the card, or by the block they sit in,
    // once their layout is attached to it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(m::kCardPadding, m::kCardTopPadding, m::kCardPadding, 0);
    header->setSpacing(m::kCardHeaderSpacing);
    m_title = new ThemedText(QString(), trackedFont(10, 1.6), system_colors::kSecondaryLabel);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    m_badge = new StatusBadge(clock);
    connect(m_badge, &QAbstractButton::clicked, this, &StatusCard::badgeClicked);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // The functions are taken from m_callbacks because the constructor's parameter has already
    // been moved from.
    m_dropdown = new PresetDropdown(store, clock, m_callbacks.onSelect, m_callbacks.onGoToConfig);
    auto* dropdownHolder = new QWidget;
    auto* dropdownBox = new QVBoxLayout(dropdownHolder);
    dropdownBox->setContentsMargins(0, 2, 0, 0); // moved 2 points down
    dropdownBox->addWidget(m_dropdown);
    header->addWidget(dropdownHolder, 0, Qt::AlignVCenter);
    column->addLayout(header);
    // A switch the settings file did not take is told under the menu it was made in.
    m_saveFailure = new ThemedText(kSaveFailed, fonts::brand(11), system_colors::kSecondaryLabel, 1.0, true);
    m_saveFailure->setAccessibleName(kSaveFailed);
    // An explicit hide is needed, since a child widget otherwise appears together with its parent.
    m_saveFailure->hide();
    auto* failureRow = new QHBoxLayout;
    failureRow->setContentsMargins(m::kCardPadding, 4, m::kCardPadding, 0);
    failureRow->addStretch(1);
    failureRow->addWidget(m_saveFailure);
    column->addLayout(failureRow);

    auto* main = new QVBoxLayout;
    // The column starts kMainShift further left than the header, and indented adds the same amount
    // back. With a padding of 20, the percentage would start at 16 and the bonus row and particles
    // at 20.
    main->setContentsMargins(m::kCardPadding - kMainShift, m::kCardTopPadding, m::kCardPadding, 0);
    main->setSpacing(m::kCardMainSpacing);
    m_officialBlock = new QWidget;
    auto* official = new QVBoxLayout(m_officialBlock);
    official->setContentsMargins(0, 0, 0, 0);
    official->setSpacing(3);
    m_mainText = new StatusCardMainText(clock);
    official->addWidget(m_mainText);
    m_bonus = new ThemedText(QString(), trackedFont(11, 1.1), system_colors::kSecondaryLabel);
    official->addWidget(indented(m_bonus));
    main->addWidget(m_officialBlock);
    m_particles = new ParticleField(clock);
    m_particles->setFixedHeight(m::kParticleHeight);
    m_particles->setBackdrop(plainCardColour());
    main->addWidget(indented(m_particles));
    column->addLayout(main);
    column->addSpacing(m::kCardBottomSpacer);

    // The values are refreshed before the loop restarts, so m_values already describes the new
    // preset when a connection change arrives. A failure message about the earlier switch is
    // dropped here as well.
    connect(&m_store, &PresetStore::activeIdChanged, this, [this] {
        setSaveFailure(std::nullopt);
        refresh(false);
        restartIfActive();
    });
    connect(&m_store, &PresetStore::presetsChanged, this, [this] { refresh(false); });
    // Only a change of credits asks for the cross-fade; a switch or an edit of presets replaces
    // the text at once.
    connect(&m_store, &PresetStore::creditsChanged, this, [this] { refresh(true); });
    connect(&m_store, &PresetStore::networkRecoveryGenerationChanged, this, &StatusCard::restartIfActive);
    connect(&m_store, &PresetStore::connectionStatusChanged, this, &StatusCard::connectionStatusChanged);
    // Comes last because refresh writes to widgets that must all exist by now.
    refresh(false);
}

StatusCard::~StatusCard() {
    // The handle is empty until the badge has been clicked with the official preset active. The
    // retry controller needs no line here, being a Qt child of the card.
    if (m_badgeCheck) {
        m_badgeCheck->cancel();
    }
}

void StatusCard::refresh(bool animated) {
    // Stored before any widget is updated, because badgeClicked and connectionStatusChanged later
    // read the official flag from this copy and not from the store.
    m_values = StatusCardValues::of(m_store);
    m_title->setText(m_values.title);
    m_badge->setState(m_store.connectionStatus(), !m_values.official);
    m_mainText->setText(m_values.mainText, m_values.official, animated);
    m_bonus->setText(m_values.bonusLine.value_or(QString()));
    // Hides the holder, not just the text, so the row takes no space in the layout.
    m_bonus->parentWidget()->setVisible(m_values.official && m_values.bonusLine.has_value());
    m_particles->setMode(m_values.particleMode());
}

void StatusCard::setVisualWorkActive(bool active) {
    // Recorded even when the controller already agrees, since showEvent compares against this
    // request.
    m_visualWorkActive = active;
    // Repeating the same request must not restart a running loop.
    if (active == m_retry->isActive()) {
        return;
    }
    m_retry->setActive(active);
    if (active) {
        m_retry->startLoop(true, m_store);
    } else {
        m_retry->stopLoop();
    }
}

void StatusCard::setSaveFailure(const std::optional<QString>& cause) {
    m_saveFailure->setToolTip(cause.value_or(QString()));
    m_saveFailure->setVisible(cause.has_value());
}

void StatusCard::setParticleMotionActive(bool active) {
    m_particles->setVisualWorkActive(active);
}

void StatusCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The two differ when the card was hidden while in use: hideEvent switched the controller off
    // but left the request true, so the loop starts again here. If the request was withdrawn in
    // the meantime, both are false and nothing happens.
    if (m_retry->isActive() != m_visualWorkActive) {
        m_retry->setActive(m_visualWorkActive);
        if (m_visualWorkActive) {
            m_retry->startLoop(true, m_store);
        } else {
            m_retry->stopLoop();
        }
    }
}

void StatusCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setSaveFailure(std::nullopt);
    // m_visualWorkActive stays as it is, which is what lets showEvent resume.
    if (m_retry->isActive()) {
        m_retry->setActive(false);
        m_retry->stopLoop();
    }
}

void StatusCard::restartIfActive() {
    // A hidden or idle card ignores store signals here; its loop starts when the card is shown or
    // put to use.
    if (m_retry->isActive()) {
        m_retry->startLoop(true, m_store);
    }
}

void StatusCard::connectionStatusChanged() {
    // The badge is updated before the activity check, so it stays right even while the retry loop
    // is off.
    m_badge->setState(m_store.connectionStatus(), !m_values.official);
    if (!m_retry->isActive()) {
        return;
    }
    switch (m_store.connectionStatus()) {
    case PresetConnectionStatus::ok:
        m_retry->stopLoop();
        break;
    case PresetConnectionStatus::fail:
        // A failure reported while a retry is already pending must not start the loop over. The
        // start passes false here, unlike the other starts in this class.
        if (!m_retry->hasRetryTask()) {
            m_retry->startLoop(false, m_store);
        }
        break;
    // Neither state is an outcome, so a running loop is left alone.
    case PresetConnectionStatus::unknown:
    case PresetConnectionStatus::checking:
        break;
    }
}

void StatusCard::badgeClicked() {
    // A custom preset has no check on click; the badge opens its configuration instead, if the
    // owner supplied that callback.
    if (!m_values.official) {
        if (m_callbacks.onEditConfig) {
            m_callbacks.onEditConfig();
        }
        return;
    }
    // The task captures the store's address and not the card, so its body never reaches into the
    // widget. The store outlives the card by the constructor's contract.
    PresetStore* store = &m_store;
    m_badgeCheck = TaskHandle<>::spawn([store](std::stop_token stop) -> QCoro::Task<void> {
        if (stop.stop_requested()) {
            co_return;
        }
        co_await store->checkConnection(true, stop);
    });
}

namespace {

/// Whether `area` lies where the card shows its plain fill: a pixel inside the outline, clear of the
/// rounded corners. The shape is convex, so the four corners of each rectangle decide.
bool withinPlainFill(const QRegion& area, QSizeF size, double radius) {
    constexpr double kInset = 1.0; // clear of the outline and its antialiased edge
    const QRectF inner = QRectF(QPointF(0, 0), size).adjusted(kInset, kInset, -kInset, -kInset);
    // Example for a 200 by 100 card with radius 12: inner runs from 1 to 199 and 1 to 99, r is 11,
    // and the top left arc is centred on (12, 12). The point (1, 12) is 11 away and passes; (2, 2)
    // is about 14.1 away and fails. Away from the corners the clamp returns the point itself, so
    // the distance is 0.
    const double r = radius - kInset;
    const auto inside = [&](QPointF p) {
        if (!inner.contains(p)) {
            return false;
        }
        const double cx = std::clamp(p.x(), inner.left() + r, inner.right() - r);
        const double cy = std::clamp(p.y(), inner.top() + r, inner.bottom() - r);
        return std::hypot(p.x() - cx, p.y() - cy) <= r;
    };
    for (const QRect& rect : area) {
        // QRectF puts the right and bottom edges at x + width and y + height, whereas QRect's own
        // right and bottom are one less, so the full pixel area is tested.
        const QRectF edges(rect);
        if (!inside(edges.topLeft()) || !inside(edges.topRight()) || !inside(edges.bottomLeft()) ||
            !inside(edges.bottomRight())) {
            return false;
        }
    }
    return true;
}

} // namespace

void StatusCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor fill = theme::resolve(kCardFill);
    // Areas clear of the corners need only the fill.
    if (withinPlainFill(event->region(), QSizeF(size()), m::kCardCornerRadius)) {
        // The fill is translucent, so each pixel may be painted only once; the rectangles of a
        // QRegion do not overlap.
        for (const QRect& rect : event->region()) {
            painter.fillRect(rect, fill);
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 0.5 wide reaches 0.25 to either side of its path, so this inset keeps the whole
    // outline within the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setBrush(fill);
    painter.setPen(QPen(theme::resolve(kCardOutline), 0.5));
    painter.drawRoundedRect(bounds, m::kCardCornerRadius, m::kCardCornerRadius);
}

} // namespace quill
