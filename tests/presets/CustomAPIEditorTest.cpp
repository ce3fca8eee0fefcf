/*
 * Drives a real CustomAPIEditor and PresetStore through creating, editing, saving, testing,
 * switching and deleting presets, with the keyring, official session, clock and user's answers
 * replaced by fakes. An edit goes into the editor's draft, save passes it to the store, and the
 * store writes presets to a DefaultsStore and keys to the keyring; the tests read all of these
 * back. The fixture's launch() rebuilds store and editor over the same defaults and keyring, which
 * stands for an application restart. Connection tests run as coroutines on a virtual clock, so
 * time passes only through advance(). Failure cases take a snapshot first and compare it
 * afterwards, so a half-made change shows up.
 */
#include "presets/CustomAPIEditor.h"

#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/PresetStore.h"
#include "support/CapturingLogger.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace quill {

namespace {

using namespace std::chrono_literals;
using Choice = CustomAPIEditorPrompts::LeaveChoice;
using Status = PresetConnectionStatus;

// One keyring item holds the keys of the presets, with their ids in its text. A fault set on this
// single name therefore affects the key of whichever preset a test works on.
const QString kCanonical = QStringLiteral("quillorane.apiKey");
const QString kPresetsKey = QStringLiteral("quillorane.presets");
const QString kBase = QStringLiteral("https://api.example.com/v1");
// Long and distinctive, so that searching the log for it cannot match by chance.
const QString kSecret = QStringLiteral("sk-editor-secret-0123456789");

/// Answers the editor's questions from a script and records what was asked.
class ScriptedPrompts final : public CustomAPIEditorPrompts {
public:
    // Used up from the front, one per question. With none left the answer is stay, so a question a
    // test did not expect blocks the move instead of losing the draft.
    std::deque<Choice> leaveAnswers;
    bool removeAnswer = true;
    std::optional<QString> nameAnswer;
    QStringList asked;

    LeaveChoice askToSaveChanges(const QString& message, const QString&) override {
        asked.append(message);
        if (leaveAnswers.empty()) {
            return Choice::stay;
        }
        const Choice answer = leaveAnswers.front();
        leaveAnswers.pop_front();
        return answer;
    }
    // Joins both texts with a bar so that one comparison covers them. askToSaveChanges records its
    // message only.
    bool confirmRemoval(const QString& message, const QString& informative) override {
        asked.append(message + QLatin1Char('|') + informative);
        return removeAnswer;
    }
    // The second part of the record is the name offered for editing, not the answer. An empty
    // optional as the answer leaves the preset's name as it was.
    std::optional<QString> askForName(const QString& message, const QString& current) override {
        asked.append(message + QLatin1Char('|') + current);
        return nameAnswer;
    }
};

TranslationResult translated(const QString& text) {
    TranslationOutput output;
    output.text = text;
    return TranslationOutcome::ok(output);
}

class CustomAPIEditorTest : public ::testing::Test {
protected:
    // Declaration order matters: the log and session are built from the clock, and the editor
    // comes last because members are destroyed in reverse. It thus goes before the store, prompts
    // and clock it was given, also when a connection test is still running.
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    std::unique_ptr<DefaultsStore> fileDefaults; ///< used instead of `defaults` when set
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    std::unique_ptr<PresetStore> store;
    ScriptedPrompts prompts;
    /// What the next connection test answers, after `testDelay` on the clock.
    TranslationResult nextResult = translated(QStringLiteral("I am learning English."));
    // Read together with nextResult at the moment a test starts; changing either later does not
    // affect a test already running.
    Nanoseconds testDelay = 2s;
    // Gains one entry each time the editor calls the translate function, so an empty list shows
    // that no request was started.
    QList<LLMConnectionSnapshot> tested;
    std::unique_ptr<CustomAPIEditor> editor;

    void SetUp() override { launch(); }

    // The editor goes first because it refers to the store, which the assignment below replaces.
    // Defaults and keyring survive, so the new store finds what the previous one left there. To
    // use a file, set fileDefaults before calling this.
    void launch() {
        editor.reset();
        store = std::make_unique<PresetStore>(PresetStore::Dependencies{
            fileDefaults ? *fileDefaults : defaults, keychain, log.logger(), session, clock, {}});
        editor = std::make_unique<CustomAPIEditor>(
            *store,
            [this](LLMConnectionSnapshot snapshot, std::stop_token stop) {
                tested.append(snapshot);
                // The result is passed by value, so each running test owns its copy and the next
                // table row can replace nextResult.
                return answerLater(clock, testDelay, nextResult, std::move(stop));
            },
            prompts, clock);
    }

