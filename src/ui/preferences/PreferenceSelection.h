#pragma once

#include "ui/preferences/PreferenceTab.h"

#include <QObject>

namespace quill {

/// The page shown by the preferences window, the activity page's sub-page, and whether the home page
/// is really on screen. Shared by the window controller, the tab bar and the pages. Main thread only.
class PreferenceSelection final : public QObject {
    Q_OBJECT
public:
    explicit PreferenceSelection(QObject* parent = nullptr);

    [[nodiscard]] PreferenceTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(PreferenceTab tab);
    /// 0 history, 1 vocabulary.
    [[nodiscard]] int statsTab() const { return m_statsTab; }
    void setStatsTab(int tab);
    [[nodiscard]] bool visualWorkActive() const { return m_visualWorkActive; }
    /// Every write is announced, also one that keeps the value.
    void setVisualWorkActive(bool active);
    /// True while the home page is being scrolled; forced false when another page is selected.
    [[nodiscard]] bool isMainScrolling() const { return m_isMainScrolling; }
    void setMainScrolling(bool scrolling);

Q_SIGNALS:
    void selectedTabChanged(quill::PreferenceTab tab);
    void statsTabChanged(int tab);
    void visualWorkActiveWritten(bool active);
    void mainScrollingChanged(bool scrolling);

private:
    PreferenceTab m_selectedTab = PreferenceTab::main;
    int m_statsTab = 0;
    bool m_visualWorkActive = false;
    bool m_isMainScrolling = false;
};

} // namespace quill
