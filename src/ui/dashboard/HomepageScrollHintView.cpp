#include "ui/dashboard/HomepageScrollHintView.h"

#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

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

namespace {

constexpr int kSteps = 4; // rows of the sheet per device pixel of drop

QSize deviceSize(QSize size, double ratio) {
    return {static_cast<int>(std::ceil(size.width() * ratio)),
            static_cast<int>(std::ceil(size.height() * ratio))};
}

} // namespace

const QImage& HomepageScrollHintView::sheet(const QColor& colour, double ratio) {
    const QSize cell = deviceSize(size(), ratio);
    if (!m_sheet.isNull() && m_sheetColour == colour.rgba() && m_sheetRatio == ratio &&
        m_sheet.size() == QSize(cell.width(), cell.height() * kSteps)) {
        return m_sheet;
    }
    m_sheet = QImage(cell.width(), cell.height() * kSteps, QImage::Format_ARGB32_Premultiplied);
    m_sheet.fill(Qt::transparent);
    m_sheetColour = colour.rgba();
    m_sheetRatio = ratio;
    QPainter painter(&m_sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A bold 11 pt chevron, standing on the bottom padding.
    const double glyphWidth = 10.0;
    const double glyphHeight = 5.5;
    const double centreX = width() / 2.0;
    for (int step = 0; step < kSteps; ++step) {
        painter.resetTransform();
        painter.translate(0, step * cell.height());
        painter.scale(ratio, ratio);
        const double bottom = height() - kBottomPadding - 1.0 + step / (kSteps * ratio);
        QPainterPath chevron;
        chevron.moveTo(centreX - glyphWidth / 2, bottom - glyphHeight);
        chevron.lineTo(centreX, bottom);
        chevron.lineTo(centreX + glyphWidth / 2, bottom - glyphHeight);
        painter.drawPath(chevron);
    }
    return m_sheet;
}

void HomepageScrollHintView::paintEvent(QPaintEvent*) {
    const double drift = std::clamp(m_drift.value(), 0.0, 1.0);
    const double opacity = m_presence.value() * (1.0 + (kDriftOpacity - 1.0) * drift);
    if (!(opacity > 0.0)) {
        return;
    }
    // Drawn 15 times a second while it bobs: a copy of the pre-drawn chevron nearest to the drop,
    // within an eighth of a pixel, instead of stroking it anew.
    const double ratio = devicePixelRatioF();
    const QImage& chevrons = sheet(theme::resolve(kChevron), ratio);
    const long quarters = std::lround(kDriftOffset * drift * ratio * kSteps);
    const long whole = quarters / kSteps;
    const int step = static_cast<int>(quarters % kSteps);
    const int cellHeight = chevrons.height() / kSteps;
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.drawImage(
        QRectF(0.0, static_cast<double>(whole) / ratio, chevrons.width() / ratio, cellHeight / ratio),
        chevrons, QRectF(0, step * cellHeight, chevrons.width(), cellHeight));
}

} // namespace quill