    // Static, with the result and stop token taken by value, because a coroutine outlives the call
    // that started it and keeps its parameters in its frame. Only the clock is a reference and
    // must live longer than the task.
    static QCoro::Task<TranslationResult> answerLater(Clock& clock, Nanoseconds delay,
                                                      TranslationResult result, std::stop_token stop) {
        co_await sleepFor(clock, delay, stop);
        // The stop token is not looked at after the sleep, so keeping a cancelled test's answer
        // out of the report is the editor's part.
        co_return result;
    }

    // Several rounds, because handling one event can queue another, as when a finished coroutine
    // resumes its caller. It does not wait for events that have yet to be posted.
    static void pump() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // The first pump lets queued work reach its sleep at the old time; otherwise that sleep would
    // be counted from the new time and end too late. The second delivers what the step made due.
    void advance(Nanoseconds delta) {
        pump();
        clock.advance(delta);
        pump();
    }

    /// A new draft filled in and saved as the active preset.
    APIPreset savedPreset(const QString& model = QStringLiteral("gpt-4o")) {
        editor->create();
        editor->update([&](APIPreset& p) {
            p.baseURL = kBase;
            p.modelName = model;
        });
        editor->updateKey(kSecret);
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one. The argument true also activates the preset, so the preset
        // saved last is the active one.
        EXPECT_TRUE(editor->save(true));
        // Read after the save, when the draft equals the stored preset, so callers get the final
        // name and revision. It is a copy and goes stale once the store changes that preset.
        return *editor->draft();
    }
};

TEST_F(CustomAPIEditorTest, ValidationMessagesAndPreviewFollowTheUrlRules) {
    // In each row exactly one of message and preview is set: a draft that fails validation has no
    // request address to show.
    struct Case {
        QString base;
        QString model;
        LLMProvider provider;
        std::optional<QString> message;
        std::optional<QString> preview;
    };
    const std::vector<Case> cases{
        {kBase, QStringLiteral("gpt-4o"), LLMProvider::openai, std::nullopt,
         QStringLiteral("https://api.example.com/v1/chat/completions")},
        {kBase, QStringLiteral("claude"), LLMProvider::anthropic, std::nullopt,
         QStringLiteral("https://api.example.com/v1/messages")},
        {QStringLiteral("https://g.example.com/v1beta"), QStringLiteral("gemini-2.0"), LLMProvider::gemini,
         std::nullopt, QStringLiteral("https://g.example.com/v1beta/models/gemini-2.0:generateContent")},
        {QStringLiteral("http://localhost:11434/v1"), QStringLiteral("qwen"), LLMProvider::openai,
         std::nullopt, QStringLiteral("http://localhost:11434/v1/chat/completions")},
        {QString(), QStringLiteral("m"), LLMProvider::openai,
         QStringLiteral("请填写有效的 Base URL，不含查询参数或账号密码"), std::nullopt},
        {QStringLiteral("https://api.example.com/v1?"), QStringLiteral("m"), LLMProvider::openai,
         QStringLiteral("请填写有效的 Base URL，不含查询参数或账号密码"), std::nullopt},
        {QStringLiteral("http://192.168.1.4/v1"), QStringLiteral("m"), LLMProvider::openai,
         QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP"), std::nullopt},
        {QStringLiteral("https://api.example.com/v1/chat/completions"), QStringLiteral("m"),
         LLMProvider::openai, QStringLiteral("请填写 Base URL，去掉末尾的具体接口路径"), std::nullopt},
        {kBase, QStringLiteral("  "), LLMProvider::openai, QStringLiteral("请填写模型 ID"), std::nullopt},
        {QStringLiteral("https://g.example.com/v1beta"), QStringLiteral("models/gemini"), LLMProvider::gemini,
         QStringLiteral("Gemini 模型 ID 不应包含路径前缀"), std::nullopt},
    };
    editor->create();
    for (const auto& c : cases) {
        // All three fields are set in each round, so the one draft shared by the rows carries
        // nothing over from the row before.
        editor->update([&](APIPreset& p) {
            p.baseURL = c.base;
            p.modelName = c.model;
            p.provider = c.provider;
        });
        EXPECT_EQ(editor->validationMessage(), c.message)
            << c.base.toStdString() << ' ' << c.model.toStdString();
        EXPECT_EQ(editor->requestPreview(), c.preview) << c.base.toStdString();
    }
}

TEST_F(CustomAPIEditorTest, NewDraftIsDirtyAndSavingReachesTheStoreAndKeyring) {
    editor->create();
    ASSERT_TRUE(editor->draft());
    EXPECT_EQ(editor->draft()->name, QStringLiteral("新配置"));
    EXPECT_EQ(editor->draft()->id.size(), 36);
    // Comparing the id with its own upper-case form shows that it has no lower-case letters
    // without fixing its value.
    EXPECT_EQ(editor->draft()->id, editor->draft()->id.toUpper());
    EXPECT_TRUE(editor->isDirty());
    EXPECT_TRUE(editor->isNew());
    EXPECT_TRUE(editor->editing());

    // Imitates pasted text with a line break at the end. The break is gone from the draft right
    // after the update, before any save, and the same holds for the key.
    editor->update([](APIPreset& p) {
        p.baseURL = QStringLiteral("https://api.example.com/v1\n");
        p.modelName = QStringLiteral(" gpt-4o ");
    });
    editor->updateKey(kSecret + QStringLiteral("\r\n"));
    EXPECT_EQ(editor->draft()->baseURL, kBase);
    EXPECT_EQ(editor->apiKey(), kSecret);
    ASSERT_TRUE(editor->save(true));

    ASSERT_EQ(store->presets().size(), 1);
    const APIPreset& stored = store->presets().front();
    EXPECT_EQ(stored.name, QStringLiteral("gpt-4o")); // not a custom name: the trimmed model
    EXPECT_EQ(stored.revision, 1);
    EXPECT_EQ(store->activeId(), stored.id);
    EXPECT_EQ(store->apiKey(stored.id), kSecret);
    EXPECT_TRUE(keychain.items.at(kCanonical).contains(kSecret));
    // Saving replaces the draft with the stored version, including the name and revision given to
    // it. Without that the editor would still count as dirty here.
    EXPECT_EQ(editor->draft(), stored);
    EXPECT_FALSE(editor->isDirty());
    EXPECT_FALSE(editor->editing());
    EXPECT_TRUE(log.linesContaining(kSecret).isEmpty());
}

TEST_F(CustomAPIEditorTest, KeyringWriteFailureLeavesPresetsAndKeyringUnchangedAndSaysSo) {
    const APIPreset first = savedPreset();
    const auto presetsBefore = store->presets();
    // The raw bytes are kept besides the parsed presets, so a rewrite that reads back as the same
    // list would be noticed too.
    const auto storedBefore = defaults.data(kPresetsKey);
    const auto keysBefore = keychain.items;
    const QString activeBefore = store->activeId();

    struct Case {
        bool newDraft;
    };
    // The two rounds cover adding a preset and changing an existing one; in the second, the old
    // key must also survive the refused new one.
    for (const Case c : {Case{true}, Case{false}}) {
        if (c.newDraft) {
            editor->create();
            editor->update([](APIPreset& p) {
                p.baseURL = kBase;
                p.modelName = QStringLiteral("other");
            });
        } else {
            editor->select(first);
            editor->beginEditing();
            editor->update([](APIPreset& p) { p.modelName = QStringLiteral("gpt-4.1"); });
        }
        editor->updateKey(QStringLiteral("sk-new-key"));
        // Set just before the save and cleared right after it, so the fault hits only this write
        // and not the preset saved at the start.
        keychain.saveFaults[kCanonical] = secret_status::kInteractionNotAllowed;
        EXPECT_FALSE(editor->save(false));
        keychain.saveFaults.clear();

        EXPECT_EQ(editor->saveError(), QStringLiteral("密钥保存失败，原配置未更改，请重试"));
        EXPECT_EQ(store->presets(), presetsBefore);
        EXPECT_EQ(defaults.data(kPresetsKey), storedBefore);
        EXPECT_EQ(keychain.items, keysBefore);
        EXPECT_EQ(store->activeId(), activeBefore);
        EXPECT_EQ(store->apiKey(first.id), kSecret);
        EXPECT_TRUE(editor->isDirty()); // the draft and key stay for another try
        EXPECT_TRUE(editor->editing());
        // Makes the editor clean again. Otherwise the next round's select would raise the leave
        // question, get the default answer stay and never show the other preset.
        editor->discard();
    }
}

// A config folder that takes no write: the editor stays open with the draft and says so, and nothing of
// the save is kept, in the store, on disk or in the keyring, also after a restart.
TEST_F(CustomAPIEditorTest, ASaveTheDiskDidNotTakeKeepsTheEditorOpenAndChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    bool readOnly = false;
    fileDefaults =
        std::make_unique<DefaultsStore>(path, DefaultsStore::WarningSink(),
                                        AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                                            // Behaves like write() on a read-only file system: -1
                                            // with the cause in errno. The flag is captured by
                                            // reference, so the test can switch the disk between
                                            // the two states at will.
                                            if (readOnly) {
                                                errno = EROFS;
                                                return ssize_t{-1};
                                            }
                                            return ::write(fd, data, size);
                                        }));
    // SetUp already launched over the in-memory defaults; only a second launch makes the store use
    // the file.
    launch();
    const APIPreset first = savedPreset();
    const auto presetsBefore = store->presets();
    const auto keysBefore = keychain.items;

