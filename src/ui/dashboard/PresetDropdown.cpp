#include "ui/dashboard/PresetDropdown.h"

#include "presets/PresetStore.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyActivation.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quill {

namespace {

constexpr int kSpacing = 10;
constexpr int kHorizontalPadding = 12;
constexpr int kVerticalPadding = 6;
constexpr double kChevronSize = 8.0;

QFont faceFont() {
    return fonts::brand(13);
}

} // namespace

PresetDropdown::PresetDropdown(PresetStore& store, Clock& clock, std::function<void(const QString&)> onSelect,
                               std::function<void()> onGoToConfig, QWidget* parent)
    : QAbstractButton(parent)
    , m_store(store)
    , m_onSelect(std::move(onSelect))
    , m_onGoToConfig(std::move(onGoToConfig))
    , m_hover(clock, 0.0) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_hover.setOnFrame([this](double) { update(); });
    connect(this, &QAbstractButton::clicked, this, &PresetDropdown::openMenu);
    connect(&m_store, &PresetStore::activeIdChanged, this, &PresetDropdown::refresh);
    connect(&m_store, &PresetStore::presetsChanged, this, &PresetDropdown::refresh);
    refresh();
}

QString PresetDropdown::title(const APIPreset& preset) {
    return preset.customName ? preset.name : preset.modelName;
}

QList<PresetDropdown::Item> PresetDropdown::items(const PresetStore& store) {
    QList<Item> list;
    const auto add = [&](const APIPreset& preset) {
        list.append(Item{preset.id, title(preset), preset.id == store.activeId()});
    };
    add(APIPreset::builtInPreset());
    for (const APIPreset& preset : store.presets()) {
        add(preset);
    }
    return list;
}

QString PresetDropdown::faceTitle(const PresetStore& store) {
    const auto active = store.activePreset();
    return active ? title(*active) : QStringLiteral("—");
}

void PresetDropdown::refresh() {
    m_face = faceTitle(m_store);
    setAccessibleName(m_face);
    updateGeometry();
    update();
}

std::unique_ptr<QMenu> PresetDropdown::makeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const Item& item : items(m_store)) {
        QAction* action = menu->addAction(item.title);
        action->setCheckable(item.active);
        action->setChecked(item.active);
        connect(action, &QAction::triggered, this, [this, id = item.id] { choose(id); });
    }
    menu->addSeparator();
    QAction* config = menu->addAction(QIcon::fromTheme(QStringLiteral("preferences-system")), kGoToConfig);
    connect(config, &QAction::triggered, this, [this] {
        if (m_onGoToConfig) {
            m_onGoToConfig();
        }
    });
    return menu;
}

void PresetDropdown::choose(const QString& id) {
    if (id == m_store.activeId()) {
        return;
    }
    if (m_onSelect) {
        m_onSelect(id);
    }
}

void PresetDropdown::openMenu() {
    const auto menu = makeMenu();
    menu->exec(mapToGlobal(QPoint(0, height())));
}

QSize PresetDropdown::sizeHint() const {
    const QFontMetricsF metrics(faceFont());
    const double width = 2 * kHorizontalPadding + kChevronSize + kSpacing + metrics.horizontalAdvance(m_face);
    const double height = std::max(kChevronSize, metrics.height()) + 2 * kVerticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

bool PresetDropdown::hitButton(const QPoint& pos) const {
    QPainterPath capsule;
    const double radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(pos);
}

void PresetDropdown::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void PresetDropdown::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void PresetDropdown::setHovering(bool hovering) {
    m_isHovering = hovering;
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_hover.animateTo(hovering ? 1.0 : 0.0, reduce ? 0.0 : motion::kHoverSeconds, motion::kStandardCurve);
}

void PresetDropdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = theme::scheme() == ColorScheme::dark;
    const double hover = m_hover.value();
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2.0;
    const double fill = dark ? 0.06 + (0.10 - 0.06) * hover : 0.045 + (0.08 - 0.045) * hover;
    QColor fillColour = dark ? QColor(Qt::white) : QColor(Qt::black);
    fillColour.setAlphaF(static_cast<float>(fill));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColour);
    painter.drawRoundedRect(bounds, radius, radius);
    const QRectF stroke = bounds.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(stroke, stroke.height() / 2.0, stroke.height() / 2.0);

    const QRectF chevron(kHorizontalPadding, bounds.center().y() - kChevronSize / 2, kChevronSize,
                         kChevronSize);
    line_symbol::paint(painter, chevron, QStringLiteral("chevron.down"),
                       theme::resolve(system_colors::kTertiaryLabel));
    painter.setFont(faceFont());
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    const QRectF textBox(chevron.right() + kSpacing, 0, bounds.width() - chevron.right() - kSpacing,
                         bounds.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_face);
    focus_ring::paint(painter, *this, focus_ring::roundedRect(bounds, radius));
}

void PresetDropdown::keyPressEvent(QKeyEvent* event) {
    // Down opens the menu as it does on a drop-down list.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    if (!key_activation::clickOnReturn(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace quill
