#include "ui/dashboard/HomepageScrollHintView.h"

#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace {

const DynamicColor kChevron{QColor::fromRgbF(0, 0, 0, 0.16F), QColor::fromRgbF(1, 1, 1, 0.2F)};

} // namespace

HomepageScrollHintView::HomepageScrollHintView(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_drift(clock)
    , m_presence(clock, 1.0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    m_drift.setOnFrame([this](double) { update(); });
    // A 2-pt bob over 1.9 s moves at most ~0.15 pt and its opacity ~0.03 in a fifteenth of a second:
    // every other frame of the particle band, on the same beat so that the window paints once for both.
    m_drift.setFramePeriod(kDriftFramePeriod);
    m_presence.setOnFrame([this](double) { update(); });
    connect(&MotionPreferences::shared(), &MotionPreferences::reduceMotionChanged, this,
            [this] { restartBob(); });
}

bool HomepageScrollHintView::moves() const {
    return m_motionActive && !MotionPreferences::shared().reduceMotion();
}

void HomepageScrollHintView::setMotionActive(bool active) {
    const bool before = moves();
    m_motionActive = active;
    if (moves() != before) {
        restartBob();
    }
}

void HomepageScrollHintView::restartBob() {
    // A change of whether it moves starts afresh from rest.
    m_drift.jumpTo(0.0);
    m_bobbing = moves() && m_presented;
    if (m_bobbing) {
        bobTowards(1.0);
    }
}

void HomepageScrollHintView::bobTowards(double target) {
    m_drift.animateTo(target, kDriftSeconds, motion::kEaseInOut, [this, target] {
        if (m_bobbing) {
            bobTowards(1.0 - target);
        }
    });
}

void HomepageScrollHintView::setPresented(bool presented) {
    if (presented == m_presented) {
        return;
    }
    m_presented = presented;
    const double seconds = MotionPreferences::shared().reduceMotion() ? 0.0 : motion::kHoverSeconds;
    if (presented) {
        show();
        restartBob();
        m_presence.animateTo(1.0, seconds, motion::kStandardCurve);
    } else {
        m_presence.animateTo(0.0, seconds, motion::kStandardCurve, [this] {
            if (!m_presented) {
                hide();
            }
        });
        if (seconds == 0.0) {
            hide();
        }
        m_bobbing = false;
        m_drift.stop();
    }
}

void HomepageScrollHintView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    restartBob();
}

void HomepageScrollHintView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double drift = m_drift.value();
    painter.setOpacity(m_presence.value() * (1.0 + (kDriftOpacity - 1.0) * drift));
    // A bold 11 pt chevron, standing on the bottom padding.
    const double glyphWidth = 10.0;
    const double glyphHeight = 5.5;
    const double centreX = width() / 2.0;
    const double bottom = height() - kBottomPadding + kDriftOffset * drift - 1.0;
    QPainterPath chevron;
    chevron.moveTo(centreX - glyphWidth / 2, bottom - glyphHeight);
    chevron.lineTo(centreX, bottom);
    chevron.lineTo(centreX + glyphWidth / 2, bottom - glyphHeight);
    painter.setPen(QPen(theme::resolve(kChevron), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
}

} // namespace quill
