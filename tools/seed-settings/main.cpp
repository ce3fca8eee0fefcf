// quill-seed-settings: writes a custom OpenAI-compatible endpoint into this user's Quillorane settings
// and keyring, and marks consent and the first-run tutorial as done, so the application starts its
// services at once. For private desktop sessions (tests, the demo); the API key is read from stdin.
//   quill-seed-settings --base-url URL --model NAME [--words] [--xiaohe] < key
// --words: a double space converts the last word, a triple space the sentence.
// --xiaohe: typed text may be Xiaohe shuangpin.
#include "app/DesktopBackends.h"
#include "app/ServiceGraph.h"
#include "app/ShellDefaultsKeys.h"
#include "app/UnavailableDesktop.h"
#include "core/async/RealClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/secret/SecretServiceStore.h"
#include "presets/PresetStore.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>

// Checks its whole input first, then builds enough of the application to use its own settings and
// preset stores, and writes through them. Arguments are parsed before the key is read, and nothing
// is stored until both are accepted. The writes then go in order: the two shell flags, the typing
// settings, the preset with its key, and last a look at the write error of the defaults. Exit code
// 2 means unusable input, 1 a failed write and 0 success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString baseURL;
    QString model;
    bool words = false;
    bool xiaohe = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--base-url") == 0 && hasValue) {
            baseURL = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--model") == 0 && hasValue) {
            model = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--words") == 0) {
            words = true;
        } else if (std::strcmp(argv[i], "--xiaohe") == 0) {
            xiaohe = true;
        } else {
            // An unknown argument and an option without its value both end here: with --model as
            // the last argument, hasValue is false and no branch matches. Clearing baseURL makes
            // the check below print the usage, and the break keeps a later --base-url from filling
            // it again.
            baseURL.clear();
            break;
        }
    }
    if (baseURL.isEmpty() || model.isEmpty()) {
        std::fprintf(stderr, "usage: %s --base-url URL --model NAME [--words] [--xiaohe] < key\n", argv[0]);
        return 2;
    }
    // Only the first line counts, and trimming removes blanks or a carriage return around the key.
    const QString key = QTextStream(stdin).readLine().trimmed();
    if (key.isEmpty()) {
        std::fputs("no API key on stdin\n", stderr);
        return 2;
    }

    // One object fills every desktop role this tool has no use for, while the keyring, the system
    // information and the clock are real. These locals are declared before the graph, so they are
    // destroyed after it.
    quill::UnavailableDesktop none;
    quill::secret::SecretServiceStore secrets;
    quill::linux_platform::LinuxSystemInfo systemInfo;
    quill::DesktopBackends desktop{
        .eventTap = &none,
        .keyPoster = &none,
        .hotKeys = &none,
        .workspace = &none,
        .inputSources = &none,
        .secureInput = &none,
        .accessibility = &none,
        .pasteboard = &none,
        .secrets = &secrets,
        .permissionProbes = &none,
        .systemInfo = &systemInfo,
        .opener = &none,
        .relauncher = &none,
        .clock = &quill::RealClock::shared(),
    };
    auto& defaults = quill::DefaultsStore::standard();
    quill::HistoryStore history;
    quill::DesktopTypingActivity typingActivity;
    quill::ServiceGraph graph({
        .desktop = desktop,
        .logger = quill::Logger::shared(),
        .defaults = defaults,
        .trace = quill::DesktopDiagnosticTrace::shared(),
        .history = history,
        .typingActivity = typingActivity,
        .makeToastSurface = {},
        .officialBaseURL = quill::service::officialBaseURL(),
        .makePathMonitor = {},
        .detector = {},
        .decoder = {},
        .ownProcessID = QCoreApplication::applicationPid(),
        .appVersion = {},
        .diagnosticsExportDirectory = {},
    });

    // A failure further down returns without undoing these flags; a later run sets them again.
    defaults.setBool(quill::shell_keys::kLegalAgreementAccepted, true);
    defaults.setBool(quill::shell_keys::kFirstRunTutorialCompleted, true);
    const auto stored = graph.settingsStore().update([words, xiaohe](quill::AppSettings& settings) {
        // Both fields are assigned on every run, so leaving out --words or --xiaohe the next time
        // turns that choice off again.
        settings.spaceGestureMode = words ? quill::SpaceGestureMode::wordOnDoubleSentenceOnTriple
                                          : quill::SpaceGestureMode::sentenceOnDouble;
        settings.shuangpin = xiaohe;
    });
    if (!stored.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(stored.error()));
        return 1;
    }

    quill::APIPreset preset;
    // The id is fixed, so repeated runs hand the store the same preset identity.
    preset.id = QStringLiteral("seeded");
    preset.name = QStringLiteral("Seeded endpoint");
    preset.provider = quill::LLMProvider::openai;
    preset.baseURL = baseURL;
    preset.modelName = model;
    const auto saved = graph.presetStore().saveConfiguration(preset, key, true);
    if (!saved.ok()) {
        std::fputs("the preset could not be saved (is the keyring unlocked?)\n", stderr);
        return 1;
    }
    // The setBool calls above are not checked one by one; a write error the defaults recorded
    // becomes a failing exit here.
    if (!defaults.lastWriteError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(defaults.lastWriteError()));
        return 1;
    }
    std::printf("seeded %s\n", qPrintable(defaults.path()));
    return 0;
}