    readOnly = true;
    for (const bool newDraft : {true, false}) {
        if (newDraft) {
            editor->create();
            editor->update([](APIPreset& p) {
                p.baseURL = kBase;
                p.modelName = QStringLiteral("other");
            });
        } else {
            editor->select(first);
            editor->beginEditing();
            editor->update([](APIPreset& p) { p.modelName = QStringLiteral("gpt-4.1"); });
        }
        editor->updateKey(QStringLiteral("sk-new-key"));
        // Asks for activation as well, so the active id below shows that neither half of the save
        // went through.
        EXPECT_FALSE(editor->save(true));
        EXPECT_EQ(editor->saveError(), CustomAPIEditor::kSaveFailed);
        EXPECT_TRUE(editor->editing());
        EXPECT_TRUE(editor->isDirty());
        EXPECT_EQ(store->presets(), presetsBefore);
        EXPECT_EQ(store->activeId(), first.id);
        // A new key must not stay behind either: it would belong to no saved preset in the first
        // round and replace the working key in the second.
        EXPECT_EQ(keychain.items, keysBefore);
        editor->discard();
    }

    readOnly = false;
    // Reads the file independently of the running store. Equal data means that memory did not run
    // ahead of the disk during the refused saves.
    DefaultsStore restarted(path);
    EXPECT_EQ(restarted.data(kPresetsKey), fileDefaults->data(kPresetsKey));
    // Taken down in the order of use: the editor refers to the store and the store to the
    // defaults. Replacing fileDefaults also drops the writer that refers to the local flag.
    editor.reset();
    store.reset();
    fileDefaults = std::make_unique<DefaultsStore>(path);
    launch();
    EXPECT_EQ(store->presets(), presetsBefore);
}

