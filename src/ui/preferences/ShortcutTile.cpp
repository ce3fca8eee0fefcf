/*
 * Paints the tile and feeds its ShortcutRecorder from two sources, the shared event tap and Qt's
 * own events. A click calls the recorder's activate(); the recorder answers through callbacks that
 * set or clear the tap listener and the keyboard grab, run the bracket animation and repaint. The
 * recorder holds the recording state, and the tile keeps only what it needs to reconcile the two
 * sources. One key press can arrive from both, so two fields pair the copies up. The
 * application-wide event filter outlives the recording until the mouse release that follows has
 * been handled.
 */
#include "ui/preferences/ShortcutTile.h"

#include "platform/OwnEventTag.h"
#include "platform/TapEvent.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/ShapeGeometry.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/ShortcutRecordingTap.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace quill {

namespace m = preferences_metrics;

namespace {

double reduced(double seconds) {
    return MotionPreferences::shared().reduceMotion() ? 0.0 : seconds;
}

// Room above and below the chip for the focus ring.
constexpr int kRingRoom = focus_ring::kMargin + 1;

// `font` shrunk so that `text` fits `width`, down to the chip's minimum scale.
QFont fitted(const QString& text, QFont font, double width) {
    // The font must be sized in pixels, because pixelSize() is -1 for one sized in points and
    // would end here as 1. A text 120 wide in a width of 90 gives a scale of 0.75, unless the
    // minimum scale is higher, and turns 16 pixels into 12.
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance > width && advance > 0) {
        const double scale = std::max(m::kChipMinimumScale, width / advance);
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
    }
    return font;
}

// Draws `text` centred in `box`, shrunk to fit its width down to the chip's minimum scale.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, const QFont& font) {
    painter.setFont(fitted(text, font, box.width()));
    // At the minimum scale the text can still be wider than the box; it then runs over both sides
    // instead of being cut.
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// Draws `text` centred across `box` with its ink starting at `inkTop`; returns where its ink ends.
double drawInkAt(QPainter& painter, const QRectF& box, double inkTop, const QString& text,
                 const QFont& font) {
    const QFont shrunk = fitted(text, font, box.width());
    const QFontMetricsF metrics(shrunk);
    const QRectF ink = metrics.tightBoundingRect(text);
    painter.setFont(shrunk);
    // The ink's top is measured from the baseline and is negative above it: with inkTop 10 and an
    // ink top of -12 the baseline lands at 22.
    painter.drawText(QPointF(box.center().x() - metrics.horizontalAdvance(text) / 2.0, inkTop - ink.top()),
                     text);
    return inkTop + ink.height();
}

} // namespace

