/*
 * Shows the first-run tutorial and translates between its model and the screen. Input runs one
 * way: key presses, clicks and layout changes call the model. Output runs the other way: the
 * model's changed signal runs sync, which sets up the child widgets and aims the animations, and
 * each animation frame asks for a repaint. Painting works in a fixed design space that a zoom
 * factor enlarges, while the child widgets sit outside that painter and need their geometry scaled
 * by hand. The field and the space key are moved and faded separately, in step with the painted
 * practice screen.
 */
#include "ui/tutorial/FirstRunTutorialView.h"

#include "input/KeyboardInputSourceMonitor.h"
#include "settings/AppearanceCenter.h"
#include "ui/dashboard/QuilloraneAssets.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/RoundedLogo.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/kit/Theme.h"
#include "ui/toast/StatusSymbol.h"
#include "ui/tutorial/FirstRunMarks.h"
#include "ui/tutorial/FirstRunSpaceKey.h"
#include "ui/tutorial/FirstRunTutorialContent.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialTextField.h"
#include "ui/tutorial/InputSwitchCopy.h"
#include "ui/tutorial/TutorialMetrics.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace quill {

namespace m = tutorial_metrics;
using Stage = FirstRunTutorialStage;
using Screen = TutorialStageTransition::Screen;

namespace {

// Design units, not widget pixels: at a zoom of 1.25 the widget is 500 by 450, while the painting
// code still works in 400 by 360.
constexpr int kWidth = 400;
constexpr int kHeight = 360;
constexpr double kHeaderBottom = m::kHeaderPadding + m::kHeaderHeight;

// Looks the colour scheme up on each call, so a repaint is enough to follow a switch between light
// and dark.
QColor primary(double opacity) {
    // The primary label colour at the given opacity of full ink.
    QColor ink = theme::scheme() == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(static_cast<float>(opacity));
    return ink;
}

// A font at the size the view is drawn for: the painter's zoom grows it with the desktop's font.
QFont designFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font = fonts::system(pixelSize, weight);
    // Fixes the size in design pixels whatever size fonts::system chose, so that only the
    // painter's scale enlarges it.
    font.setPixelSize(pixelSize);
    return font;
}

// A design unit height as long as the font comes from designFont; a font already sized for the
// desktop would be enlarged a second time when painted.
double textHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

bool reduceMotion() {
    return MotionPreferences::shared().reduceMotion();
}

} // namespace