// Using or deleting a saved preset when the disk takes no write: nothing changes, in the running store, in
// the file or in the keyring (a deleted preset's key goes only after the file dropped the preset), the
// cause is logged and kept for the page. Once the disk takes writes again both work and the word goes.
TEST_F(CustomAPIEditorTest, AUseOrDeletionTheDiskDidNotTakeChangesNothingAndIsTold) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    bool readOnly = false;
    fileDefaults =
        std::make_unique<DefaultsStore>(path, DefaultsStore::WarningSink(),
                                        AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                                            if (readOnly) {
                                                errno = EROFS;
                                                return ssize_t{-1};
                                            }
                                            return ::write(fd, data, size);
                                        }));
    launch();
    const APIPreset first = savedPreset(QStringLiteral("first"));
    // Saved last and therefore active, which the rows below rely on when they speak of the active
    // and the inactive one.
    const APIPreset second = savedPreset(QStringLiteral("second"));
    const auto presetsBefore = store->presets();
    const auto keysBefore = keychain.items;
    const auto fileBefore = DefaultsStore(path).data(kPresetsKey);
    // Built from the same system text rather than written out, so the comparison does not depend
    // on the language of the machine.
    const QString cause = QString::fromLocal8Bit(std::strerror(EROFS));

    readOnly = true;
    // Each action is refused and leaves the state as it was, so the rows can run one after another
    // on the same two presets.
    const struct {
        const char* action;
        std::function<bool()> run;
        const char* logged;
    } refused[] = {
        {"use the inactive one", [&] { return editor->activateSaved(first); }, "preset switch failed"},
        {"delete the active one", [&] { return editor->remove(second); }, "preset removal failed"},
        {"delete the inactive one", [&] { return editor->remove(first); }, "preset removal failed"},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.action);
        // Two rows log the same message, so the count is compared with the one before the action:
        // the second removal expects one more entry, not one in all.
        const auto logged = log.entries(QString::fromLatin1(row.logged)).size();
        EXPECT_FALSE(row.run());
        EXPECT_EQ(store->presets(), presetsBefore);
        EXPECT_EQ(store->activeId(), second.id);
        EXPECT_EQ(keychain.items, keysBefore);
        EXPECT_EQ(DefaultsStore(path).data(kPresetsKey), fileBefore);
        EXPECT_EQ(DefaultsStore(path).string(QStringLiteral("quillorane.activePreset")), second.id);
        ASSERT_TRUE(editor->presetActionFailure());
        EXPECT_TRUE(editor->presetActionFailure()->contains(cause))
            << editor->presetActionFailure()->toStdString();
        EXPECT_EQ(log.entries(QString::fromLatin1(row.logged)).size(), logged + 1);
    }

    readOnly = false;
    // A successful action clears the failure left by the refused ones.
    EXPECT_TRUE(editor->activateSaved(first));
    EXPECT_FALSE(editor->presetActionFailure());
    EXPECT_EQ(store->activeId(), first.id);
    // Makes a fresh failure, to show that opening the page clears it even though no action has
    // succeeded since.
    readOnly = true;
    EXPECT_FALSE(editor->remove(first));
    ASSERT_TRUE(editor->presetActionFailure());
    editor->openInitialSelection(); // the page shown again
    EXPECT_FALSE(editor->presetActionFailure());
    readOnly = false;
    EXPECT_TRUE(editor->remove(first));
    // Removing the active preset falls back to the built-in one and not to the other saved preset,
    // which keeps its key.
    EXPECT_EQ(store->activeId(), APIPreset::builtInId());
    EXPECT_FALSE(store->apiKey(first.id));
    EXPECT_TRUE(store->apiKey(second.id));
    editor.reset();
    store.reset();
    fileDefaults = std::make_unique<DefaultsStore>(path);
    launch();
    EXPECT_EQ(store->activeId(), APIPreset::builtInId());
    ASSERT_EQ(store->presets().size(), 1);
    EXPECT_EQ(store->presets().first().id, second.id);
}

