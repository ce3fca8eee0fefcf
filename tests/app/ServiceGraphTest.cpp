/*
 * Checks that the service graph builds services on first use, keeps each instance, pulls in what a
 * service needs, and passes network reports on to the preset store. The rigs are built but not
 * launched, so the start-up cannot create services behind the test's back. The first test takes
 * its cases from a table of getters; the other two read one getter each and look at what followed
 * from it.
 */
#include "ShellRig.h"
#include "flows/HotkeyTranslationCoordinator.h"
#include "flows/RealtimeController.h"
#include "flows/SentenceCommandCoordinator.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "input/KeystrokeBuffer.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "presets/PresetStore.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "translation/TranslationClient.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// One row of the getter table: a service's name as isBuilt() knows it, and a function that reads
// the same service. The two must belong together, or the test asks about one service and builds
// another.
struct LazyService {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    // Returns a bare address so that services of unrelated types fit one table; the test compares
    // identity only.
    std::function<const void*(ServiceGraph&)> get;
};

class ServiceGraphTest : public ::testing::TestWithParam<LazyService> {};

// Nothing lazy exists after construction; the first read builds the service, every later read gives the
// same instance.
TEST_P(ServiceGraphTest, BuildsOnFirstUseAndKeepsTheInstance) {
    ShellRig rig;
    rig.build();
    auto& graph = *rig.graph;
    const QString name = QString::fromLatin1(GetParam().name);
    // build() also constructs the shell, so this holds the shell's constructor to the rule too: it
    // must not read any getter in the table.
    EXPECT_FALSE(graph.isBuilt(name));
    const void* first = GetParam().get(graph);
    EXPECT_TRUE(graph.isBuilt(name));
    EXPECT_EQ(first, GetParam().get(graph));
}

// Every row runs as a test with a fresh rig, so a service built as another's dependency cannot
// spoil a later row. A new lazy service is covered by adding a row here.
INSTANTIATE_TEST_SUITE_P(
    Getters, ServiceGraphTest,
    ::testing::Values(
        LazyService{"presetStore", [](ServiceGraph& g) -> const void* { return &g.presetStore(); }},
        LazyService{"contextEngine", [](ServiceGraph& g) -> const void* { return &g.contextEngine(); }},
        LazyService{"clipboardContextMonitor",
                    [](ServiceGraph& g) -> const void* { return &g.clipboardContextMonitor(); }},
        LazyService{"translator", [](ServiceGraph& g) -> const void* { return &g.translator(); }},
        LazyService{"coordinator", [](ServiceGraph& g) -> const void* { return &g.coordinator(); }},
        LazyService{"eventTap", [](ServiceGraph& g) -> const void* { return &g.eventTap(); }},
        LazyService{"hotkeyService", [](ServiceGraph& g) -> const void* { return &g.hotkeyService(); }},
        LazyService{"keystrokeBuffer", [](ServiceGraph& g) -> const void* { return &g.keystrokeBuffer(); }},
        LazyService{"replaceEngine", [](ServiceGraph& g) -> const void* { return &g.replaceEngine(); }},
        LazyService{"toasts", [](ServiceGraph& g) -> const void* { return &g.toasts(); }},
        LazyService{"sentenceCommand", [](ServiceGraph& g) -> const void* { return &g.sentenceCommand(); }},
        LazyService{"realtimeController",
                    [](ServiceGraph& g) -> const void* { return &g.realtimeController(); }},
        LazyService{"firstRunRegistrationCoordinator",
                    [](ServiceGraph& g) -> const void* { return &g.firstRunRegistrationCoordinator(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A getter that needs another service builds it through that service's getter.
TEST(ServiceGraphDependencies, FirstUseBuildsWhatTheServiceNeeds) {
    ShellRig rig;
    rig.build();
    // Read only for its effect: building the controller must build the services listed below,
    // directly or through one another.
    [[maybe_unused]] auto& controller = rig.graph->realtimeController();
    for (const auto* name : {"eventTap", "keystrokeBuffer", "replaceEngine", "translator", "presetStore",
                             "toasts", "contextEngine"}) {
        EXPECT_TRUE(rig.graph->isBuilt(QString::fromLatin1(name))) << name;
    }
    // The counter-check: the read built what the controller needs, not the whole graph.
    EXPECT_FALSE(rig.graph->isBuilt(QStringLiteral("hotkeyService")));
}

// The client's network reports reach the preset store: only a return after a loss counts as a recovery.
TEST(ServiceGraphNetwork, RecoveryCountsOnlyAReturnAfterALoss) {
    // Two losses in a row count as one: false, false, true, true gives 1. Without a loss first,
    // true, true gives 0, and false, true, false, true gives 2. Every row needs at least one
    // report, because the last one is compared at the end.
    const struct {
        std::vector<bool> reports;
        qint64 recoveries;
    } cases[] = {{{false, true}, 1},
                 {{true, true}, 0},
                 {{false, false, true, true}, 1},
                 {{false, true, false, true}, 2}};
    for (const auto& example : cases) {
        ShellRig rig;
        rig.build();
        // Building the client starts its network watch, and that puts the report handler into
        // rig.network.
        [[maybe_unused]] auto& client = rig.graph->translator();
        // The first star reaches the shared slot, the test is whether it holds a handler. Calling
        // an empty std::function would throw.
        ASSERT_TRUE(*rig.network);
        for (const bool available : example.reports) {
            (*rig.network)(available);
        }
        EXPECT_EQ(rig.graph->presetStore().networkRecoveryGeneration(), example.recoveries);
        EXPECT_EQ(rig.graph->presetStore().lastNetworkAvailable(),
                  std::optional<bool>(example.reports.back()));
    }
}

} // namespace
} // namespace quill::test