// The model is held by reference and is called again in the destructor, so it must outlive the
// view. The monitor may be null; the view then uses a default EnglishSwitch and gets no layout
// changes. The zoom is read once here, and the fixed size and all child positions derive from it.
FirstRunTutorialView::FirstRunTutorialView(FirstRunTutorialModel& model, KeyboardInputSourceMonitor* monitor,
                                           Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_zoom(fonts::bodyScale())
    , m_monitor(monitor)
    , m_englishSwitch(monitor ? monitor->englishSwitch() : InputSources::EnglishSwitch{})
    , m_gateReady(clock)
    , m_hint(clock)
    , m_underline(clock)
    , m_stage(clock, model.stage() == Stage::inputSource ? Screen::gate : Screen::practice) {
    // The whole view grows with the desktop's font, as one picture, so that its texts keep their room.
    setFixedSize(static_cast<int>(std::lround(kWidth * m_zoom)),
                 static_cast<int>(std::lround(kHeight * m_zoom)));
    // These three only change what is painted, so a repaint is enough. The stage transition
    // further down also has to move child widgets on each frame.
    for (ClockAnimation* animation : {&m_gateReady, &m_hint, &m_underline}) {
        animation->setOnFrame([this](double) { update(); });
    }

    m_skip = new TextLinkButton(QStringLiteral("跳过"), fonts::system(11, QFont::Light),
                                system_colors::kSecondaryLabel, clock, this);
    m_skip->setObjectName(QStringLiteral("first-run-tutorial-skip"));
    m_skip->setAccessibleName(QStringLiteral("跳过"));
    m_skip->adjustSize();
    // The button's widget is wider than its text by the ring room, so it is pushed right by that
    // amount to end the text, not the widget, at the header padding. The ring room is added after
    // scaling because it is in widget pixels.
    m_skip->move(
        static_cast<int>(std::lround((kWidth - m::kHeaderPadding) * m_zoom)) - m_skip->width() +
            TextLinkButton::kRingRoom,
        static_cast<int>((m::kHeaderPadding + m::kHeaderHeight / 2.0) * m_zoom - m_skip->height() / 2.0));
    connect(m_skip, &QAbstractButton::clicked, this, [this] { m_model.finishTutorial(); });

    m_field = new FirstRunTutorialTextField(clock, FirstRunTutorialContent::kPracticeSentence, this);
    // The same rectangle paintPractice draws, in design units. The field is inset at both sides
    // and then scaled, so it lies on the painted card at every zoom.
    const QRectF card = cardRect();
    const QRectF fieldBox(card.left() + m::kFieldSide, card.top(), card.width() - 2 * m::kFieldSide,
                          card.height());
    m_field->setGeometry(QRectF(fieldBox.topLeft() * m_zoom, fieldBox.size() * m_zoom).toRect());
    m_field->onSpacePress = [this] { m_model.spacePressed(); };
    m_field->onDoubleSpace = [this] { m_model.startTranslation(); };
    m_field->onEdited = [this](const QString& text) { m_model.fieldEdited(text); };
    m_field->onSpaceRefused = [this](FirstRunTutorialTextField::Refusal why) {
        // The field and the model each have their own enum, so neither needs to know the other. A
        // value added to Refusal would silently become sentenceChanged here.
        m_model.spaceRefused(why == FirstRunTutorialTextField::Refusal::caretNotAtEnd
                                 ? FirstRunTutorialModel::SpaceRefusal::caretNotAtEnd
                                 : FirstRunTutorialModel::SpaceRefusal::sentenceChanged);
    };

    m_spaceKey = new FirstRunSpaceKey(clock, this);
    // The keycap sits 4 below the widget's top and 16 in from its sides (room for its shadows).
    m_spaceKey->move((width() - m_spaceKey->width()) / 2,
                     static_cast<int>(std::lround((card.bottom() + m::kSpaceKeyTop - 4) * m_zoom)));
    connect(m_spaceKey, &FirstRunSpaceKey::pressedWithCount, this,
            [this](int count) { m_model.spaceKeyClicked(count); });

    // By keyboard alone: Tab goes from the field to the on-screen space key (Space or Return on it stands
    // for the double space, so a failed attempt can be retried) and on to "跳过". Only "跳过" and a
    // success leave the tutorial: no window-wide key does.
    setTabOrder(m_field, m_spaceKey);
    setTabOrder(m_spaceKey, m_skip);
    // The resting places, taken before anything shifts them. placePractice adds its shift to these
    // and not to the current positions, so repeated frames do not add up. They must be set before
    // the sync at the end of the constructor, which already calls placePractice.
    m_fieldBase = m_field->geometry();
    m_spaceKeyBase = m_spaceKey->pos();
    m_stage.setOnFrame([this] {
        placePractice();
        update();
    });

    connect(&m_model, &FirstRunTutorialModel::changed, this, &FirstRunTutorialView::sync);
    // The view starts the monitor when first shown, but the model decides when the layout no
    // longer matters.
    connect(&m_model, &FirstRunTutorialModel::monitoringEnded, this, [this] {
        if (m_monitor) {
            m_monitor->stop();
        }
    });
    if (m_monitor) {
        connect(m_monitor, &KeyboardInputSourceMonitor::isEnglishKeyboardLayoutChanged, this,
                [this](bool english) { m_model.englishLayoutChanged(english); });
        connect(m_monitor, &KeyboardInputSourceMonitor::stateChanged, this,
                [this](KeyboardInputSource::State state) { noteFromKey(state); });
        // The signal reports changes only, so the state found now is read once by hand to give the
        // left key its label before the first paint.
        noteFromKey(m_monitor->state());
    }
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this,
            [this] { update(); });
    // Comes last because it uses the widgets, the resting places and the label set up above. The
    // view is not visible yet, so the screen is set without a transition and no focus is taken.
    sync();
}