TEST_F(CustomAPIEditorTest, UnreadableKeyRefusesSaveAndTestUntilANewKeyIsTyped) {
    const APIPreset preset = savedPreset();
    // Set before the relaunch, because the running store already has the key; the new one has to
    // read it and fails.
    keychain.readFaults[kCanonical] = secret_status::kInteractionNotAllowed;
    launch();
    editor->openInitialSelection();
    ASSERT_EQ(editor->draft(), preset);
    EXPECT_TRUE(editor->apiKey().isEmpty());

    editor->test();
    // Testing and saving are both refused, each with its own wording. An empty key field must not
    // be taken as the user having cleared the key, or a save would overwrite the stored one.
    EXPECT_EQ(editor->saveError(), QStringLiteral("无法读取已保存的 API Key，请重新输入后测试"));
    EXPECT_FALSE(editor->testing());
    EXPECT_FALSE(editor->save(false));
    EXPECT_EQ(editor->saveError(), QStringLiteral("无法读取原 API Key，请重新填写密钥后保存"));

    editor->updateKey(QStringLiteral("sk-typed"));
    // Typing a key removes the error at once, without another attempt to save.
    EXPECT_FALSE(editor->saveError());
    editor->test();
    EXPECT_TRUE(editor->testing());
}

TEST_F(CustomAPIEditorTest, LeavingGuardAsksOnlyWhenDirtyAndFollowsTheAnswer) {
    const APIPreset first = savedPreset(QStringLiteral("first"));
    const APIPreset second = savedPreset(QStringLiteral("second"));
    struct Case {
        Choice answer;
        bool allowed;
        QString storedModel; // of the first preset afterwards
        QString shownModel;  // of the draft afterwards
    };
    // The save row comes last because it changes the stored model to "edited", while the two rows
    // before it expect "first".
    const std::vector<Case> cases{
        {Choice::stay, false, QStringLiteral("first"), QStringLiteral("edited")},
        {Choice::discard, true, QStringLiteral("first"), QStringLiteral("second")},
        {Choice::save, true, QStringLiteral("edited"), QStringLiteral("second")},
    };
    for (const auto& c : cases) {
        // Taken from the store and not from the local copy, which is out of date once a row has
        // saved.
        editor->select(store->presets().front());
        editor->beginEditing();
        editor->update([](APIPreset& p) { p.modelName = QStringLiteral("edited"); });
        prompts.asked.clear();
        prompts.leaveAnswers = {c.answer};
        editor->select(second);
        EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("保存此配置的修改？")});
        EXPECT_EQ(store->presets().front().modelName, c.storedModel);
        EXPECT_EQ(editor->draft()->modelName, c.shownModel);
        // After stay the draft is still dirty and the scripted answer is used up, so the next row
        // could not start from a clean editor.
        if (!c.allowed) {
            editor->discard();
        }
    }
    // A clean draft leaves without a question; selecting the shown preset does nothing at all.
    prompts.asked.clear();
    editor->select(first);
    editor->select(store->presets().front());
    EXPECT_TRUE(prompts.asked.isEmpty());
    // A new draft with nothing typed holds nothing to save: it goes without a question, emptying the
    // form. Once anything is typed into it, leaving asks.
    editor->create();
    EXPECT_TRUE(editor->isDirty());
    EXPECT_TRUE(editor->confirmLeaving());
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_FALSE(editor->draft());
    // A key alone and a provider alone each count as something typed. The key is held outside the
    // preset, so comparing presets would miss it.
    for (const auto& type : std::vector<std::function<void()>>{
             [this] { editor->updateKey(QStringLiteral("k")); },
             [this] { editor->update([](APIPreset& p) { p.provider = LLMProvider::gemini; }); }}) {
        editor->create();
        type();
        prompts.asked.clear();
        prompts.leaveAnswers = {Choice::discard};
        EXPECT_TRUE(editor->confirmLeaving());
        EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("保存此配置的修改？")});
        EXPECT_FALSE(editor->draft());
    }
}

