/*
 * Lays out the permission content as one column of header, middle block and footer, and keeps it
 * in step with the model. Clicks and shortcuts go to the model; its changed() signal comes back to
 * sync(), which reads the state again and sets the card, the button and the status line. sync()
 * and paintEvent() share a record of the last look and whether it was painted, which decides if a
 * change cross-fades. applyColours() resolves the text colours for the current appearance and ends
 * in sync(), because the status colour depends on the state too.
 */
#include "ui/onboarding/PermissionOnboardingView.h"

#include "settings/AppearanceCenter.h"
#include "ui/about/AboutLinks.h"
#include "ui/dashboard/QuilloraneAssets.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/RoundedLogo.h"
#include "ui/kit/SnapshotFade.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/kit/Theme.h"
#include "ui/onboarding/AccessibilityPermissionCard.h"
#include "ui/onboarding/OnboardingMetrics.h"
#include "ui/onboarding/OnboardingPrimaryButton.h"
#include "ui/onboarding/PermissionOnboardingModel.h"

#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace quill {

namespace m = onboarding_metrics;
using State = AccessibilityOnboardingState;

namespace {

// Plain text keeps Qt from reading markup into the words, and word wrap lets a long text break
// within the fixed width. The parent owns the label.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// Works on a copy of the label's palette and sets it back. The colour is stored as a fixed value,
// so a change of appearance needs another call.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Link, colour);
    label->setPalette(palette);
}

/// The status line, which rings itself while the keyboard is on it (when it offers text to copy).
class StatusLine final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The text is painted first, so that the ring lies over it. Whether a ring is due is left to
    // focus_ring::paint, which gets the widget for that.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter ring(this);
        ring.setRenderHint(QPainter::Antialiasing);
        focus_ring::paint(ring, *this, focus_ring::roundedRect(QRectF(rect()), 6));
    }
};

} // namespace

PermissionOnboardingView::PermissionOnboardingView(PermissionOnboardingModel& model, Clock& clock,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_stateFade(new SnapshotFade(*this, clock, m::kStateSeconds, m::kStateCurve)) {
    // The same scaled size as the window, so that the view covers it completely.
    setFixedSize(fonts::scaled(m::kWindowWidth), fonts::scaled(m::kWindowHeight));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, m::kHeaderTopPadding, 0, 0);
    column->setSpacing(0);

    m_title = makeLabel(PermissionOnboardingModel::title(model.context()),
                        fonts::system(m::kTitlePixels, QFont::Bold), this);
    m_subtitle = makeLabel(PermissionOnboardingModel::subtitle(model.context()),
                           fonts::system(m::kSubtitlePixels, QFont::Light), this);
    m_subtitle->setFixedWidth(fonts::scaled(m::kSubtitleMaxWidth));
    // Without the logo image the header has title and subtitle only.
    if (const auto& logo = QuilloraneAssets::logoImage()) {
        auto* image = new RoundedLogo(*logo, {m::kLogoSide, m::kLogoCornerRadius, m::kLogoBorder}, this);
        column->addWidget(image, 0, Qt::AlignHCenter);
        column->addSpacing(m::kHeaderSpacing);
    }
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(m::kHeaderSpacing);
    column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    // This stretch and the one after the middle block have equal weight, so they share the spare
    // height evenly. The fixed 12 beside each keeps a gap when there is no height to spare.
    column->addStretch(1);
    column->addSpacing(12);

    auto* middle = new QVBoxLayout();
    middle->setContentsMargins(m::kMiddlePadding, 0, m::kMiddlePadding, 0);
    middle->setSpacing(m::kMiddleSpacing);
    m_card = new AccessibilityPermissionCard(clock, this);
    m_button = new OnboardingPrimaryButton(clock, this);
    m_status = new StatusLine(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(fonts::system(m::kStatusPixels, QFont::Light));
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setWordWrap(false);
    // The text is empty in some states; the minimum height keeps the line's room in the layout
    // even then.
    m_status->setMinimumHeight(m::kStatusMinHeight);
    middle->addWidget(m_card);
    middle->addWidget(m_button);
    middle->addWidget(m_status);
    column->addLayout(middle);
    column->addStretch(1);
    column->addSpacing(12);

    if (model.context() == AccessibilityOnboardingContext::initialAuthorization) {
        column->addWidget(makeConsentLine(clock), 0, Qt::AlignHCenter);
        column->addSpacing(m::kFooterBottomPadding - TextLinkButton::kRingRoom);
    } else {
        m_quit =
            new TextLinkButton(QStringLiteral("退出 Quillorane"),
                               fonts::system(m::kFooterPixels, QFont::Light), m::kFooterText, clock, this);
        connect(m_quit, &QAbstractButton::clicked, this, [this] { m_model.quit(); });
        column->addWidget(m_quit, 0, Qt::AlignHCenter);
        column->addSpacing(m::kFooterBottomPadding - TextLinkButton::kRingRoom);
    }

    connect(m_button, &QAbstractButton::clicked, this, [this] { m_model.handlePrimaryAction(); });
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut. The
    // window context makes them work wherever in the window the focus is, and the model ignores
    // repeats during a relaunch.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_model.handlePrimaryAction(); });
    }
    // This fires for each accepted poll answer as well, about once a second, so sync() has to be
    // cheap and must not animate when nothing has changed.
    connect(&m_model, &PermissionOnboardingModel::changed, this, &PermissionOnboardingView::sync);
    // With this view as the context object, the connection ends when the view is destroyed,
    // although the shared centre lives on.
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this, [this] {
        applyColours();
        update();
    });
    // Comes after all widgets are built: applyColours() walks m_consentText, which
    // makeConsentLine() fills, and its call of sync() uses the card, the button and the status
    // line.
    applyColours();
    sync();
}