void FirstRunTutorialView::noteFromKey(KeyboardInputSource::State state) {
    // The source being left; once English is reached, the cap keeps naming where the user came from.
    if (m_monitor && state != KeyboardInputSource::State::englishKeyboard) {
        m_fromKey = input_switch_copy::sourceKeyLabel(m_monitor->currentSource());
        update();
    }
}

// Balances the first show: a view that was never shown leaves the model alone.
FirstRunTutorialView::~FirstRunTutorialView() {
    if (m_appeared) {
        m_model.disappear();
    }
}

// Only the first show starts the tutorial; a view hidden and shown again goes on from the model's
// current stage.
void FirstRunTutorialView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    if (m_monitor) {
        m_monitor->start();
        // The screen for the layout found on appearing is there at once, not moved to.
        m_appearing = true;
        // Changes the model emits during this call reach sync directly, and isVisible() is already
        // true inside showEvent. Without the flag around the call, sync would animate the first
        // screen; changes that come later do animate.
        m_model.appear(m_monitor->isEnglishKeyboardLayout());
        m_appearing = false;
    }
}

// Brings the field and the space key in line with the practice screen, on each transition frame
// and in each sync.
void FirstRunTutorialView::placePractice() {
    const bool shown = m_stage.isShowing(Screen::practice);
    const auto look = m_stage.lookOf(Screen::practice);
    // The offset is a fraction of the width: 0.1 on a 500 pixel wide view shifts the widgets by
    // 50. paintEvent shifts the painted part by the same fraction of the design width under the
    // zoom, so both travel together to within a rounded pixel.
    const int shift = static_cast<int>(std::lround(look.offset * width()));
    m_field->setGeometry(m_fieldBase.translated(shift, 0));
    m_spaceKey->move(m_spaceKeyBase + QPoint(shift, 0));
    for (QWidget* widget : {static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_spaceKey)}) {
        widget->setVisible(shown);
        // The effect draws the widget off screen: only while it is partly clear.
        if (look.opacity >= 1.0 || !shown) {
            // Passing null also deletes the installed effect, so the pointer must not be kept
            // between frames; it is fetched from the widget each time.
            widget->setGraphicsEffect(nullptr);
        } else {
            // An effect from an earlier frame is reused; setting a new one on each frame would
            // delete and rebuild it throughout the fade.
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
            if (effect == nullptr) {
                effect = new QGraphicsOpacityEffect; // owned by the widget
                widget->setGraphicsEffect(effect);
            }
            effect->setOpacity(look.opacity);
        }
    }
}

void FirstRunTutorialView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
}

// The card's place in design units, shared by the constructor and paintPractice. It hangs below
// the title, so a change to the title font moves the card, the field, the space key and the
// message together.
QRectF FirstRunTutorialView::cardRect() const {
    const double titleTop = kHeaderBottom + m::kPracticeTitleTop;
    const double top = titleTop + textHeight(designFont(m::kTitlePixels, QFont::Bold)) + m::kCardTop;
    return {double(m::kCardSide), top, double(kWidth - 2 * m::kCardSide), double(m::kCardHeight)};
}

