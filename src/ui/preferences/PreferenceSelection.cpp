/*
 * Holds the window's shared selection and announces it by signal. Each setter stores its value
 * before emitting, so a slot that reads it back sees the new one.
 */
#include "ui/preferences/PreferenceSelection.h"

namespace quill {

PreferenceSelection::PreferenceSelection(QObject* parent)
    : QObject(parent) {}

void PreferenceSelection::setSelectedTab(PreferenceTab tab) {
    if (tab == m_selectedTab) {
        return;
    }
    m_selectedTab = tab;
    if (tab != PreferenceTab::main) {
        // Comes before `selectedTabChanged`, so listeners to the page change already find
        // scrolling off.
        setMainScrolling(false);
    }
    Q_EMIT selectedTabChanged(tab);
}

void PreferenceSelection::setStatsTab(int tab) {
    if (tab == m_statsTab) {
        return;
    }
    m_statsTab = tab;
    Q_EMIT statsTabChanged(tab);
}

void PreferenceSelection::setVisualWorkActive(bool active) {
    m_visualWorkActive = active;
    Q_EMIT visualWorkActiveWritten(active);
}

void PreferenceSelection::setMainScrolling(bool scrolling) {
    if (scrolling == m_isMainScrolling) {
        return;
    }
    m_isMainScrolling = scrolling;
    Q_EMIT mainScrollingChanged(scrolling);
}

} // namespace quill
