#include "ShellRig.h"
#include "app/AboutPresenter.h"
#include "app/PreferencesWindowPresenter.h"
#include "history/HistoryStatsModel.h"
#include "ui/preferences/ShortcutRecordingTap.h"
#include "ui/update/UpdateManager.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

class NoAbout final : public AboutPresenter {
public:
    void showAbout() override {}
};

// Coming back to the home page reloads the statistics, as opening the activity page does: figures the
// window missed (the store announces only its own writes) show up then.
TEST(PreferencesWindowPresenterTest, ChoosingTheHomePageReloadsTheStatistics) {
    ShellRig rig;
    rig.onboarded();
    rig.build();
    UpdateManager updates(rig.log.logger());
    ShortcutRecordingTap recordingTap(rig.desktop.eventTap());
    NoAbout about;
    PreferencesWindowPresenter presenter(*rig.graph, *rig.history, updates, recordingTap, about);
    presenter.showHistoryPage();
    ASSERT_NE(presenter.statistics(), nullptr);
    rig.history->drainWrites(); // what opening the page asked for has come
    rig.clock.settle();
    int reloads = 0;
    QObject::connect(presenter.statistics(), &HistoryStatsModel::recordsChanged, [&reloads] { ++reloads; });
    presenter.showMainPage();
    rig.history->drainWrites(); // the rows are read on the store's queue
    rig.clock.settle();
    EXPECT_GE(reloads, 1);
}

} // namespace
} // namespace quill::test