// The callbacks dereference m_recorder, which is still null while the recorder is being
// constructed, so the recorder must not call them from its constructor.
ShortcutTile::ShortcutTile(HotKeyConfig hotkey, ShortcutRecordingTap* tap, Clock& clock, Callbacks callbacks,
                           QWidget* parent)
    : QAbstractButton(parent)
    , m_tap(tap)
    , m_callbacks(std::move(callbacks))
    , m_feedback(new PressFeedback(*this, PressStyle::shortcut, clock))
    , m_hover(clock, 0.0)
    , m_breath(clock, 0.0)
    , m_pointerOverOwnWindow([] { return QApplication::topLevelAt(QCursor::pos()) != nullptr; }) {
    // Qt reports milliseconds, the recorder gets seconds: 400 becomes 0.4.
    const double interval = tap ? tap->doubleClickInterval() : QApplication::doubleClickInterval() / 1000.0;
    ShortcutRecorder::Callbacks recorderCallbacks;
    recorderCallbacks.onStartRecording = [this] { recordingStarted(); };
    recorderCallbacks.onStopRecording = [this] { recordingStopped(); };
    // The callback carries no value; the trigger is read back from the recorder, which has to
    // store it before calling.
    recorderCallbacks.onCommit = [this] {
        if (m_callbacks.onCommit) {
            m_callbacks.onCommit(m_recorder->hotkey());
        }
    };
    recorderCallbacks.showToast = [this](const QString& title, const QString& subtitle, double seconds) {
        if (m_callbacks.showToast) {
            m_callbacks.showToast(title, subtitle, seconds);
        }
    };
    recorderCallbacks.onStateChanged = [this] {
        // The name says what the chip shows.
        const auto& candidate = m_recorder->candidate();
        // These are the three cases paintChip draws, so a change to one belongs in the other.
        if (!m_recorder->isRecording()) {
            setAccessibleName(m_recorder->hotkey().displayName());
            setAccessibleDescription({});
        } else if (candidate) {
            setAccessibleName(candidate->displayName());
            setAccessibleDescription(QStringLiteral("回车确认"));
        } else {
            setAccessibleName(QStringLiteral("请按下"));
            setAccessibleDescription({});
        }
        update();
    };
    m_recorder =
        std::make_unique<ShortcutRecorder>(std::move(hotkey), interval, std::move(recorderCallbacks));
    setAccessibleName(m_recorder->hotkey().displayName());
    setFocusPolicy(Qt::StrongFocus);
    // Return confirms a recording, read by the tile itself.
    m_feedback->setClicksOnReturn(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hover.setOnFrame([this](double) { update(); });
    m_breath.setOnFrame([this](double) { update(); });
    // Space on the focused tile also ends in clicked, so mouse and keyboard reach the recorder by
    // the same path.
    connect(this, &QAbstractButton::clicked, this, [this] { m_recorder->activate(); });
    connect(m_feedback, &PressFeedback::hoveringChanged, this, [this](bool hovering) {
        m_hover.animateTo(hovering ? 1.0 : 0.0, reduced(motion::kHoverSeconds), motion::kStandardCurve);
    });
}

// disappear() has to run in the body, while m_breath is still alive: m_breath is destroyed before
// m_recorder, and recordingStopped() uses it. The tap must outlive a recording tile, since
// stopping calls it through a raw pointer.
ShortcutTile::~ShortcutTile() {
    // Leaving without committing: every monitor goes, the owner hears that recording stopped.
    m_recorder->disappear();
    if (m_watchingMouseUp) {
        qApp->removeEventFilter(this);
    }
}

QSize ShortcutTile::sizeHint() const {
    return {m::kBracketWidth + m::kTileSpacing + m::kChipWidth + m::kTileSpacing + m::kBracketWidth,
            m::kChipHeight + 2 * kRingRoom};
}

// A linear mix of the resting and the peak opacity: with 0.4 and 1.0, a breath of 0.5 would give
// 0.7.
double ShortcutTile::bracketOpacity() const {
    return m::kBracketOpacity + (m::kBracketBreathOpacity - m::kBracketOpacity) * m_breath.value();
}

// Return and keypad Enter share one value, and keyPressEvent folds Key_Enter the same way, so the
// two sources compare equal. 0 also means "nothing pending" in the two key fields.
int ShortcutTile::qtKeyOf(keys::KeyCode keyCode) {
    switch (keyCode) {
    case keys::kReturn:
    case keys::kKeypadEnter:
        return Qt::Key_Return;
    case keys::kEscape:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

void ShortcutTile::recordingStarted() {
    // A key left over from an earlier recording would otherwise be paired with a press of this
    // one.
    m_keyHeardByQt = 0;
    m_keyStillComing = 0;
    if (m_tap) {
        QPointer<ShortcutTile> self(this);
        // The listener is stored in the tap, hence the guarded pointer: once the tile is gone,
        // events pass. A refused tap leaves m_listening false, and keyPressEvent then takes over
        // confirming and cancelling.
        m_listening = m_tap->listen([self](const TapEvent& event) {
            return self ? self->handleTapEvent(event) : EventTap::Disposition::pass;
        });
    }
    // The filter may still be installed from the last recording; Qt then moves it to the front
    // instead of adding it twice, so one removal is enough.
    qApp->installEventFilter(this);
    m_watchingMouseUp = true;
    // Qt lets only visible widgets grab the keyboard.
    if (isVisible()) {
        grabKeyboard();
    }
    if (!MotionPreferences::shared().reduceMotion()) {
        QPointer<ShortcutTile> self(this);
        // The recording may end before the event loop gets here, and the brackets must then stay
        // at rest.
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_recorder->isRecording()) {
                self->m_breathing = true;
                self->breathe(1.0);
            }
        });
    }
    if (m_callbacks.onStartRecording) {
        m_callbacks.onStartRecording();
    }
}

// Leaves the event filter installed, because the mouse release after the recording may still have
// to clear the recorder's activation suppression; eventFilter removes it later.
void ShortcutTile::recordingStopped() {
    // Cleared before the jump, so that a completion callback finds it false and starts no further
    // half-breath.
    m_breathing = false;
    m_breath.jumpTo(0.0);
    // The tap is shared, so the listener is cleared only if this tile set it.
    if (m_listening && m_tap) {
        m_tap->stopListening();
    }
    m_listening = false;
    releaseKeyboard();
    if (m_callbacks.onStopRecording) {
        m_callbacks.onStopRecording();
    }
}

