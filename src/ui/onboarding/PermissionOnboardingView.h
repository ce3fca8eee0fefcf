#pragma once

#include "core/async/Clock.h"

#include <QList>
#include <QWidget>

class QLabel;

namespace quill {

class AccessibilityPermissionCard;
class OnboardingPrimaryButton;
class PermissionOnboardingModel;
class SnapshotFade;
class TextLinkButton;

/// The permission content of the onboarding window: header, the Accessibility card, the primary button
/// with its status line, and the footer (the consent line on the first run, the quit button otherwise).
/// Paints what the model publishes; the model must outlive the view.
class PermissionOnboardingView final : public QWidget {
    Q_OBJECT
public:
    PermissionOnboardingView(PermissionOnboardingModel& model, Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] OnboardingPrimaryButton* primaryButton() const { return m_button; }
    [[nodiscard]] AccessibilityPermissionCard* card() const { return m_card; }
    [[nodiscard]] QLabel* statusLabel() const { return m_status; }
    /// The consent line's links, terms then privacy; empty where the footer is the quit button.
    [[nodiscard]] const QList<TextLinkButton*>& consentLinks() const { return m_consentLinks; }
    [[nodiscard]] TextLinkButton* quitButton() const { return m_quit; }
    /// The cross-fade of the card, the button and the status line when the state changes.
    [[nodiscard]] const SnapshotFade& stateFade() const { return *m_stateFade; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void applyColours();
    [[nodiscard]] QWidget* makeConsentLine(Clock& clock);

    PermissionOnboardingModel& m_model;
    QLabel* m_title;
    QLabel* m_subtitle;
    AccessibilityPermissionCard* m_card;
    OnboardingPrimaryButton* m_button;
    QLabel* m_status;
    QList<QLabel*> m_consentText;
    QList<TextLinkButton*> m_consentLinks;
    TextLinkButton* m_quit = nullptr;
    SnapshotFade* m_stateFade;
    QString m_shownLook;        // what the card, button and status line show
    bool m_lookPainted = false; // and whether that reached the screen
};

} // namespace quill
