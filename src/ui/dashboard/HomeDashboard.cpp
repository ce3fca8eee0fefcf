/*
 * Builds the home page as one column of brand row, gesture prompt and status card, and keeps the
 * last two in step with the application's state. Construction works without a selection or model;
 * attach() supplies them later and connects their signals. From then on, signals lead to
 * updatePrompt(), which recomputes the prompt's mode, or to updateVisualWork(), which also starts
 * or stops the input-source monitor and the card's motion.
 */
#include "ui/dashboard/HomeDashboard.h"

#include "input/KeyboardInputSourceMonitor.h"
#include "settings/SettingsStore.h"
#include "ui/dashboard/BrandRow.h"
#include "ui/dashboard/DashboardMetrics.h"
#include "ui/dashboard/EarlyBirdBadge.h"
#include "ui/dashboard/PrimaryGesturePrompt.h"
#include "ui/dashboard/StatusCard.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesViewModel.h"

#include <QVBoxLayout>

namespace quill {

namespace m = dashboard_metrics;

namespace {

// The layout has no parent here; adding it to the column hands over its ownership, and the child
// widget becomes a child of the page.
QLayout* padded(QWidget* child, int top = 0) {
    auto* box = new QVBoxLayout;
    box->setContentsMargins(m::kSidePadding, top, m::kSidePadding, 0);
    box->addWidget(child);
    return box;
}

} // namespace

HomeDashboard::HomeDashboard(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(environment))
    , m_actions(m_env.presetStore, m_env.customEditor, m_env.onChange) {
    setObjectName(QStringLiteral("preferences.dashboard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_brandRow = new BrandRow(
        CompactLogo::Environment{m_env.updateManager, m_env.diagnostics, m_env.clock, m_env.logger});
    column->addLayout(padded(m_brandRow, m::kBrandTopPadding));
    column->addSpacing(m::kBrandToPromptSpacing);
    // The English switch is read once, at construction; without a monitor a default one stands in.
    m_prompt = new PrimaryGesturePrompt(m_env.clock, m_env.inputSourceMonitor
                                                         ? m_env.inputSourceMonitor->englishSwitch()
                                                         : InputSources::EnglishSwitch{});
    column->addLayout(padded(m_prompt));
    column->addSpacing(m::kPromptToCardSpacing);
    m_card = new StatusCard(m_env.presetStore, m_env.clock,
                            StatusCard::Callbacks{
                                .onSelect =
                                    [this](const QString& id) {
                                        (void)m_actions.select(id);
                                        // Copied after each selection whatever its result, so the
                                        // card shows the outcome of the latest attempt rather than
                                        // an older one.
                                        m_card->setSaveFailure(m_actions.saveFailure());
                                    },
                                .onGoToConfig = [this] { m_actions.goToConfig(); },
                                .onEditConfig = [this] { m_actions.editConfig(); },
                            });
    column->addLayout(padded(m_card));
    // The badge's note floats over the prompt below the brand row.
    m_brandRow->badge().setNoteHost(this);

    if (m_env.inputSourceMonitor) {
        connect(m_env.inputSourceMonitor, &KeyboardInputSourceMonitor::stateChanged, this,
                &HomeDashboard::updatePrompt);
    }
    m_prompt->setMode(promptMode(), false);
    // Without a selection the page counts as inactive, so the card's visual work and particle
    // motion start switched off.
    updateVisualWork();
}

HomeDashboard::~HomeDashboard() {
    if (m_env.inputSourceMonitor) {
        m_env.inputSourceMonitor->stop();
    }
}

void HomeDashboard::attach(PreferenceSelection& selection, PreferencesViewModel& model) {
    m_selection = &selection;
    m_model = &model;
    m_actions.setSelection(&selection);
    connect(&selection, &PreferenceSelection::visualWorkActiveWritten, this,
            &HomeDashboard::updateVisualWork);
    connect(&selection, &PreferenceSelection::mainScrollingChanged, this, &HomeDashboard::updateVisualWork);
    connect(&model, &PreferencesViewModel::stateChanged, this, &HomeDashboard::updatePrompt);
    updatePrompt();
    updateVisualWork();
}

// Gathers the setting both from the view model and from the store, along with whether the model
// has loaded, and leaves the choice to gesturePromptMode(). Before attach() the model's inputs are
// false, and without a monitor the input source is unknown.
HomepageGesturePromptMode HomeDashboard::promptMode() const {
    GesturePromptInputs inputs;
    inputs.settingsLoaded = m_model && m_model->settingsLoaded();
    inputs.viewAnyInputSource = m_model && m_model->state().doubleSpaceAnyInputSource;
    inputs.storedAnyInputSource = m_env.settingsStore.settings().doubleSpaceAnyInputSource;
    inputs.inputSource =
        m_env.inputSourceMonitor ? m_env.inputSourceMonitor->state() : KeyboardInputSource::State::unknown;
    return gesturePromptMode(inputs);
}

void HomeDashboard::updatePrompt() {
    m_prompt->setMode(promptMode());
}

// Safe to call repeatedly, because the monitor is started or stopped only when its state differs
// from the wanted one. While an active page scrolls, the monitor and the card's visual work carry
// on and only the particle motion pauses.
void HomeDashboard::updateVisualWork() {
    const bool active = m_selection && m_selection->visualWorkActive();
    const bool scrolling = m_selection && m_selection->isMainScrolling();
    if (m_env.inputSourceMonitor) {
        // The sentence follows input-source switches only while the page is visibly in use.
        if (active && !m_env.inputSourceMonitor->isStarted()) {
            m_env.inputSourceMonitor->start();
        } else if (!active && m_env.inputSourceMonitor->isStarted()) {
            m_env.inputSourceMonitor->stop();
        }
    }
    m_card->setVisualWorkActive(active);
    m_card->setParticleMotionActive(active && !scrolling);
    // Comes after the start or stop, so the prompt is computed from the monitor's state at that
    // point.
    updatePrompt();
}

} // namespace quill