void ShortcutTile::breathe(double target) {
    if (!m_breathing) {
        return;
    }
    // Ease in and out between the two opacities, back and forth, while recording.
    m_breath.animateTo(target, m::kBreathSeconds, motion::kEaseInOut,
                       [this, target] { breathe(1.0 - target); });
}

EventTap::Disposition ShortcutTile::handleTapEvent(const TapEvent& event) {
    // Events tagged with kOwnEventTag pass by without reaching the recorder, even during a
    // recording.
    if (!m_recorder->isRecording() || event.userData == kOwnEventTag) {
        return EventTap::Disposition::pass;
    }
    switch (event.type) {
    case TapEvent::Type::keyDown: {
        m_recorder->keyDown(event.keyCode, ShortcutRecorder::modifiers(event.flags),
                            event.sourceState == TapEvent::SourceState::combinedSession);
        // A desktop that cannot swallow the key still hands it to this window: the key that ended the
        // recording must end there, not close the window as well.
        const int key = qtKeyOf(event.keyCode);
        // If Qt delivered the key first, keyPressEvent has already noted it and the pair is
        // complete. If the tap came first, the key is noted here and keyPressEvent drops Qt's
        // copy.
        if (!m_recorder->isRecording() && key != 0) {
            if (m_keyHeardByQt == key) {
                m_keyHeardByQt = 0;
            } else {
                m_keyStillComing = key;
            }
        }
        // Also reached by the key that has just ended the recording: the answer rests on the state
        // at the top of the method, not on the state now.
        return EventTap::Disposition::swallow;
    }
    case TapEvent::Type::flagsChanged:
        m_recorder->modifierChanged(event.keyCode, event.timestampSeconds(), event.flags);
        return EventTap::Disposition::pass;
    case TapEvent::Type::leftMouseDown:
    case TapEvent::Type::rightMouseDown:
    case TapEvent::Type::otherMouseDown:
        // A click over one of this application's windows is left to eventFilter, otherwise it
        // would be reported twice. With no check set, each click counts as outside.
        if (!m_pointerOverOwnWindow || !m_pointerOverOwnWindow()) {
            QPointer<ShortcutTile> self(this);
            // Runs after this handler has answered the tap; by then the recording may be over, and
            // the recorder is told all the same.
            QTimer::singleShot(0, this, [self] {
                if (self) {
                    self->m_recorder->globalMouseDown();
                }
            });
        }
        return EventTap::Disposition::pass;
    default:
        return EventTap::Disposition::pass;
    }
}

bool ShortcutTile::eventFilter(QObject* watched, QEvent* event) {
    // An accepted override makes Qt send the key on as an ordinary press, which the keyboard grab
    // brings to keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && m_recorder->isRecording()) {
        // The recorder takes every key before the menu's shortcuts (Ctrl+Q, Ctrl+M…) can run.
        event->accept();
        return true;
    }
    // A filter on the application sees the same press at the QWindow before it sees it at the
    // widget; the widget test skips the window's copy.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && m_recorder->isRecording()) {
        m_recorder->localMouseDown();
    } else if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType() &&
               m_recorder->suppressesNextActivation()) {
        QPointer<ShortcutTile> self(this);
        // The filter runs before the button handles this release and emits clicked. Clearing the
        // suppression at once would let that same click through to activate() unsuppressed.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_recorder->clearActivationSuppression();
                // A new recording may have begun in the meantime, and it needs the filter.
                if (!self->m_recorder->isRecording() && self->m_watchingMouseUp) {
                    qApp->removeEventFilter(self);
                    self->m_watchingMouseUp = false;
                }
            }
        });
    } else if (!m_recorder->isRecording() && !m_recorder->suppressesNextActivation() && m_watchingMouseUp) {
        qApp->removeEventFilter(this);
        m_watchingMouseUp = false;
    }
    return QAbstractButton::eventFilter(watched, event);
}

void ShortcutTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key() == Qt::Key_Enter ? Qt::Key_Return : event->key();
    if (!m_recorder->isRecording()) {
        // The first press after the recording takes the noted key out, whether it matches or not,
        // so at most one press is dropped.
        const int stillComing = std::exchange(m_keyStillComing, 0);
        if (stillComing != 0 && stillComing == key && !event->isAutoRepeat()) {
            event->accept(); // the desktop tap already acted on this press
            return;
        }
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // The desktop tap reports the keys; without it only confirming and cancelling are heard.
    if (!m_listening) {
        if (key == Qt::Key_Return) {
            m_recorder->keyDown(keys::kReturn, {}, false);
        } else if (key == Qt::Key_Escape) {
            m_recorder->keyDown(keys::kEscape, {}, false);
        }
    } else if (key == Qt::Key_Return || key == Qt::Key_Escape) {
        // Here before the tap's report of it.
        m_keyHeardByQt = key;
    }
    // Keys the recorder has no use for are accepted too; an ignored key press would travel on to
    // the parent widgets.
    event->accept();
}

// QAbstractButton clicks when Space is released, so releases are kept from it during a recording.
void ShortcutTile::keyReleaseEvent(QKeyEvent* event) {
    if (m_recorder->isRecording()) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

// A hidden tile must not go on holding the keyboard and the tap.
void ShortcutTile::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    m_recorder->disappear();
}

void ShortcutTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Comes before the first stroke, so that what it sets on the painter covers brackets, chip and
    // ring alike.
    m_feedback->applyTo(painter);

    const double top = (height() - m::kBracketHeight) / 2.0;
    QPen bracketPen(theme::withOpacity(theme::resolve(m::kBracketColour), bracketOpacity()),
                    m::kBracketLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(bracketPen);
    painter.setBrush(Qt::NoBrush);
    const QSizeF bracketSize(m::kBracketWidth, m::kBracketHeight);
    painter.drawPath(shapes::bracket(bracketSize, false).translated(0, top));
    painter.drawPath(shapes::bracket(bracketSize, true)
                         .translated(m::kBracketWidth + 2 * m::kTileSpacing + m::kChipWidth, top));

    const QRectF chip(m::kBracketWidth + m::kTileSpacing, (height() - m::kChipHeight) / 2.0, m::kChipWidth,
                      m::kChipHeight);
    paintChip(painter, chip);
    // Round the chip, clear of its edge.
    const QRectF ring =
        chip.adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom).intersected(QRectF(rect()));
    focus_ring::paint(painter, *this, focus_ring::roundedRect(ring, m::kChipCornerRadius + 2));
}

void ShortcutTile::paintChip(QPainter& painter, const QRectF& chip) {
    const bool recording = m_recorder->isRecording();
    // Hover fades the fill in only at rest; a recording shows it in full wherever the pointer is.
    const double fill = recording ? 1.0 : m_hover.value();
    if (fill > 0.0) {
        QPainterPath background;
        background.addRoundedRect(chip, m::kChipCornerRadius, m::kChipCornerRadius);
        painter.fillPath(background, theme::withOpacity(theme::resolve(m::kChipFill), fill));
    }
    const QColor primary = theme::resolve(system_colors::kPrimaryLabel);
    painter.setPen(primary);
    if (!recording) {
        drawFitted(painter, chip, m_recorder->hotkey().displayName(),
                   fonts::brand(m::kTriggerSize, QFont::Bold));
        return;
    }
    const auto& candidate = m_recorder->candidate();
    if (!candidate) {
        drawFitted(painter, chip, QStringLiteral("请按下"), fonts::system(m::kPromptSize, QFont::Light));
        return;
    }
    // The two lines are stacked by their ink, not by their fonts' line boxes: a CJK fallback font's
    // tall line box would push "回车确认" out of the chip.
    const QFont nameFont = fonts::brand(m::kCandidateSize, QFont::Bold);
    const QFont hintFont = fonts::system(m::kConfirmHintSize, QFont::Light);
    const QString name = candidate->displayName();
    const QString hint = QStringLiteral("回车确认");
    constexpr double kLineGap = 3.0;
    // Measured with the same fitted fonts that drawInkAt uses, so the sum matches what is drawn.
    // Inks of 12 and 9 with the gap of 3 make 24: the name runs from 12 above the centre to the
    // centre, the hint from 3 to 12 below it.
    const double inkHeight =
        QFontMetricsF(fitted(name, nameFont, chip.width())).tightBoundingRect(name).height() + kLineGap +
        QFontMetricsF(fitted(hint, hintFont, chip.width())).tightBoundingRect(hint).height();
    const double nameEnd = drawInkAt(painter, chip, chip.center().y() - inkHeight / 2.0, name, nameFont);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    (void)drawInkAt(painter, chip, nameEnd + kLineGap, hint, hintFont);
}

} // namespace quill
