#include "ui/dashboard/PrimaryGesturePrompt.h"

#include "ui/dashboard/DashboardMetrics.h"
#include "ui/dashboard/SpacebarKeycap.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/preferences/ThemedText.h"
#include "ui/tutorial/InputSwitchCopy.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace quill {

namespace m = dashboard_metrics;

namespace {

std::size_t indexOf(HomepageGesturePromptMode mode) {
    return static_cast<std::size_t>(mode);
}

ThemedText* sentence(const QString& text, const DynamicColor& colour) {
    return new ThemedText(text, fonts::brand(m::kPromptFontSize, QFont::Bold), colour);
}

// A centred row of the given pieces; the keycap's own margin is taken off the row spacing.
QWidget* row(std::initializer_list<QWidget*> pieces) {
    auto* content = new QWidget;
    auto* box = new QHBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addStretch(1);
    QWidget* previous = nullptr;
    for (QWidget* piece : pieces) {
        if (previous) {
            const bool touchesKeycap = qobject_cast<SpacebarKeycap*>(previous) != nullptr ||
                                       qobject_cast<SpacebarKeycap*>(piece) != nullptr;
            box->addSpacing(touchesKeycap ? m::kPromptSpacing - SpacebarKeycap::kMargin : m::kPromptSpacing);
        }
        box->addWidget(piece, 0, Qt::AlignVCenter);
        previous = piece;
    }
    box->addStretch(1);
    return content;
}

} // namespace

PrimaryGesturePrompt::PrimaryGesturePrompt(Clock& clock, InputSources::EnglishSwitch englishSwitch,
                                           QWidget* parent)
    : QWidget(parent)
    , m_englishSwitch(std::move(englishSwitch))
    , m_fade(clock, 1.0) {
    setFixedHeight(m::kPromptHeight);
    const auto primary = system_colors::kPrimaryLabel;
    m_readyKeycap = new SpacebarKeycap(true, clock);
    m_inertKeycap = new SpacebarKeycap(false, clock);
    m_contents.at(indexOf(HomepageGesturePromptMode::ready)) =
        row({sentence(QStringLiteral("写完，双击"), primary), m_readyKeycap,
             sentence(QStringLiteral("变成 English！"), primary)});
    m_contents.at(indexOf(HomepageGesturePromptMode::needsEnglishInputSource)) =
        row({sentence(input_switch_copy::dashboardPrompt(m_englishSwitch), primary), m_inertKeycap});
    m_contents.at(indexOf(HomepageGesturePromptMode::checkingInputSource)) =
        row({sentence(QStringLiteral("正在确认当前输入法…"), system_colors::kSecondaryLabel)});
    for (QWidget* content : m_contents) {
        content->setParent(this);
        content->setGraphicsEffect(new QGraphicsOpacityEffect(content));
    }
    m_fade.setOnFrame([this](double progress) { applyFade(progress); });
    applyFade(1.0);
    setAccessibleName(accessibilityLabel(m_mode, m_englishSwitch));
}

QSize PrimaryGesturePrompt::sizeHint() const {
    int width = 0;
    for (const QWidget* content : m_contents) {
        width = std::max(width, content->sizeHint().width());
    }
    return {width, m::kPromptHeight};
}

QWidget& PrimaryGesturePrompt::content(HomepageGesturePromptMode mode) const {
    return *m_contents.at(indexOf(mode));
}

QString PrimaryGesturePrompt::accessibilityLabel(HomepageGesturePromptMode mode,
                                                 const InputSources::EnglishSwitch& englishSwitch) {
    switch (mode) {
    case HomepageGesturePromptMode::ready:
        return QStringLiteral("写完，双击空格变成 English！");
    case HomepageGesturePromptMode::needsEnglishInputSource:
        return input_switch_copy::dashboardPrompt(englishSwitch) + QStringLiteral("空格");
    case HomepageGesturePromptMode::checkingInputSource:
        break;
    }
    return QStringLiteral("正在确认当前输入法");
}

QStringList PrimaryGesturePrompt::words(HomepageGesturePromptMode mode,
                                        const InputSources::EnglishSwitch& englishSwitch) {
    switch (mode) {
    case HomepageGesturePromptMode::ready:
        return {QStringLiteral("写完，双击"), QStringLiteral("变成 English！")};
    case HomepageGesturePromptMode::needsEnglishInputSource:
        return {input_switch_copy::dashboardPrompt(englishSwitch)};
    case HomepageGesturePromptMode::checkingInputSource:
        break;
    }
    return {QStringLiteral("正在确认当前输入法…")};
}

void PrimaryGesturePrompt::setMode(HomepageGesturePromptMode mode, bool animated) {
    if (mode == m_mode) {
        return;
    }
    m_previous = m_mode;
    m_mode = mode;
    setAccessibleName(accessibilityLabel(mode, m_englishSwitch));
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_fade.jumpTo(0.0);
    m_fade.animateTo(1.0, reduce || !animated ? 0.0 : motion::kStateChangeSeconds, motion::kStandardCurve);
}

void PrimaryGesturePrompt::applyFade(double progress) {
    for (std::size_t i = 0; i < m_contents.size(); ++i) {
        QWidget* content = m_contents.at(i);
        double opacity = 0.0;
        if (i == indexOf(m_mode)) {
            opacity = progress;
        } else if (i == indexOf(m_previous) && m_previous != m_mode) {
            opacity = 1.0 - progress;
        }
        static_cast<QGraphicsOpacityEffect*>(content->graphicsEffect())->setOpacity(opacity);
        content->setVisible(opacity > 0.0);
    }
    // The keycap of a faded-out sentence never stays hovered.
    if (m_mode != HomepageGesturePromptMode::ready && m_readyKeycap->isHovering()) {
        m_readyKeycap->hoverChanged(false);
    }
}

void PrimaryGesturePrompt::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QWidget* content : m_contents) {
        content->setGeometry(rect());
    }
}

} // namespace quill
