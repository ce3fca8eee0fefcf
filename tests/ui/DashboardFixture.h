#pragma once

#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/CustomAPIEditor.h"
#include "presets/PresetStore.h"
#include "support/CapturingLogger.h"

#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace quill::test {

inline const QString kOfficialCheckPath = QStringLiteral("/v1/chat/completions");

/// Answers the editor's questions as told and records when it was asked.
class ScriptedLeavePrompts final : public CustomAPIEditorPrompts {
public:
    LeaveChoice choice = LeaveChoice::discard;
    int asked = 0;
    std::function<void()> onAsk;

    LeaveChoice askToSaveChanges(const QString&, const QString&) override {
        ++asked;
        if (onAsk) {
            onAsk();
        }
        return choice;
    }
    bool confirmRemoval(const QString&, const QString&) override { return true; }
    std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
};

/// A preset store on a virtual clock with a scripted official service, and the custom-API editor.
struct DashboardStores {
    VirtualClock clock;
    CapturingLogger log{clock};
    QTemporaryDir folder;
    /// While true the settings file takes no write, as a read-only folder would.
    bool refuseWrites = false;
    DefaultsStore defaults{folder.path() + QStringLiteral("/defaults.json"),
                           {},
                           AtomicFileWriter([this](int fd, const void* data, size_t size) {
                               if (refuseWrites) {
                                   errno = EACCES;
                                   return ssize_t{-1};
                               }
                               return ::write(fd, data, size);
                           })};
    FakeKeychain keychain;
    FakeOfficialSession session{clock};
    PresetStore store{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    ScriptedLeavePrompts prompts;
    CustomAPIEditor editor{store,
                           [](LLMConnectionSnapshot, std::stop_token) -> QCoro::Task<TranslationResult> {
                               co_return TranslationOutcome::unchanged();
                           },
                           prompts, clock};

    /// Saves a custom preset (optionally making it active) and returns it.
    APIPreset addCustom(const QString& id, const QString& model, bool activate, const QString& name = {}) {
        APIPreset preset;
        preset.id = id;
        preset.baseURL = QStringLiteral("https://") + id + QStringLiteral(".example.com/v1");
        preset.modelName = model;
        preset.name = name;
        preset.customName = !name.isEmpty();
        auto saved = store.saveConfiguration(preset, QStringLiteral("sk-test-key-0123456789"), activate);
        return saved.ok() ? saved.value() : preset;
    }

    /// Official checks sent so far.
    [[nodiscard]] int officialChecks() const { return session.requestPaths().count(kOfficialCheckPath); }

    /// The next `count` official checks fail.
    void failNextChecks(int count) {
        for (int i = 0; i < count; ++i) {
            session.script(kOfficialCheckPath, FakeOfficialSession::reply(500));
        }
    }
};

} // namespace quill::test