// Applies the model's whole state and may run at any time, including halfway through an animation.
// Each part is compared with what was last applied or aimed for, so an unchanged state starts
// nothing again.
void FirstRunTutorialView::sync() {
    const Stage stage = m_model.stage();
    const bool practice = stage != Stage::inputSource;
    m_stage.show(practice ? Screen::practice : Screen::gate, isVisible() && !m_appearing && !reduceMotion());
    placePractice();
    m_field->setAllowsGesture(m_model.allowsGesture());
    // setText does not emit textEdited, so text put in here does not come back to the model as an
    // edit. After the user's own typing the text is already equal and the caret stays put.
    m_field->setDisplayedText(m_model.displayedText());
    // A new stage takes the focus to its control; within a stage "跳过" keeps it once Tab gave it.
    const bool newStage = isVisible() && m_focusedStage != stage;
    // Noted only while visible, so a stage reached while hidden still counts as new at the next
    // sync on screen and its control gets the focus.
    if (isVisible()) {
        m_focusedStage = stage;
    }
    // An error message that arrives while "跳过" or the space key has the focus leaves it there. A
    // return from translating to practice is a new stage, so the field takes the focus again.
    if (practice && stage == Stage::practice && isVisible() && !m_field->hasFocus() &&
        (newStage || (!m_skip->hasFocus() && !m_spaceKey->hasFocus()))) {
        // placePractice has already shown the field, so it can take the focus now. With this
        // reason the line edit does not select its text, and the caret stays where it was.
        m_field->setFocus(Qt::OtherFocusReason);
    } else if (!practice && newStage) {
        // At the gate there is no field: the keys go to "跳过".
        m_skip->setFocus(Qt::OtherFocusReason);
    }
    m_spaceKey->setDimmed(stage != Stage::practice);
    // The model publishes a running count, not an event. Comparing it with the last one seen gives
    // one pulse per change and none for syncs caused by something else.
    if (m_model.keyPressPulse() != m_lastPulse) {
        m_lastPulse = m_model.keyPressPulse();
        m_spaceKey->pulse();
    }
    const double gateTarget = m_model.inputSourceReady() ? 1.0 : 0.0;
    // Compares the target and not the current value: halfway through the move the value differs
    // from 1 but the target does not, so another sync lets the animation run on.
    if (m_gateReady.target() != gateTarget) {
        if (reduceMotion()) {
            m_gateReady.jumpTo(gateTarget);
        } else {
            m_gateReady.animateTo(gateTarget, 0.48, motion::kStandardCurve);
        }
    }
    // Reaching English takes the hint away even if the model still asks for it. It fades in but
    // vanishes at once, so it does not linger beside the finished arrow.
    const double hintTarget = m_model.showsInputSourceHint() && !m_model.inputSourceReady() ? 1.0 : 0.0;
    if (m_hint.target() != hintTarget) {
        if (reduceMotion() || hintTarget == 0.0) {
            m_hint.jumpTo(hintTarget);
        } else {
            m_hint.animateTo(hintTarget, 0.5, CubicBezier{0.0, 0.0, 0.58, 1.0});
        }
    }
    const double underlineTarget = stage == Stage::success ? 1.0 : 0.0;
    if (m_underline.target() != underlineTarget) {
        // Only the way to success is drawn in motion; leaving that stage clears the line at once.
        if (reduceMotion() || underlineTarget == 0.0) {
            m_underline.jumpTo(underlineTarget);
        } else {
            m_underline.animateTo(underlineTarget, 0.46, motion::kEaseInOut);
        }
    }
    update();
}

void FirstRunTutorialView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Filled before scaling because rect() is in widget pixels; everything after the scale is in
    // design units.
    painter.fillRect(rect(), theme::resolve(m::kBackground));
    painter.scale(m_zoom, m_zoom);
    paintHeader(painter);
    // Both screens may be showing during a transition, so these are two separate checks and not a
    // choice. Each one restores the painter so its opacity and movement do not leak into the
    // other.
    if (m_stage.isShowing(Screen::gate)) {
        const auto look = m_stage.lookOf(Screen::gate);
        painter.save();
        painter.setOpacity(look.opacity);
        const QPointF centre(kWidth / 2.0, (kHeaderBottom + kHeight) / 2.0);
        // Moving the centre to the origin and back makes the gate grow or shrink around the middle
        // of the area below the header, not around the top left corner.
        painter.translate(centre);
        painter.scale(look.scale, look.scale);
        painter.translate(-centre);
        paintGate(painter);
        painter.restore();
    }
    if (m_stage.isShowing(Screen::practice)) {
        const auto look = m_stage.lookOf(Screen::practice);
        painter.save();
        painter.setOpacity(look.opacity);
        painter.translate(look.offset * kWidth, 0);
        paintPractice(painter);
        painter.restore();
    }
}