TEST_F(CustomAPIEditorTest, RemovingTheActivePresetActivatesTheOfficialOneFirstAndEmptiesTheForm) {
    const APIPreset first = savedPreset(QStringLiteral("first"));
    const APIPreset second = savedPreset(QStringLiteral("second"));
    ASSERT_EQ(store->activeId(), second.id);

    // The preset as the list shows it: the store's own, which the deletion replaces.
    ASSERT_EQ(store->presets().back().id, second.id);
    // The argument refers to an element of the list being changed, so remove must not read it
    // after the store has dropped that element.
    EXPECT_TRUE(editor->remove(store->presets().back()));
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("删除“second”？|删除后将使用官方服务。"));
    EXPECT_EQ(store->activeId(), APIPreset::builtInId());
    EXPECT_EQ(store->presets().size(), 1);
    EXPECT_FALSE(store->apiKey(second.id));
    EXPECT_FALSE(editor->draft());

    editor->select(first);
    prompts.removeAnswer = false;
    EXPECT_FALSE(editor->remove(first));
    // The second text depends on whether the preset is active: here it speaks of the key being
    // deleted, above of the official service taking over.
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("删除“first”？|该配置和保存的 API Key 将被删除。"));
    EXPECT_EQ(store->presets().size(), 1);
    EXPECT_EQ(editor->draft(), first);
}