// The consent line: its two links are buttons of their own, so that Tab reaches each and the focus ring
// runs around the link and not over the words. One line where it fits, else the links go to a second.
QWidget* PermissionOnboardingView::makeConsentLine(Clock& clock) {
    const QFont font = fonts::system(m::kFooterPixels, QFont::Light);
    // The labels and links start without a parent. They become children of the line when their row
    // is added to its layout, so a piece left out of the rows would have no owner. The labels are
    // also collected in m_consentText for applyColours().
    const auto text = [&](const QString& words) {
        auto* label = new QLabel(words);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        m_consentText.append(label);
        return label;
    };
    const auto link = [&](const QString& title, const QUrl& url) {
        auto* button = new TextLinkButton(title, font, m::kFooterText, clock);
        // The url is captured by value, because the click comes long after the reference passed in
        // here has ended.
        connect(button, &QAbstractButton::clicked, this, [this, url] { m_model.openLink(url); });
        m_consentLinks.append(button);
        return button;
    };
    auto* line = new QWidget(this);
    auto* rows = new QVBoxLayout(line);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* first = new QHBoxLayout();
    first->setSpacing(0);
    first->addWidget(text(QStringLiteral("开始使用即表示你已阅读并同意")));
    auto* second = new QHBoxLayout();
    second->setSpacing(0);
    second->addWidget(link(QStringLiteral("《用户协议》"), about_links::terms()));
    second->addWidget(text(QStringLiteral("和")));
    second->addWidget(link(QStringLiteral("《隐私政策》"), about_links::privacy()));
    second->addWidget(text(QStringLiteral("。")));
    const int room = fonts::scaled(m::kWindowWidth) - 2 * m::kFooterSidePadding;
    if (first->sizeHint().width() + second->sizeHint().width() <= room) {
        first->addLayout(second);
        rows->addLayout(first);
    } else {
        rows->addLayout(first);
        rows->addLayout(second);
        rows->setAlignment(first, Qt::AlignHCenter);
        rows->setAlignment(second, Qt::AlignHCenter);
    }
    // The sentence is split over five widgets; this name gives it to assistive technology as a
    // whole.
    line->setAccessibleName(PermissionOnboardingModel::plainLegalAgreementText());
    return line;
}

void PermissionOnboardingView::applyColours() {
    setTextColour(m_title, theme::resolve(system_colors::kPrimaryLabel));
    setTextColour(m_subtitle, theme::resolve(system_colors::kSecondaryLabel));
    for (QLabel* words : std::as_const(m_consentText)) {
        setTextColour(words, theme::resolve(m::kFooterText));
    }
    sync();
}

void PermissionOnboardingView::sync() {
    const State state = m_model.state();
    // A new state cross-fades the middle block from its old look (not the polls that change nothing).
    const QString look = QStringLiteral("%1/%2/%3")
                             .arg(static_cast<int>(state))
                             .arg(m_model.isRelaunching())
                             .arg(m_model.settingsHint());
    // The look joins what can change the block: for a state numbered 2, "2/0/" becomes "2/1/" when
    // a relaunch starts. A poll that finds nothing new builds the same string and skips the fade.
    if (look != m_shownLook) {
        // Only a look that reached the screen fades out: not the one before the first probe.
        if (m_lookPainted) {
            // Must come before the setters below, while the widgets still have their old look. The
            // united rectangle takes in the gaps between the three as well.
            m_stateFade->fadeFrom(
                m_card->geometry().united(m_button->geometry()).united(m_status->geometry()));
        }
        m_shownLook = look;
        // Cleared last, since a snapshot that renders this view would run paintEvent() and set the
        // flag. If a second change comes before the next paint, it replaces the look without
        // starting another fade.
        m_lookPainted = false;
    }
    m_card->setState(state);
    m_button->setState(state, m_model.isRelaunching());
    // Without a settings program to open, the line says what to switch on by hand; it can be copied,
    // with the keyboard too.
    const bool manual = state == State::awaitingAuthorization && !m_model.settingsHint().isEmpty();
    // The model keeps its hint after the permission is granted, so the state is part of the test;
    // otherwise the hint would hide the later status lines. Only the hint is long enough to need
    // wrapping.
    m_status->setWordWrap(manual);
    m_status->setTextInteractionFlags(manual ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                             : Qt::NoTextInteraction);
    // Has to follow setTextInteractionFlags(), which chooses a focus policy of its own.
    // StrongFocus lets Tab reach the text as well as a click.
    m_status->setFocusPolicy(manual ? Qt::StrongFocus : Qt::NoFocus);
    m_status->setText(manual ? m_model.settingsHint() : PermissionOnboardingModel::statusLine(state));
    // Set on every sync because it follows the state. The amber is used as it stands, while the
    // other colour is resolved for the current appearance.
    setTextColour(m_status,
                  state == State::needsRelaunch ? m::kAmber : theme::resolve(system_colors::kSecondaryLabel));
}

void PermissionOnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::resolve(m::kBackground));
    // From here on the current look counts as seen, so the next change in sync() may fade out from
    // it.
    m_lookPainted = true;
}

} // namespace quill
