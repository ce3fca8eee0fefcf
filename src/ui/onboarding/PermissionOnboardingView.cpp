#include "ui/onboarding/PermissionOnboardingView.h"

#include "settings/AppearanceCenter.h"
#include "ui/about/AboutLinks.h"
#include "ui/dashboard/QuilloraneAssets.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/RoundedLogo.h"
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

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QString consentHtml(const QColor& colour) {
    const QString style = QStringLiteral("color:%1;text-decoration:none;").arg(colour.name(QColor::HexArgb));
    return QStringLiteral("开始使用即表示你已阅读并同意<a href=\"%1\" style=\"%3\">《用户协议》</a>和"
                          "<a href=\"%2\" style=\"%3\">《隐私政策》</a>。")
        .arg(about_links::terms().toString(), about_links::privacy().toString(), style);
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::Link, colour);
    label->setPalette(palette);
}

} // namespace

PermissionOnboardingView::PermissionOnboardingView(PermissionOnboardingModel& model, Clock& clock,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setFixedSize(m::kWindowWidth, m::kWindowHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, m::kHeaderTopPadding, 0, 0);
    column->setSpacing(0);

    m_title = makeLabel(PermissionOnboardingModel::title(model.context()),
                        fonts::system(m::kTitlePixels, QFont::Bold), this);
    m_subtitle = makeLabel(PermissionOnboardingModel::subtitle(model.context()),
                           fonts::system(m::kSubtitlePixels, QFont::Light), this);
    m_subtitle->setFixedWidth(m::kSubtitleMaxWidth);
    // Without the logo image the header has title and subtitle only.
    if (const auto& logo = QuilloraneAssets::logoImage()) {
        auto* image = new RoundedLogo(*logo, {m::kLogoSide, m::kLogoCornerRadius, m::kLogoBorder}, this);
        column->addWidget(image, 0, Qt::AlignHCenter);
        column->addSpacing(m::kHeaderSpacing);
    }
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addSpacing(m::kHeaderSpacing);
    column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addSpacing(12);

    auto* middle = new QVBoxLayout();
    middle->setContentsMargins(m::kMiddlePadding, 0, m::kMiddlePadding, 0);
    middle->setSpacing(m::kMiddleSpacing);
    m_card = new AccessibilityPermissionCard(clock, this);
    m_button = new OnboardingPrimaryButton(clock, this);
    m_status = makeLabel(QString(), fonts::system(m::kStatusPixels, QFont::Light), this);
    m_status->setWordWrap(false);
    m_status->setMinimumHeight(m::kStatusMinHeight);
    middle->addWidget(m_card);
    middle->addWidget(m_button);
    middle->addWidget(m_status);
    column->addLayout(middle);
    column->addStretch(1);
    column->addSpacing(12);

    if (model.context() == AccessibilityOnboardingContext::initialAuthorization) {
        m_consent = new QLabel(this);
        m_consent->setTextFormat(Qt::RichText);
        m_consent->setWordWrap(true);
        m_consent->setAlignment(Qt::AlignHCenter);
        m_consent->setFont(fonts::system(m::kFooterPixels, QFont::Light));
        m_consent->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        m_consent->setOpenExternalLinks(false);
        m_consent->setAccessibleName(PermissionOnboardingModel::plainLegalAgreementText());
        connect(m_consent, &QLabel::linkActivated, this,
                [this](const QString& link) { m_model.openLink(QUrl(link)); });
        auto* footer = new QHBoxLayout();
        footer->setContentsMargins(m::kFooterSidePadding, 0, m::kFooterSidePadding, m::kFooterBottomPadding);
        footer->addWidget(m_consent);
        column->addLayout(footer);
    } else {
        m_quit =
            new TextLinkButton(QStringLiteral("退出 Quillorane"),
                               fonts::system(m::kFooterPixels, QFont::Light), m::kFooterText, clock, this);
        connect(m_quit, &QAbstractButton::clicked, this, [this] { m_model.quit(); });
        column->addWidget(m_quit, 0, Qt::AlignHCenter);
        column->addSpacing(m::kFooterBottomPadding);
    }

    connect(m_button, &QAbstractButton::clicked, this, [this] { m_model.handlePrimaryAction(); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { m_model.handlePrimaryAction(); });
    }
    connect(&m_model, &PermissionOnboardingModel::changed, this, &PermissionOnboardingView::sync);
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this, [this] {
        applyColours();
        update();
    });
    applyColours();
    sync();
}

void PermissionOnboardingView::applyColours() {
    setTextColour(m_title, theme::resolve(system_colors::kPrimaryLabel));
    setTextColour(m_subtitle, theme::resolve(system_colors::kSecondaryLabel));
    if (m_consent) {
        const QColor footer = theme::resolve(m::kFooterText);
        setTextColour(m_consent, footer);
        m_consent->setText(consentHtml(footer));
    }
    sync();
}

void PermissionOnboardingView::sync() {
    const State state = m_model.state();
    m_card->setState(state);
    m_button->setState(state, m_model.isRelaunching());
    m_status->setText(PermissionOnboardingModel::statusLine(state));
    setTextColour(m_status,
                  state == State::needsRelaunch ? m::kAmber : theme::resolve(system_colors::kSecondaryLabel));
}

void PermissionOnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::resolve(m::kBackground));
}

} // namespace quill