// Lays the row out from both ends: logo and name from the left, the badge from the "跳过" button
// leftwards. Without a logo the name starts at the row's left edge.
void FirstRunTutorialView::paintHeader(QPainter& painter) {
    const QFont nameFont = designFont(12, QFont::Bold);
    const QRectF row(m::kHeaderPadding, m::kHeaderPadding, kWidth - 2 * m::kHeaderPadding, m::kHeaderHeight);
    QRectF nameRow = row;
    if (const auto& logo = QuilloraneAssets::logoImage()) {
        constexpr double kLogoSide = 26;
        constexpr double kLogoRadius = 7;
        const QRectF box(row.left(), row.center().y() - kLogoSide / 2, kLogoSide, kLogoSide);
        RoundedLogo::paint(painter, box, *logo, kLogoRadius,
                           theme::withOpacity(theme::resolve(system_colors::kPrimaryLabel), 0.08));
        nameRow.setLeft(box.right() + 8);
    }
    painter.setFont(nameFont);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(nameRow, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillorane"));

    // The status badge: checkmark and text in green on a green capsule.
    const QFont badgeFont = designFont(9, QFont::Bold);
    const QString badge = m_model.badgeText(input_switch_copy::latinLayoutName(m_englishSwitch));
    const double textWidth = QFontMetricsF(badgeFont).horizontalAdvance(badge);
    const double symbol = 9;
    // Side padding, symbol, gap, text and side padding: a text 60 wide gives 9 + 9 + 5 + 60 + 9 =
    // 92.
    const double badgeWidth = 9 + symbol + 5 + textWidth + 9;
    const double badgeHeight = textHeight(badgeFont) + 12;
    // The button's geometry is in widget pixels and is divided by the zoom to get back to design
    // units. Adding the ring room finds where its text begins; the badge ends 14 before that, and
    // a longer badge grows to the left.
    const double right = (m_skip->geometry().left() + TextLinkButton::kRingRoom) / m_zoom - 6 - 8;
    const QRectF capsule(right - badgeWidth, row.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(m::kGreen, 0.1));
    painter.drawRoundedRect(capsule, badgeHeight / 2, badgeHeight / 2);
    status_symbol::paint(painter,
                         QRectF(capsule.left() + 9, capsule.center().y() - symbol / 2, symbol, symbol),
                         QStringLiteral("checkmark"), m::kGreen);
    painter.setFont(badgeFont);
    painter.setPen(m::kGreen);
    painter.drawText(QRectF(capsule.left() + 9 + symbol + 5, capsule.top(), textWidth + 2, badgeHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, badge);
}

QString FirstRunTutorialView::gateTitle() const {
    return input_switch_copy::gateTitle(m_englishSwitch);
}

// Joins the hint's parts without their bold marks and breaks them at 344 units in the light font.
// The text width and font match those in paintGate, so change them in both places.
QStringList FirstRunTutorialView::gateHintLines() const {
    QString whole;
    for (const auto& part : input_switch_copy::gateHint(m_englishSwitch)) {
        whole += part.text;
    }
    return input_switch_copy::balancedLines(whole, designFont(10, QFont::Light), kWidth - 56);
}

void FirstRunTutorialView::paintGate(QPainter& painter) {
    const QFont titleFont = designFont(m::kTitlePixels, QFont::Bold);
    const QFont hintFont = designFont(10, QFont::Light);
    const double titleHeight = textHeight(titleFont);
    // Room for two hint lines is set aside even while the hint is hidden, so the title and keys do
    // not jump when it appears.
    const double hintHeight = textHeight(hintFont) * 2 + 2;
    const double block = titleHeight + m::kKeysTopPadding + m::kKeySize;
    const double available = kHeight - kHeaderBottom - m::kHintBottomPadding - hintHeight;
    const double top = kHeaderBottom + (available - block) / 2.0;

    painter.setFont(titleFont);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(QRectF(28, top, kWidth - 56, titleHeight), Qt::AlignCenter, gateTitle());

    const double ready = m_gateReady.value();
    const double keysTop = top + titleHeight + m::kKeysTopPadding;
    const double rowWidth = m::kKeySize * 2 + 12 * 2 + m::kArrowWidth;
    const double left = (kWidth - rowWidth) / 2.0;
    // Draws one keycap; activeness runs from 0 to 1 and sets the label's strength: 0 gives 0.32,
    // 0.5 gives 0.59 and 1 gives 0.86.
    const auto key = [&](const QString& label, double x, double activeness) {
        const QRectF cap(x, keysTop, m::kKeySize, m::kKeySize);
        SoftShadow{0.0, QPointF(0, 4), QColor::fromRgbF(0, 0, 0, 0.055)}.paint(painter, cap, m::kKeyRadius);
        SoftShadow{12.0, QPointF(0, 8), QColor::fromRgbF(0, 0, 0, 0.12)}.paint(painter, cap, m::kKeyRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::resolve(m::kKeyFace));
        painter.drawRoundedRect(cap, m::kKeyRadius, m::kKeyRadius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(primary(0.09), 1));
        // A one unit line is centred on its path, so moving the path in by half a unit keeps the
        // whole line inside the cap. The radius shrinks by the same amount to stay parallel to the
        // edge.
        painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), m::kKeyRadius - 0.5, m::kKeyRadius - 0.5);
        // A layout's name ("English (US)") shrinks, and may take two lines, to stay on its cap.
        const QRectF face = cap.adjusted(6, 6, -6, -6);
        QFont font = designFont(m::kKeyPixels, QFont::Bold);
        // Measures with the same flags as the drawing below. Wrapping limits the width only where
        // a break is possible, so one long word can still be too wide, which is why both sides are
        // checked.
        const auto needed = [&] {
            return QFontMetricsF(font).boundingRect(face, Qt::AlignCenter | Qt::TextWordWrap, label);
        };
        // Goes down one pixel at a time and stops at 9 even if the label still does not fit, so
        // the loop ends for any label.
        while (font.pixelSize() > 9 &&
               (needed().width() > face.width() || needed().height() > face.height())) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        painter.setFont(font);
        painter.setPen(primary(0.32 + (0.86 - 0.32) * activeness));
        painter.drawText(face, Qt::AlignCenter | Qt::TextWordWrap, label);
    };
    // The two caps trade emphasis: at a ready value of 0.25 the left label has opacity 0.725 and
    // the right one 0.455.
    key(m_fromKey, left, 1.0 - ready);
    key(input_switch_copy::latinLayoutName(m_englishSwitch),
        left + m::kKeySize * 2 + 12 * 2 + m::kArrowWidth - m::kKeySize, ready);
    const QRectF arrowBox(left + m::kKeySize + 12, keysTop + (m::kKeySize - m::kArrowHeight) / 2.0,
                          m::kArrowWidth, m::kArrowHeight);
    const QPainterPath arrow = first_run_marks::arrow(arrowBox);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(primary(0.2), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arrow);
    // The dark arrow is laid over the faint one and uncovered from the left. The clip starts 1
    // before the box and is 1 wider, so its right edge is exactly at the ready share of the
    // arrow's width.
    if (ready > 0.0) {
        painter.save();
        painter.setClipRect(QRectF(arrowBox.left() - 1, arrowBox.top() - 2, m::kArrowWidth * ready + 1,
                                   arrowBox.height() + 4));
        painter.setPen(QPen(primary(0.72), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);
        painter.restore();
    }

    if (m_hint.value() > 0.0) {
        painter.save();
        painter.setOpacity(m_hint.value());
        QFont bold = hintFont;
        bold.setWeight(QFont::Bold);
        QString whole;
        QList<QTextLayout::FormatRange> formats;
        for (const auto& part : input_switch_copy::gateHint(m_englishSwitch)) {
            if (part.bold) {
                QTextCharFormat format;
                format.setFontWeight(QFont::Bold);
                // The range starts at the length gathered so far, so it must be recorded before
                // the part is appended: after 4 plain characters, a bold part of 3 gives start 4,
                // length 3.
                formats.append({static_cast<int>(whole.size()), static_cast<int>(part.text.size()), format});
            }
            whole += part.text;
        }
        QTextLayout layout(whole, hintFont);
        layout.setFormats(formats);
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        // No closing bracket left alone on the last line.
        const double lineWidth = input_switch_copy::balancedWidth(whole, hintFont, kWidth - 56);
        // createLine returns an invalid line once the text is used up. The width must be set
        // before the height is read, because setting it lays the line out. After the loop y holds
        // the height of the whole hint.
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
        // Anchored at the bottom, so additional lines grow upwards. The narrowed block is centred
        // within the margins: a line width of 300 starts at 28 + 22 = 50 and ends at 350.
        layout.draw(&painter,
                    QPointF(28 + (kWidth - 56 - lineWidth) / 2.0, kHeight - m::kHintBottomPadding - y));
        painter.restore();
    }
}

// Paints only what surrounds the sentence. The text itself belongs to the field, a child widget
// with a transparent base that Qt draws on top of this.
void FirstRunTutorialView::paintPractice(QPainter& painter) {
    const bool success = m_model.stage() == Stage::success;
    const QFont titleFont = designFont(m::kTitlePixels, QFont::Bold);
    painter.setFont(titleFont);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(QRectF(0, kHeaderBottom + m::kPracticeTitleTop, kWidth, textHeight(titleFont)),
                     Qt::AlignCenter, m_model.practiceTitle());

    const QRectF card = cardRect();
    const SoftShadow shadow = success ? SoftShadow{14, QPointF(0, 7), theme::withOpacity(m::kGreen, 0.12)}
                                      : SoftShadow{9, QPointF(0, 7), QColor::fromRgbF(0, 0, 0, 0.04)};
    shadow.paint(painter, card, 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(m::kKeyFace));
    painter.drawRoundedRect(card, 17, 17);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(success ? theme::withOpacity(m::kGreen, 0.24) : primary(0.12), 1));
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16.5, 16.5);

    if (m_underline.value() > 0.0) {
        const QRectF box(card.center().x() - m::kUnderlineWidth / 2.0,
                         card.center().y() + m::kUnderlineOffset - m::kUnderlineHeight / 2.0,
                         m::kUnderlineWidth, m::kUnderlineHeight);
        // Built at the origin and moved into place by the painter, so the path depends only on the
        // box's size.
        const QPainterPath stitch = first_run_marks::successStitch(QRectF(QPointF(0, 0), box.size()));
        QPainterPath drawn;
        const int steps = 40;
        drawn.moveTo(stitch.pointAtPercent(0));
        for (int i = 1; i <= steps; ++i) {
            // The 40 segments are spread over the part shown so far: at half progress, step 20
            // lies at 0.25 of the stitch and step 40 at 0.5. The underline value must stay within
            // 0 to 1, the range pointAtPercent accepts.
            drawn.lineTo(stitch.pointAtPercent(m_underline.value() * i / steps));
        }
        painter.save();
        painter.translate(box.topLeft());
        painter.setPen(QPen(m::kGreen, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(drawn);
        painter.restore();
    }

    const QFont messageFont = designFont(10, QFont::Light);
    // Follows the space key using the same top distance as the constructor, so a change to that
    // metric moves the key and the message together.
    const double messageTop = card.bottom() + m::kSpaceKeyTop + m::kSpaceKeyHeight + m::kMessageTop;
    painter.setFont(messageFont);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    // The box is at least as tall as the font's line, so a font taller than the planned height is
    // not cut off.
    painter.drawText(
        QRectF(20, messageTop, kWidth - 40, std::max<double>(m::kMessageHeight, textHeight(messageFont))),
        Qt::AlignCenter, m_model.errorMessage());
}

} // namespace quill