// The keyring refusing the key's removal, not running, or not readable at the moment of the deletion:
// the configuration is deleted and the user is told that its key stays in the keyring.
TEST_F(CustomAPIEditorTest, ADeletionWhoseKeyTheKeyringKeptIsMadeAndTold) {
    const QString account = QStringLiteral("quillorane.apiKey");
    // Each row sets a fault on reading or on writing, never both. Where readAtStart is false, a
    // relaunch after saving gives a store that has yet to get the keys from the keyring, so the
    // read fault meets it during the deletion.
    const struct {
        const char* keyring;
        bool readAtStart; // the keys were read before the deletion
        std::map<QString, SecretStatus> readFaults;
        std::map<QString, SecretStatus> saveFaults;
    } cases[] = {
        {"refuses the removal", true, {}, {{account, secret_status::kAuthFailed}}},
        {"is not running", false, {{account, secret_status::kNotAvailable}}, {}},
        {"cannot be read now", false, {{account, secret_status::kInteractionNotAllowed}}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.keyring);
        // The rows share one fixture, so keyring, faults and defaults are emptied before the
        // launch; otherwise presets of the row before would be loaded.
        keychain.items.clear();
        keychain.readFaults.clear();
        keychain.saveFaults.clear();
        defaults.remove(kPresetsKey);
        defaults.remove(QStringLiteral("quillorane.activePreset"));
        launch();
        const APIPreset kept = savedPreset(QStringLiteral("kept"));
        const APIPreset deleted = savedPreset(QStringLiteral("deleted"));
        if (!row.readAtStart) {
            launch();
        }
        // Set only after both presets are saved and any relaunch is done, so the setup itself
        // meets no fault.
        keychain.readFaults = row.readFaults;
        keychain.saveFaults = row.saveFaults;
        const auto warned = log.entries(QStringLiteral("preset key removal failed")).size();

        // True means that the preset is gone. The key that stayed is reported through the failure
        // and its message, not through the return value.
        EXPECT_TRUE(editor->remove(deleted));
        EXPECT_EQ(store->presets(), QList<APIPreset>{kept});
        EXPECT_FALSE(defaults.data(kPresetsKey).value_or(QByteArray()).contains(deleted.id.toUtf8()));
        EXPECT_EQ(store->activeId(), APIPreset::builtInId());
        // Must hold before the next line, since at() throws for a missing entry.
        ASSERT_TRUE(keychain.items.contains(account));
        EXPECT_TRUE(keychain.items.at(account).contains(deleted.id));
        ASSERT_TRUE(editor->presetActionFailure());
        EXPECT_EQ(editor->presetActionMessage(), CustomAPIEditor::kKeyNotRemoved);
        const auto warnings = log.entries(QStringLiteral("preset key removal failed"));
        ASSERT_EQ(warnings.size(), warned + 1);
        EXPECT_EQ(warnings.last().value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));

        // A keyring that answers again: the next deletion is whole, and the notice goes.
        keychain.readFaults.clear();
        keychain.saveFaults.clear();
        EXPECT_TRUE(editor->remove(kept));
        EXPECT_FALSE(editor->presetActionFailure());
        // With no failure pending the message falls back to the general save text, so
        // presetActionFailure() decides whether there is anything to show.
        EXPECT_EQ(editor->presetActionMessage(), CustomAPIEditor::kSaveFailed);
        EXPECT_FALSE(keychain.items.at(account).contains(kept.id));
    }
}

TEST_F(CustomAPIEditorTest, RenameTrimsStoresACustomNameAndIgnoresBlank) {
    const APIPreset preset = savedPreset();
    struct Case {
        std::optional<QString> answer;
        QString name;
        bool customName;
    };
    // Cancelled and blank answers come first, while the name still follows the model; the last row
    // sets a custom name that would hide a wrong change by the others.
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("gpt-4o"), false},
        {QStringLiteral("   "), QStringLiteral("gpt-4o"), false},
        {QStringLiteral("  Work  "), QStringLiteral("Work"), true},
    };
    for (const auto& c : cases) {
        prompts.nameAnswer = c.answer;
        editor->rename(preset);
        EXPECT_EQ(store->presets().front().name, c.name);
        EXPECT_EQ(store->presets().front().customName, c.customName);
    }
    EXPECT_EQ(prompts.asked.last(), QStringLiteral("配置名称|gpt-4o"));
}

