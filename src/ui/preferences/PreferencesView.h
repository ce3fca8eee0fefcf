#pragma once

#include "core/async/Clock.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Observation.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/preferences/PreferenceTab.h"
#include "ui/preferences/PreferencesPageSlots.h"
#include "ui/preferences/SettingsSectionView.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QScrollArea;

namespace quill {

class ConfigurationPage;
class HomepageScrollActivityObserverView;
class HomepageScrollHintView;
class PreferenceSelection;
class PreferencesViewModel;
class ShortcutRecordingTap;

/// The pages of the preferences window side by side in a 541 × 473 frame, the selected one in view;
/// a page change slides them. Loads the settings each time it is shown and keeps the Accessibility
/// state fresh (on selection of the configuration page, and while shown on the desktop's notice of a
/// change or, where it gives none, every 2 s).
class PreferencesView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        PreferencesViewModel& model;
        PreferenceSelection& selection;
        Clock& clock;
        ShortcutRecordingTap* recordingTap;
        SettingsSectionView::Actions actions;
        PreferencesPageSlots& slots;
        /// Reads the Accessibility permission without prompting and without blocking: the answer may come
        /// later, `unknown` when the desktop gave none in time.
        std::function<void(std::function<void(AccessibilityTrust)>)> readAccessibilityTrust;
        /// The desktop's notice of a possible trust change; where it is given, it replaces the 2-s
        /// re-read.
        std::function<std::unique_ptr<Observation>(std::function<void()>)> observeAccessibilityTrust;
        std::function<void()> openAccessibilitySettings;
        /// Moves the tab bar to a page index and refreshes the visual-work flag.
        std::function<void(int)> onTabSync;
    };

    explicit PreferencesView(Environment environment, QWidget* parent = nullptr);
    ~PreferencesView() override;

    [[nodiscard]] SettingsSectionView& settingsSection() const { return *m_settings; }
    [[nodiscard]] ConfigurationPage& configurationPage() const { return *m_configuration; }
    [[nodiscard]] QScrollArea& page(PreferenceTab tab) const;
    /// The horizontal position of the page frame, in pages (fractional while sliding).
    [[nodiscard]] double pagePosition() const { return m_position.value(); }
    [[nodiscard]] bool hasAccessibility() const { return m_hasAccessibility; }
    /// The chevron at the bottom of the home page, shown while there is more below its top.
    [[nodiscard]] HomepageScrollHintView& scrollHint() const { return *m_scrollHint; }
    [[nodiscard]] bool showsMainScrollHint() const { return m_showsMainScrollHint; }

    /// Reads the Accessibility trust again; the page shows it when the answer comes.
    void refreshAccessibility();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void selectedTabChanged(PreferenceTab tab);
    void placePages();
    void followAccessibility();
    void schedulePermissionCheck();
    void refreshScrollHint();
    void placeScrollHint();

    Environment m_env;
    ClockAnimation m_position;
    std::array<QScrollArea*, 3> m_pages{};
    SettingsSectionView* m_settings = nullptr;
    ConfigurationPage* m_configuration = nullptr;
    bool m_hasAccessibility = false;
    /// Readings asked for, and the one whose answer the page shows: an answer older than that is stale.
    quint64 m_accessibilityReadings = 0;
    quint64 m_accessibilityShown = 0;
    QWidget* m_home = nullptr;
    HomepageScrollHintView* m_scrollHint = nullptr;
    HomepageScrollActivityObserverView* m_scrollObserver = nullptr;
    bool m_showsMainScrollHint = true;
    std::unique_ptr<TimerHandle> m_permissionTimer;
    std::unique_ptr<Observation> m_trustChanges;
    std::unique_ptr<TimerHandle> m_focusReset;
};

} // namespace quill