TEST_F(CustomAPIEditorTest, ConnectionTestStatesAndReports) {
    struct Case {
        TranslationResult result;
        bool succeeded;
        QString message;
        std::optional<QString> output;
        std::optional<QString> details;
    };
    std::vector<Case> cases;
    cases.push_back({translated(QStringLiteral("I am learning English.")), true,
                     QStringLiteral("已取得完整译文，请确认表达符合预期"),
                     QStringLiteral("I am learning English."), std::nullopt});
    cases.push_back({TranslationOutcome::unchanged(), false, QStringLiteral("模型未为测试样例生成译文"),
                     std::nullopt, std::nullopt});
    cases.push_back({fail(TranslationError{QStringLiteral("认证失败，请检查 API Key"),
                                           QStringLiteral("阶段：HTTP\nHTTP：401")}),
                     false, QStringLiteral("认证失败，请检查 API Key"), std::nullopt,
                     QStringLiteral("阶段：HTTP\nHTTP：401")});
    const APIPreset preset = savedPreset();
    for (const auto& c : cases) {
        nextResult = c.result;
        // The editor counts as testing as soon as test() returns, before any event is processed.
        editor->test();
        EXPECT_TRUE(editor->testing());
        // The answer takes 2 s: after the first second the test is still running, after the next
        // it is done. The virtual clock moves by exact steps, so the elapsed time can be compared
        // with 2.0.
        advance(1s);
        EXPECT_TRUE(editor->testing());
        advance(1s);
        EXPECT_FALSE(editor->testing());
        ASSERT_TRUE(editor->report());
        EXPECT_EQ(editor->report()->succeeded, c.succeeded);
        EXPECT_EQ(editor->report()->message, c.message);
        EXPECT_EQ(editor->report()->output, c.output);
        EXPECT_EQ(editor->report()->details, c.details);
        EXPECT_DOUBLE_EQ(editor->report()->elapsed, 2.0);
        // An unchanged stored preset passes its result to the store, the active status included.
        const Status expected = c.succeeded ? Status::ok : Status::fail;
        // An unchanged answer counts as a failed connection, the same as a refused key: only a
        // real translation gives ok.
        EXPECT_EQ(store->customConnectionStatuses().at(preset.id), expected);
        EXPECT_EQ(store->connectionStatus(), expected);
    }
    ASSERT_FALSE(tested.isEmpty());
    EXPECT_EQ(tested.last().presetID, preset.id);
    EXPECT_EQ(tested.last().apiKey, kSecret);
    EXPECT_EQ(tested.last().route, ProviderAdapter::Route::custom);
}

TEST_F(CustomAPIEditorTest, AnEditCancelsARunningTestAndItsLateResultChangesNothing) {
    const APIPreset preset = savedPreset();
    const auto reportIdBefore = editor->report();
    editor->test();
    advance(1s);
    editor->beginEditing();
    editor->update([](APIPreset& p) { p.modelName = QStringLiteral("gpt-4.1"); });
    EXPECT_FALSE(editor->testing());
    // Goes well past the 2 s at which the cancelled test would have answered, so a late result
    // would have had time to appear.
    advance(5s);
    EXPECT_FALSE(editor->report());
    EXPECT_EQ(store->customConnectionStatuses().at(preset.id), Status::unknown);

    // An edit that changes nothing (a bare line break) keeps a running test.
    editor->test();
    // The line break is stripped, so the draft ends up equal to what it was and the running test
    // still describes it.
    editor->update([](APIPreset& p) { p.modelName += QStringLiteral("\n"); });
    EXPECT_TRUE(editor->testing());
    advance(2s);
    ASSERT_TRUE(editor->report());
    // The edited draft's result is only shown; saving passes it on to the store.
    EXPECT_EQ(store->customConnectionStatuses().at(preset.id), Status::unknown);
    // The report was made for exactly this draft, so saving keeps it and moves the stored status
    // from unknown to ok without a second test.
    ASSERT_TRUE(editor->save(false));
    EXPECT_TRUE(editor->report());
    EXPECT_EQ(store->customConnectionStatuses().at(preset.id), Status::ok);
    EXPECT_TRUE(log.linesContaining(kSecret).isEmpty());
}

TEST_F(CustomAPIEditorTest, InvalidDraftTestStartsNothing) {
    editor->create();
    editor->test();
    EXPECT_FALSE(editor->testing());
    // The refusal shows the same text as validation does for an empty base address, and the
    // translate function is not called.
    EXPECT_EQ(editor->saveError(), QStringLiteral("请填写有效的 Base URL，不含查询参数或账号密码"));
    EXPECT_TRUE(tested.isEmpty());
}

} // namespace

} // namespace quill
