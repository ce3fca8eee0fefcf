/*
 * Launches a preset store over in-memory settings and a fake keychain, or over a settings file on
 * disk, and checks what it keeps, repairs, writes and refuses. Stored bytes are seeded before the
 * launch, since the store reads its list when it is built. The results are then compared in three
 * places: the store's own state, the settings entries and the keychain item. Keys are read later
 * than presets, by the first call that needs them, so a keychain fault shows up there and not at
 * launch. The second fixture repeats whole starts over one file, where a key may go only with a
 * preset the user removed.
 */
#include "presets/PresetStore.h"

#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "core/json/JsonReader.h"
#include "settings/QtPrinters.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

namespace st = secret_status;
using Status = PresetConnectionStatus;

const QString kPresetsKey = QStringLiteral("quillorane.presets");
const QString kActiveKey = QStringLiteral("quillorane.activePreset");
const QString kBackupKey = QStringLiteral("quillorane.presets.before-v2");
const QString kKeysToRemoveKey = QStringLiteral("quillorane.presets.keysToRemove");
// This account holds either a JSON map from preset id to key or a single bare key. The next one is
// read for a map only, whose entries move here.
const QString kCanonical = QStringLiteral("quillorane.apiKey");
const QString kLegacy = QStringLiteral("quillorane.apiKeys");
const QString kBuiltIn = QStringLiteral("builtin-quillorane");

// Builds one stored preset as raw JSON. The texts go in unescaped, so a caller that wants a line
// break in a value passes a backslash and an n, as EmptyDraftsWithoutKeysAreRemovedAtStart does.
QByteArray presetJson(const QString& id, const QString& base = QStringLiteral("https://api.example.com/v1"),
                      const QString& model = QStringLiteral("gpt-4o"), int revision = 1) {
    return QStringLiteral(
               R"({"id":"%1","name":"Preset %1","customName":true,"provider":"openai",)"
               R"("baseURL":"%2","modelName":"%3","builtIn":false,"configurationVersion":2,"revision":%4})")
        .arg(id, base, model)
        .arg(revision)
        .toUtf8();
}

// Joins the elements without parsing them, so broken ones reach the store exactly as written.
QByteArray arrayOf(std::initializer_list<QByteArray> elements) {
    QByteArray out = "[";
    for (const auto& element : elements) {
        // The opening bracket alone has size 1; anything longer already holds an element and needs
        // a comma.
        if (out.size() > 1) {
            out += ',';
        }
        out += element;
    }
    return out + ']';
}

class PresetStoreTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};

    // Each call makes a new store over the same settings and keychain, which stands for restarting
    // the application: state carries over only if an earlier store wrote it.
    [[nodiscard]] std::unique_ptr<PresetStore> launch() {
        return std::make_unique<PresetStore>(
            PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}});
    }

    // Without an active id the entry is left as it is, not cleared. A loop that stores presets
    // repeatedly has to remove the old entry itself.
    void storePresets(std::initializer_list<QByteArray> elements, const QString& active = {}) {
        defaults.setData(kPresetsKey, arrayOf(elements));
        if (!active.isEmpty()) {
            defaults.setString(kActiveKey, active);
        }
    }

    // Reads the settings entry and not the store, so a change that was made in memory but never
    // written is noticed. A missing or unparsable entry gives an empty list.
    [[nodiscard]] QStringList storedIds() const {
        QStringList ids;
        const auto parsed = json::parseJson(defaults.data(kPresetsKey).value_or(QByteArray()));
        for (const auto& element : parsed.value_or(QJsonValue()).toArray()) {
            ids.append(element.toObject().value(QStringLiteral("id")).toString());
        }
        return ids;
    }

    // Tells a missing item, which gives no value, from a stored "{}", which gives an empty map.
    // Text that does not decode as a map also gives no value.
    [[nodiscard]] std::optional<ApiKeyMap> storedKeys() const {
        const auto it = keychain.items.find(kCanonical);
        if (it == keychain.items.end()) {
            return std::nullopt;
        }
        return decodeKeyMap(it->second);
    }

    static QStringList ids(const PresetStore& store) {
        QStringList out;
        for (const auto& preset : store.presets()) {
            out.append(preset.id);
        }
        return out;
    }

    // Makes what the editor would submit: no revision is set, so the revisions checked after a
    // save are the store's own work.
    static APIPreset draft(const QString& id,
                           const QString& base = QStringLiteral("https://api.example.com/v1"),
                           const QString& model = QStringLiteral("gpt-4o")) {
        APIPreset preset;
        preset.id = id;
        preset.name = QStringLiteral("Draft");
        preset.baseURL = base;
        preset.modelName = model;
        return preset;
    }
};

TEST_F(PresetStoreTest, FirstLaunchUsesTheOfficialPresetAndWritesNothing) {
    auto store = launch();
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_EQ(store->activeId(), kBuiltIn);
    // No figure is known yet, which differs from zero; only the bonus starts as a plain 0.
    EXPECT_EQ(store->creditsRemaining(), std::nullopt);
    EXPECT_EQ(store->creditsTotal(), std::nullopt);
    EXPECT_EQ(store->creditsBonus(), 0);
    EXPECT_EQ(store->connectionStatus(), Status::unknown);
    ASSERT_TRUE(store->activePreset().has_value());
    EXPECT_TRUE(store->activePreset()->builtIn);
    EXPECT_EQ(store->activeRoute(), ProviderAdapter::Route::official);
    // The official preset is a default in memory. Writing it at launch would make an untouched
    // installation look like one where the user had chosen it.
    EXPECT_FALSE(defaults.hasObject(kPresetsKey));
    EXPECT_FALSE(defaults.hasObject(kActiveKey));

    const auto snapshot = store->connectionSnapshot();
    EXPECT_EQ(snapshot.route, ProviderAdapter::Route::official);
    EXPECT_EQ(snapshot.presetID, kBuiltIn);
    EXPECT_EQ(snapshot.modelName, QStringLiteral("deepseek-flash"));
    EXPECT_TRUE(snapshot.apiKey.isEmpty());
    // Taking a snapshot may read the keychain, but it must not write to it.
    EXPECT_TRUE(keychain.saves.isEmpty());
}

TEST_F(PresetStoreTest, OldPresetsDataIsBackedUpOnceBeforeMigration) {
    const QByteArray original =
        R"([{"id":"a","name":"A","provider":"openai","baseURL":"https://a.com/","modelName":"m"}])";
    defaults.setData(kPresetsKey, original);
    {
        auto store = launch();
        ASSERT_EQ(store->presets().size(), 1);
        // The address is migrated as soon as the store is built: the trailing slash goes and /v1
        // is added. The settings still hold the original then, and migrateIfNeeded writes the new
        // form.
        EXPECT_EQ(store->presets().first().baseURL, QStringLiteral("https://a.com/v1"));
        // Byte for byte the old data, taken before anything replaces it.
        EXPECT_EQ(defaults.data(kBackupKey), original);
        EXPECT_TRUE(store->migrateIfNeeded()); // writes the migrated form
    }
    (void)launch(); // already migrated: nothing to back up
    EXPECT_EQ(defaults.data(kBackupKey), original);

    // A second backup would overwrite the user's real old data with this, so an existing one wins.
    defaults.setData(kPresetsKey, R"([{}])"); // old again, but the single backup is kept
    (void)launch();
    EXPECT_EQ(defaults.data(kBackupKey), original);
}

TEST_F(PresetStoreTest, BrokenElementsBecomeRepairPresetsAndBuiltInOnesAreDropped) {
    // Four elements go in: one without a provider, one built-in, one whole, and one whose name is
    // a number. The built-in one is dropped and the other three keep their order.
    storePresets(
        {R"({"id":"x","name":"X","baseURL":"https://x.com/v1","modelName":"mx","configurationVersion":2})",
         R"({"id":"builtin-quillorane","name":"B","provider":"openai","baseURL":"b","modelName":"b","builtIn":true})",
         presetJson(QStringLiteral("ok")), R"({"name":7})"});
    auto store = launch();
    ASSERT_EQ(store->presets().size(), 3);
    // Whatever could be read is kept, so the user has to fix only what is missing; the issue text
    // marks the preset as needing it.
    const APIPreset& repaired = store->presets().at(0);
    EXPECT_EQ(repaired.id, QStringLiteral("x"));
    EXPECT_EQ(repaired.name, QStringLiteral("X"));
    EXPECT_EQ(repaired.baseURL, QStringLiteral("https://x.com/v1"));
    EXPECT_EQ(repaired.modelName, QStringLiteral("mx"));
    EXPECT_EQ(repaired.configurationVersion, 2);
    EXPECT_EQ(repaired.configurationIssue, QStringLiteral("此配置无法完整读取，请检查后重新保存"));
    EXPECT_EQ(store->presets().at(1).id, QStringLiteral("ok"));
    // A name of the wrong type gives the placeholder name, and without an id a new one is made: 32
    // hexadecimal digits and 4 hyphens are 36 characters.
    const APIPreset& nameless = store->presets().at(2);
    EXPECT_EQ(nameless.name, QStringLiteral("需要修正的配置"));
    EXPECT_EQ(nameless.id.size(), 36); // a fresh identifier

    // One broken object can be repaired, but a number among the elements makes the whole list
    // unusable, including the object beside it.
    defaults.setData(kPresetsKey, R"([1,{"id":"a"}])"); // not an array of objects: ignored
    EXPECT_TRUE(launch()->presets().isEmpty());
}

TEST_F(PresetStoreTest, LaunchNormalisationRepairsAMissingActivePreset) {
    storePresets({presetJson(QStringLiteral("a"))}, QStringLiteral("gone"));
    auto store = launch();
    // Building the store does not correct the active id. Until migrateIfNeeded runs there is no
    // active preset, and the route is custom, not official.
    EXPECT_EQ(store->activeId(), QStringLiteral("gone"));
    EXPECT_EQ(store->activePreset(), std::nullopt);
    EXPECT_EQ(store->activeRoute(), ProviderAdapter::Route::custom);
    EXPECT_TRUE(store->migrateIfNeeded());
    EXPECT_EQ(store->activeId(), kBuiltIn);
    EXPECT_EQ(defaults.string(kActiveKey), kBuiltIn);
    // The repair changes the choice of preset, not the list.
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("a")});
}

// One starting state of the keychain and what the first reading of the keys must make of it. Both
// the stored item and the removal of the legacy one are checked, since a key could be lost between
// the two.
struct KeyLoadCase {
    const char* name;
    std::map<QString, QString> items;
    QString active;                       // empty: none stored
    std::optional<ApiKeyMap> expectedMap; // what the canonical item holds afterwards (none: absent)
    bool legacyRemoved;
};

// What the key map becomes when read for the first time.
TEST_F(PresetStoreTest, KeyMapMergesOlderForms) {
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    // Presets a and b exist in every case. A bare key is trimmed and filed under the active
    // preset, b in the first case; with the official preset active it goes to a, the first in the
    // list. Two maps give one with the entries of both.
    const std::vector<KeyLoadCase> cases = {
        {"bare key goes to the active custom preset",
         {{kCanonical, QStringLiteral("  sk-old \n")}},
         b,
         ApiKeyMap{{b, QStringLiteral("sk-old")}},
         false},
        {"bare key never goes to the official preset",
         {{kCanonical, QStringLiteral("sk-old")}},
         kBuiltIn,
         ApiKeyMap{{a, QStringLiteral("sk-old")}},
         false},
        {"canonical and legacy maps are merged and the legacy item removed",
         {{kCanonical, QStringLiteral(R"({"a":"sk-a"})")}, {kLegacy, QStringLiteral(R"({"b":"sk-b"})")}},
         {},
         ApiKeyMap{{a, QStringLiteral("sk-a")}, {b, QStringLiteral("sk-b")}},
         true},
        {"legacy map alone moves to the canonical item",
         {{kLegacy, QStringLiteral(R"({"b":"sk-b"})")}},
         {},
         ApiKeyMap{{b, QStringLiteral("sk-b")}},
         true},
        {"legacy text that is not a map stays where it is",
         {{kLegacy, QStringLiteral("junk")}},
         {},
         std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so the items, the call records and the active
        // entry are reset; storePresets would otherwise leave the previous case's active id in
        // place.
        keychain.items = c.items;
        keychain.saves.clear();
        keychain.removes.clear();
        defaults.remove(kActiveKey);
        storePresets({presetJson(a), presetJson(b)}, c.active);
        auto store = launch();
        // Launching alone does not merge anything; this call reads the items and writes the merged
        // map.
        store->ensureKeysLoaded();
        EXPECT_TRUE(store->keysLoaded());
        EXPECT_EQ(storedKeys(), c.expectedMap);
        EXPECT_EQ(keychain.removes.contains(kLegacy), c.legacyRemoved);
        // The store must hold the same keys as the keychain, and an absent item reads as no keys
        // at all.
        EXPECT_EQ(store->apiKeys(), c.expectedMap.value_or(ApiKeyMap{}));
    }
}

TEST_F(PresetStoreTest, BareKeyWithoutACustomPresetIsNotFiled) {
    keychain.items[kCanonical] = QStringLiteral("sk-old");
    auto store = launch();
    store->ensureKeysLoaded();
    // Loaded although nothing could be filed: the reading itself worked. The bare text stays as it
    // was, since no save follows.
    EXPECT_TRUE(store->keysLoaded());
    EXPECT_TRUE(store->apiKeys().empty());
    EXPECT_TRUE(keychain.saves.isEmpty());
}

TEST_F(PresetStoreTest, AnUnfiledBareKeyIsKeptUntilAPresetOfItsHostClaimsIt) {
    const QString a = QStringLiteral("a");
    keychain.items[kCanonical] = QStringLiteral("sk-old");
    {
        auto store = launch(); // no custom preset yet
        store->ensureKeysLoaded();
        EXPECT_TRUE(store->apiKeys().empty());
    }
    // The single-key build used another host than the presets below: none may claim the key.
    EXPECT_TRUE(SettingsStore(defaults)
                    .update([](AppSettings& s) { s.baseURL = QStringLiteral("https://old.example.org/v1"); })
                    .ok());
    storePresets({presetJson(a), presetJson(QStringLiteral("b"))}, a);
    {
        auto store = launch();
        store->ensureKeysLoaded();
        EXPECT_TRUE(store->apiKeys().empty());
        // A save rewrites the whole item as a map, which would destroy the bare text. The old key
        // therefore moves into the map under its own reserved entry.
        ASSERT_EQ(store->saveApiKey(QStringLiteral("sk-b"), QStringLiteral("b")), st::kSuccess);
        EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("b"), QStringLiteral("sk-b")},
                                           {PresetKeyring::kUnclaimedKeyEntry, QStringLiteral("sk-old")}}));
    }
    // Exactly one preset of that host: it gets the key.
    storePresets({presetJson(a), presetJson(QStringLiteral("b")),
                  presetJson(QStringLiteral("c"), QStringLiteral("https://old.example.org/v1"))},
                 a);
    auto store = launch();
    // The address in the settings has the host old.example.org, which only c uses. The key moves
    // to c and the reserved entry disappears, so the key is not stored twice.
    store->ensureKeysLoaded();
    EXPECT_EQ(store->apiKey(QStringLiteral("c")), QStringLiteral("sk-old"));
    // Being active gives a no claim: its host is another one, and the old key must not be sent
    // there.
    EXPECT_EQ(store->apiKey(a), std::nullopt);
    EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("b"), QStringLiteral("sk-b")},
                                       {QStringLiteral("c"), QStringLiteral("sk-old")}}));
}

TEST_F(PresetStoreTest, LegacyItemIsKeptWhenTheMergedMapCannotBeWritten) {
    keychain.items[kLegacy] = QStringLiteral(R"({"b":"sk-b"})");
    // Reading works and only the write of the merged map is refused.
    keychain.saveFaults[kCanonical] = st::kInteractionNotAllowed;
    auto store = launch();
    store->ensureKeysLoaded();
    // The key is usable in this run from memory, even though the merged map was not stored.
    EXPECT_EQ(store->apiKey(QStringLiteral("b")), QStringLiteral("sk-b"));
    // The legacy item is then the only stored copy; removing it would lose the key at the next
    // start.
    EXPECT_FALSE(keychain.removes.contains(kLegacy));
    EXPECT_TRUE(keychain.items.contains(kLegacy));
}

TEST_F(PresetStoreTest, UnreadableKeychainBlocksEverySaveAndTouchesNothing) {
    storePresets({presetJson(QStringLiteral("a"))}, QStringLiteral("a"));
    keychain.items[kCanonical] = QStringLiteral(R"({"a":"sk-a"})");
    keychain.items[kLegacy] = QStringLiteral(R"({"b":"sk-b"})");
    // Only the canonical item cannot be read. The legacy one can, but merging it alone would
    // produce a map without a's key.
    keychain.readFaults[kCanonical] = st::kInteractionNotAllowed;
    auto store = launch();
    // Taken after the launch, so the comparison below sees what the refused save did and nothing
    // else.
    const QByteArray presetsBefore = defaults.data(kPresetsKey).value();

    // Asking for a snapshot tries to read the keys. It reports the failure as a configuration
    // issue, so a missing key is not mistaken for one that was never entered.
    const auto snapshot = store->connectionSnapshot();
    EXPECT_FALSE(store->keysLoaded());
    EXPECT_EQ(snapshot.configurationIssue, QStringLiteral("无法读取已保存的 API Key，请在设置中重试"));
    EXPECT_TRUE(snapshot.apiKey.isEmpty());

    // The whole map is written at once. Saving sk-new without knowing the rest would drop the keys
    // that could not be read, so the status of the read comes back instead.
    EXPECT_EQ(store->saveApiKey(QStringLiteral("sk-new"), QStringLiteral("a")), st::kInteractionNotAllowed);
    // The key is handled before the preset is changed: when it is refused, the revision stays 1
    // and the stored list keeps its bytes.
    const auto saved = store->saveConfiguration(draft(QStringLiteral("a")), QStringLiteral("sk-new"), true);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message, QStringLiteral("密钥保存失败，原配置未更改，请重试"));
    EXPECT_EQ(saved.error().stage, CustomAPIError::Stage::configuration);
    const auto refusals = log.entries(QStringLiteral("preset key save failed"));
    // Two saves were refused above, yet there is a single line of this kind.
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals.first().value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));
    EXPECT_EQ(store->presets().first().revision, 1);
    EXPECT_EQ(defaults.data(kPresetsKey), presetsBefore);

    EXPECT_TRUE(store->removeEmptyDraftsWithoutAPIKeys().isEmpty());
    // A removal still goes through, as the list is readable; the result tells the caller that the
    // key stayed behind.
    EXPECT_EQ(store->remove(QStringLiteral("a")).valueOr(PresetStore::Removal::none),
              PresetStore::Removal::removedKeyKept);
    // Empty call records show that the store did not even try, which the unchanged item alone
    // would not prove.
    EXPECT_TRUE(keychain.saves.isEmpty());
    EXPECT_TRUE(keychain.removes.isEmpty());
    EXPECT_EQ(keychain.items[kCanonical], QStringLiteral(R"({"a":"sk-a"})"));

    keychain.readFaults.clear(); // the keychain comes back: the keys are read then
    // The same store reads again on demand: a failed read is not remembered as final, and no
    // restart is needed.
    EXPECT_EQ(store->apiKey(QStringLiteral("a")), QStringLiteral("sk-a"));
}

TEST_F(PresetStoreTest, ReadableEmptyMapCountsAsLoaded) {
    storePresets({presetJson(QStringLiteral("a"))}, QStringLiteral("a"));
    {
        auto store = launch();
        ASSERT_TRUE(store->saveConfiguration(draft(QStringLiteral("a")), QStringLiteral("sk-a"), false).ok());
        // An empty key takes a's entry out of the map. The item itself stays as "{}" and is not
        // erased.
        ASSERT_TRUE(store->saveConfiguration(draft(QStringLiteral("a")), QString(), false).ok());
        EXPECT_EQ(keychain.items[kCanonical], QStringLiteral("{}"));
    }
    auto store = launch();
    // An empty map must not be confused with a failed read, or no key could be saved from here on.
    store->ensureKeysLoaded();
    EXPECT_TRUE(store->keysLoaded());
    EXPECT_EQ(store->saveApiKey(QStringLiteral("sk-again"), QStringLiteral("a")), st::kSuccess);
    EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("a"), QStringLiteral("sk-again")}}));
}

TEST_F(PresetStoreTest, SavingTrimsRenamesCountsRevisionsAndActivates) {
    // Stored with revision 4, so the save below has to give 5.
    storePresets(
        {presetJson(QStringLiteral("a"), QStringLiteral("https://a.com/v1"), QStringLiteral("m"), 4)});
    auto store = launch();
    int changes = 0;
    store->setOnChange([&] { ++changes; });
    QSignalSpy presetsSpy(store.get(), &PresetStore::presetsChanged);

    // The address and the model carry spaces, a slash and a line break, which the save strips. The
    // draft has no usable revision, so the store must count on from its own list.
    APIPreset edited =
        draft(QStringLiteral("a"), QStringLiteral(" https://a.com/v1/ "), QStringLiteral("  gpt-5 \n"));
    // Without a name of its own the preset takes the model's, so "Draft" becomes gpt-5.
    edited.customName = false;
    // A successful save means the preset was checked, so the old issue and the note on its
    // migrated address are both cleared.
    edited.configurationIssue = QStringLiteral("old issue");
    edited.migrationSourceBaseURL = QStringLiteral("https://a.com");
    const auto saved = store->saveConfiguration(edited, QStringLiteral(" sk-a "), true);
    ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();
    EXPECT_EQ(saved.value().name, QStringLiteral("gpt-5"));
    EXPECT_EQ(saved.value().modelName, QStringLiteral("gpt-5"));
    EXPECT_EQ(saved.value().baseURL, QStringLiteral("https://a.com/v1"));
    EXPECT_EQ(saved.value().revision, 5);
    EXPECT_EQ(saved.value().configurationIssue, std::nullopt);
    EXPECT_EQ(saved.value().migrationSourceBaseURL, std::nullopt);
    EXPECT_EQ(store->presets().first(), saved.value());
    EXPECT_EQ(store->activeId(), QStringLiteral("a"));
    EXPECT_EQ(defaults.string(kActiveKey), QStringLiteral("a"));
    // New settings have not been tried yet, so whatever was known about the connection no longer
    // counts.
    EXPECT_EQ(store->customConnectionStatuses().at(QStringLiteral("a")), Status::unknown);
    EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("a"), QStringLiteral("sk-a")}}));
    // One save changes the list, the key and the active preset, but listeners hear of it once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(presetsSpy.count(), 1);

    // An unknown id is added at the end with revision 1. The last argument decides on activation,
    // and false leaves a active.
    const auto added = store->saveConfiguration(draft(QStringLiteral("new")), QStringLiteral("sk-n"), false);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value().revision, 1);
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("new")}));
    EXPECT_EQ(store->activeId(), QStringLiteral("a"));

    const auto snapshot = store->connectionSnapshot();
    EXPECT_EQ(snapshot.route, ProviderAdapter::Route::custom);
    EXPECT_EQ(snapshot.apiKey, QStringLiteral("sk-a"));
    // The snapshot carries the revision, by which a later result can be matched to the settings it
    // was made with.
    EXPECT_EQ(snapshot.revision, 5);
    EXPECT_EQ(snapshot.configurationIssue, std::nullopt);
}

TEST_F(PresetStoreTest, SavingRefusesTheOfficialPresetAndInvalidEndpoints) {
    auto store = launch();
    const auto official = store->saveConfiguration(APIPreset::builtInPreset(), QStringLiteral("k"), false);
    ASSERT_FALSE(official.ok());
    EXPECT_EQ(official.error().message, QStringLiteral("官方配置不可修改"));

    // Plain HTTP is refused for a remote host, because the API key would travel unencrypted.
    const auto insecure = store->saveConfiguration(
        draft(QStringLiteral("a"), QStringLiteral("http://a.com/v1")), QStringLiteral("k"), false);
    ASSERT_FALSE(insecure.ok());
    EXPECT_EQ(insecure.error().message, QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP"));
    // A model made of spaces counts as missing: it is judged after trimming.
    const auto noModel = store->saveConfiguration(
        draft(QStringLiteral("a"), QStringLiteral("https://a.com/v1"), QStringLiteral("  ")),
        QStringLiteral("k"), false);
    ASSERT_FALSE(noModel.ok());
    EXPECT_EQ(noModel.error().message, QStringLiteral("请填写模型 ID"));
    // All three saves came with a key. Checking before writing keeps both the list and the
    // keychain untouched.
    EXPECT_TRUE(store->presets().isEmpty());
    EXPECT_TRUE(keychain.saves.isEmpty());
}

// The editor removes a preset by the id of the preset it shows, a reference into the store's own list:
// the list the store replaces must not take the id with it before the key is forgotten.
TEST_F(PresetStoreTest, RemovingByTheIdOfAListedPresetForgetsItsKey) {
    storePresets({presetJson(QStringLiteral("a")), presetJson(QStringLiteral("b"))}, QStringLiteral("a"));
    keychain.items[kCanonical] = QStringLiteral(R"({"a":"ka","b":"kb"})");
    auto store = launch();
    ASSERT_EQ(store->presets().size(), 2);
    const APIPreset& listed = store->presets()[1];
    // The default differs from the expected value, so an error result fails the test instead of
    // passing for a removal. The other removal checks do the same.
    EXPECT_EQ(store->remove(listed.id).valueOr(PresetStore::Removal::none), PresetStore::Removal::removed);
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("a"), QStringLiteral("ka")}}));
}

TEST_F(PresetStoreTest, DeletingTheActivePresetMovesToTheNextAndFinallyToTheOfficialOne) {
    storePresets(
        {presetJson(QStringLiteral("a")), presetJson(QStringLiteral("b")), presetJson(QStringLiteral("c"))},
        QStringLiteral("b"));
    keychain.items[kCanonical] = QStringLiteral(R"({"a":"ka","b":"kb","c":"kc"})");
    auto store = launch();
    // Gives b a known good state, so that the status checked after its removal can be seen to
    // change.
    store->recordCustomResult(store->connectionSnapshot(), Status::ok);
    EXPECT_EQ(store->connectionStatus(), Status::ok);
    int changes = 0;
    store->setOnChange([&] { ++changes; });

    // An unknown id is no error and no change: nothing is written and the callback stays silent.
    EXPECT_EQ(store->remove(QStringLiteral("zzz")).valueOr(PresetStore::Removal::removed),
              PresetStore::Removal::none);
    EXPECT_EQ(store->remove(QStringLiteral("b")).valueOr(PresetStore::Removal::none),
              PresetStore::Removal::removed);
    // Of a and c, the preset a takes over, the first one left in the list.
    EXPECT_EQ(store->activeId(), QStringLiteral("a"));
    // The status shown belongs to the active preset. a was never tried, so b's good result must
    // not be shown for it.
    EXPECT_EQ(store->connectionStatus(), Status::unknown);
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(defaults.string(kActiveKey), QStringLiteral("a"));
    EXPECT_EQ(storedKeys(), (ApiKeyMap{{QStringLiteral("a"), QStringLiteral("ka")},
                                       {QStringLiteral("c"), QStringLiteral("kc")}}));
    // The recorded status outlives the preset itself.
    EXPECT_TRUE(store->customConnectionStatuses().contains(QStringLiteral("b")));

    // Removing a makes c active, and removing c leaves no custom preset, so the official one takes
    // over.
    EXPECT_EQ(store->remove(QStringLiteral("a")).valueOr(PresetStore::Removal::none),
              PresetStore::Removal::removed);
    EXPECT_EQ(store->remove(QStringLiteral("c")).valueOr(PresetStore::Removal::none),
              PresetStore::Removal::removed);
    EXPECT_EQ(store->activeId(), kBuiltIn);
    // An empty map is stored, and the item is still there; a missing item would give no value
    // here.
    EXPECT_EQ(storedKeys(), ApiKeyMap{});
    // Three removals succeeded; the one with the unknown id adds nothing.
    EXPECT_EQ(changes, 3);
}

TEST_F(PresetStoreTest, FailedKeyWriteDuringDeleteIsLogged) {
    storePresets({presetJson(QStringLiteral("a"))});
    keychain.items[kCanonical] = QStringLiteral(R"({"a":"ka"})");
    // The keys can be read but not written, unlike in
    // UnreadableKeychainBlocksEverySaveAndTouchesNothing.
    keychain.saveFaults[kCanonical] = st::kAuthFailed;
    auto store = launch();
    // The preset goes even though its key stays. The result and the warning are the signs that a
    // secret was left behind.
    EXPECT_EQ(store->remove(QStringLiteral("a")).valueOr(PresetStore::Removal::none),
              PresetStore::Removal::removedKeyKept);
    EXPECT_TRUE(store->presets().isEmpty());
    const auto lines = log.entries(QStringLiteral("preset key removal failed"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));
    EXPECT_EQ(lines.first().value(QStringLiteral("ctx")).toObject().value(QStringLiteral("status")).toInt(),
              st::kAuthFailed);
}

TEST_F(PresetStoreTest, SwitchingPresetsRestoresTheirLastStateAndIgnoresUnknownIds) {
    storePresets({presetJson(QStringLiteral("a"))});
    auto store = launch();
    QSignalSpy activeSpy(store.get(), &PresetStore::activeIdChanged);
    // False stands for no change. The default of true makes an error fail here as well, so an
    // unknown id is shown to be neither a switch nor an error.
    EXPECT_FALSE(store->setActive(QStringLiteral("nope")).valueOr(true));
    // The official preset is already active without a stored entry, and choosing it again must not
    // write one.
    EXPECT_FALSE(store->setActive(kBuiltIn).valueOr(true));
    EXPECT_EQ(activeSpy.count(), 0);
    EXPECT_TRUE(log.entries(QStringLiteral("preset switched")).isEmpty());
    EXPECT_FALSE(defaults.hasObject(kActiveKey));

    ASSERT_TRUE(store->setActive(QStringLiteral("a")).ok());
    store->recordCustomResult(store->connectionSnapshot(), Status::fail);
    // The failure recorded for a stays with a: the official preset shows its own state, and
    // switching back brings the failure up again.
    ASSERT_TRUE(store->setActive(kBuiltIn).ok());
    EXPECT_EQ(store->connectionStatus(), Status::unknown);
    ASSERT_TRUE(store->setActive(QStringLiteral("a")).ok());
    EXPECT_EQ(store->connectionStatus(), Status::fail);
    // Only the three switches that changed something count, to a, to the official preset and back;
    // the two attempts at the top do not.
    EXPECT_EQ(activeSpy.count(), 3);
    const auto lines = log.entries(QStringLiteral("preset switched"));
    ASSERT_EQ(lines.size(), 3);
    // The total is 1 with one custom preset in the list; the official one is not counted.
    EXPECT_EQ(lines.last().value(QStringLiteral("ctx")).toObject().value(QStringLiteral("total")).toInt(), 1);
}

TEST_F(PresetStoreTest, ResultOfACallMadeBeforeTheLastSaveIsDropped) {
    storePresets({presetJson(QStringLiteral("a"))}, QStringLiteral("a"));
    auto store = launch();
    // Taken at revision 1. The save below raises the preset to 2, so a result for this snapshot
    // speaks of settings that are no longer in use.
    const auto stale = store->connectionSnapshot();
    ASSERT_TRUE(store->saveConfiguration(draft(QStringLiteral("a")), QStringLiteral("k"), false).ok());
    store->recordCustomResult(stale, Status::ok);
    EXPECT_EQ(store->connectionStatus(), Status::unknown);
    EXPECT_EQ(store->customConnectionStatuses().at(QStringLiteral("a")), Status::unknown);

    // A snapshot of the current revision is accepted and reaches both the shown status and the one
    // kept for the preset.
    store->recordCustomResult(store->connectionSnapshot(), Status::ok);
    EXPECT_EQ(store->connectionStatus(), Status::ok);
    EXPECT_EQ(store->customConnectionStatuses().at(QStringLiteral("a")), Status::ok);

    // Same preset and revision, but marked as an official call: a result of that route must not
    // change a custom preset's status.
    auto official = store->connectionSnapshot();
    official.route = ProviderAdapter::Route::official;
    store->recordCustomResult(official, Status::fail);
    EXPECT_EQ(store->connectionStatus(), Status::ok);
}

TEST_F(PresetStoreTest, CreditFiguresAreClampedAndStored) {
    auto store = launch();
    QSignalSpy creditsSpy(store.get(), &PresetStore::creditsChanged);
    // Out of range on both sides: 130 becomes 100 and -4 becomes 0. The limited values are the
    // ones stored.
    store->updateCreditsDisplay(130, -4);
    EXPECT_EQ(store->creditsRemaining(), 100);
    EXPECT_EQ(store->creditsTotal(), 100);
    EXPECT_EQ(store->creditsBonus(), 0);
    EXPECT_EQ(defaults.integer(QStringLiteral("quillorane.creditsRemaining")), 100);
    EXPECT_EQ(defaults.integer(QStringLiteral("quillorane.creditsTotal")), 100);
    EXPECT_EQ(defaults.integer(QStringLiteral("quillorane.creditsBonus")), 0);
    EXPECT_EQ(creditsSpy.count(), 1);

    // A report without a remaining figure leaves the 100 standing, yet its status is still taken
    // over.
    store->applyCreditReport(std::nullopt, 9, Status::fail);
    EXPECT_EQ(store->creditsRemaining(), 100);
    EXPECT_EQ(store->connectionStatus(), Status::fail);
    // A negative remainder is raised to 0, which then shows the credit as used up.
    store->applyCreditReport(-3, std::nullopt, Status::ok);
    EXPECT_EQ(store->creditsRemaining(), 0);
    EXPECT_EQ(store->creditsBonus(), 0);

    // Stored numbers are limited on reading too, so a bad entry written by other means cannot show
    // up as a negative bonus.
    defaults.setInteger(QStringLiteral("quillorane.creditsBonus"), -7);
    auto relaunched = launch();
    EXPECT_EQ(relaunched->creditsRemaining(), 0);
    EXPECT_EQ(relaunched->creditsTotal(), 100);
    EXPECT_EQ(relaunched->creditsBonus(), 0);
}

TEST_F(PresetStoreTest, OnlyAReturnOfTheNetworkBumpsTheRecoveryGeneration) {
    auto store = launch();
    QSignalSpy spy(store.get(), &PresetStore::networkRecoveryGenerationChanged);
    // Before this nothing was known about the network, so being available is no return. Neither is
    // the same report repeated; only a change from false to true counts, which happens once below.
    store->noteNetworkAvailability(true); // first report
    store->noteNetworkAvailability(true);
    EXPECT_EQ(store->networkRecoveryGeneration(), 0);
    store->noteNetworkAvailability(false);
    store->noteNetworkAvailability(true);
    EXPECT_EQ(store->networkRecoveryGeneration(), 1);
    EXPECT_EQ(store->lastNetworkAvailable(), true);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PresetStoreTest, EmptyDraftsWithoutKeysAreRemovedAtStart) {
    // z has a blank address and no model, and b has a model that is just a line break; both count
    // as empty. keyed is just as empty but owns a key, and full has its fields filled in.
    storePresets({presetJson(QStringLiteral("z"), QStringLiteral(" "), QString()),
                  presetJson(QStringLiteral("keyed"), QString(), QString()),
                  presetJson(QStringLiteral("full")),
                  presetJson(QStringLiteral("b"), QString(), QStringLiteral("\\n"))},
                 QStringLiteral("z"));
    keychain.items[kCanonical] = QStringLiteral(R"({"keyed":"sk-k"})");
    auto store = launch();
    // The ids come back sorted and not in list order, where z stands before b.
    EXPECT_EQ(store->removeEmptyDraftsWithoutAPIKeys(),
              (QStringList{QStringLiteral("b"), QStringLiteral("z")}));
    EXPECT_EQ(ids(*store), (QStringList{QStringLiteral("keyed"), QStringLiteral("full")}));
    // z was the active preset, so its removal moves the choice to the official one.
    EXPECT_EQ(store->activeId(), kBuiltIn);
    // The cleaned list is written at once; otherwise the drafts would return at the next launch.
    EXPECT_EQ(storedIds(), ids(*store));
    EXPECT_TRUE(store->removeEmptyDraftsWithoutAPIKeys().isEmpty());
}

// A removal whose key the keyring kept leaves that key behind, recorded; the next start removes it, or logs
// why it could not. A list of presets the file could not give back removes nothing: the keys may be theirs.
TEST_F(PresetStoreTest, KeysOfPresetsThatAreGoneAreRemovedAtStart) {
    // keysAfter is the whole map expected afterwards. A null logged means that the case must write
    // no line at all and try no save.
    const struct {
        const char* name;
        bool presetsUnreadable;
        std::optional<SecretStatus> saveFault;
        QString keysAfter;
        const char* logged;
    } cases[] = {
        {"removed", false, std::nullopt, QStringLiteral(R"({"a":"ka"})"), "keys of removed presets removed"},
        {"keyring refuses", false, st::kAuthFailed, QStringLiteral(R"({"a":"ka","gone":"kg"})"),
         "preset key removal failed"},
        {"presets unreadable", true, std::nullopt, QStringLiteral(R"({"a":"ka","gone":"kg"})"), nullptr},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        defaults.remove(kPresetsKey);
        // Records gone as a preset that was removed while its key stayed, the state a removal with
        // the result removedKeyKept leaves for the next start.
        defaults.setData(kKeysToRemoveKey, R"(["gone"])");
        keychain.saveFaults.clear();
        keychain.saves.clear();
        log.clear();
        if (example.presetsUnreadable) {
            // Bytes that are no list. Without knowing which presets exist, the store cannot tell
            // that the key of gone is unused.
            defaults.setData(kPresetsKey, QByteArray("{ not a list"));
        } else {
            storePresets({presetJson(QStringLiteral("a"))});
        }
        keychain.items[kCanonical] = QStringLiteral(R"({"a":"ka","gone":"kg"})");
        if (example.saveFault) {
            keychain.saveFaults[kCanonical] = *example.saveFault;
        }
        auto store = launch();
        store->removeKeysOfNoPreset();
        // Compared as maps, so the order of entries and the spacing in the stored text don't
        // matter.
        EXPECT_EQ(storedKeys(), decodeKeyMap(example.keysAfter));
        if (example.logged == nullptr) {
            EXPECT_TRUE(keychain.saves.isEmpty());
            EXPECT_EQ(log.lineCount(), 0) << log.lines().join(u'\n').toStdString();
        } else {
            EXPECT_EQ(log.entries(QLatin1String(example.logged)).size(), 1)
                << log.lines().join(u'\n').toStdString();
        }
        // A finished removal must not be logged again. At most one and not exactly one, because
        // the other two cases write no such line.
        store->removeKeysOfNoPreset(); // once is enough
        EXPECT_LE(log.entries(QStringLiteral("keys of removed presets removed")).size(), 1);
    }
}

// Starts as the application makes them, over a settings file on disk: the stored state is read and
// normalised, empty drafts go and recorded removals lose their keys.
class PresetStoreStartTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the directory, the path and the keychain
    // are ready for the seeding.
    PresetStoreStartTest() { seed(); }

    /// Configurations A (active) and B with their keys.
    void seed() {
        // Tests that loop over damages seed again for each one. Copies left by the previous damage
        // would spoil the count, and an old settings file would mix into the new one.
        for (const auto& copy : copiesAside()) {
            QFile::remove(dir.filePath(copy));
        }
        QFile::remove(path);
        // A store of its own, gone at the end of seed, so a start opens the file afresh and shares
        // no memory with it.
        DefaultsStore defaults(path);
        defaults.setData(kPresetsKey,
                         arrayOf({presetJson(QStringLiteral("A")), presetJson(QStringLiteral("B"))}));
        defaults.setString(kActiveKey, QStringLiteral("A"));
        keychain.items[kCanonical] = QStringLiteral(R"({"A":"ka","B":"kb"})");
        keychain.removes.clear();
    }

    using Afterwards = std::function<void(DefaultsStore&, PresetStore&)>;
    // Performs one complete start, then runs the given actions while the settings and the store
    // are still alive. Both are gone when it returns, so what a later start finds can only come
    // from the file and the keychain.
    void start(const Afterwards& afterwards = {}) {
        DefaultsStore defaults(
            path, [this](const QString& warning) { log.logger().write(LogLevel::Warn, warning, {}); });
        PresetStore store(PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}});
        // The order matters: the list is normalised first, then empty drafts go, and only then are
        // recorded removals compared with the presets that are left.
        EXPECT_TRUE(store.migrateIfNeeded());
        (void)store.removeEmptyDraftsWithoutAPIKeys();
        store.removeKeysOfNoPreset();
        // Copied out because the store ends with this call, and taken before the actions: it tells
        // what the start found, even if an action replaces the list.
        unreadable = store.unreadableList();
        if (afterwards) {
            afterwards(defaults, store);
        }
    }

    // A missing or undecodable item gives an empty map, so a comparison with the expected keys
    // fails whichever way they were lost.
    [[nodiscard]] ApiKeyMap keysInKeyring() const {
        const auto it = keychain.items.find(kCanonical);
        return it == keychain.items.end() ? ApiKeyMap{} : decodeKeyMap(it->second).value_or(ApiKeyMap{});
    }
    [[nodiscard]] QStringList copiesAside() const {
        return QDir(dir.path()).entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::Files);
    }

    QTemporaryDir dir;
    // Built from dir, which therefore has to be declared before it.
    QString path = dir.path() + QStringLiteral("/defaults.json");
    VirtualClock clock;
    test::CapturingLogger log{clock};
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    std::optional<PresetStore::UnreadableList> unreadable;
};

// A list that was lost, cut or emptied says nothing of what the user removed: two starts, with the
// first-run screens' write between them, leave every key where it was.
TEST_F(PresetStoreStartTest, KeysStayWhenTheListIsLostCutOrEmpty) {
    const ApiKeyMap allKeys{{QStringLiteral("A"), QStringLiteral("ka")},
                            {QStringLiteral("B"), QStringLiteral("kb")}};
    // The first 60 bytes end inside the provider value of A, so the list is no longer JSON and B
    // is gone altogether.
    const QByteArray cut =
        arrayOf({presetJson(QStringLiteral("A")), presetJson(QStringLiteral("B"))}).left(60);
    // A case damages either the list, through a settings store, or the file itself when damage is
    // null. The two differ in who notices: the preset store reports an unreadable list, while a
    // damaged file is met by the settings store and leaves listUnreadable false.
    const struct {
        const char* name;
        std::function<void(DefaultsStore&)> damage;
        bool listUnreadable;            // told, and left as it was
        int copies;                     // of the settings file, kept aside
        const char* fileText = nullptr; // written over the file instead (with a stray byte when none)
    } cases[] = {
        {"a stray byte after the file's last brace", nullptr, false, 1},
        // The settings store copies its file at each start that finds the undecodable value.
        {"a list the settings store cannot decode", nullptr, false, 2,
         R"({"quillorane.activePreset": {"string": "A"}, "quillorane.presets": {"data": "%%%"}})"},
        {"a cut list", [&](DefaultsStore& d) { d.setData(kPresetsKey, cut); }, true, 1},
        {"an empty list, the active entry naming A", [](DefaultsStore& d) { d.setData(kPresetsKey, "[]"); },
         false, 0},
        {"no list, the active entry naming A", [](DefaultsStore& d) { d.remove(kPresetsKey); }, false, 0},
        {"a list of the wrong kind", [](DefaultsStore& d) { d.setString(kPresetsKey, QStringLiteral("[]")); },
         true, 1},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        seed();
        log.clear();
        keychain.saves.clear();
        // Stays empty when the file itself was damaged; it is compared only in the cases where the
        // list is unreadable.
        std::optional<DefaultsStore::Value> listBefore;
        if (example.damage) {
            DefaultsStore defaults(path);
            example.damage(defaults);
            // Taken after the damage, since the damaged entry is what has to survive.
            listBefore = defaults.object(kPresetsKey);
        } else {
            QFile file(path);
            // WriteOnly empties the file before the given text goes in; Append keeps it and adds
            // one x behind the closing brace.
            ASSERT_TRUE(file.open(example.fileText ? QIODevice::WriteOnly : QIODevice::Append));
            file.write(example.fileText ? example.fileText : "x");
        }

        // Writes an unrelated entry after the first start has met the damage. The second start
        // then reads what that write left behind, so damage that was silently dropped in between
        // would show.
        start([](DefaultsStore& defaults, PresetStore&) {
            defaults.setBool(QStringLiteral("quillorane.onboardingCompleted"), true);
        });
        EXPECT_EQ(keysInKeyring(), allKeys);
        // A second start is needed because keys could go here if the first one had stored a
        // shortened list as the truth.
        start();
        EXPECT_EQ(keysInKeyring(), allKeys);
        EXPECT_TRUE(keychain.removes.isEmpty());
        EXPECT_TRUE(log.entries(QStringLiteral("keys of removed presets removed")).isEmpty());

        EXPECT_EQ(copiesAside().size(), example.copies) << copiesAside().join(u' ').toStdString();
        EXPECT_EQ(unreadable.has_value(), example.listUnreadable);
        // Each of the two starts finds the same unreadable list and logs it, so two lines are
        // expected, even though the file is copied once.
        EXPECT_EQ(log.entries(QStringLiteral("preset list unreadable; left as it is")).size(),
                  example.listUnreadable ? 2 : 0);
        if (example.listUnreadable) {
            // Neither the two starts nor the unrelated write may replace an unreadable list; it
            // may still hold what the user needs.
            EXPECT_EQ(DefaultsStore(path).object(kPresetsKey), listBefore);
        }
        if (example.fileText) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The value that could not be decoded has to survive in the file word for word,
            // although another entry was written to it.
            EXPECT_TRUE(file.readAll().contains(R"("quillorane.presets": {"data": "%%%"})"));
        }
    }
}

TEST_F(PresetStoreStartTest, AnUnreadableListIsCopiedAsideOnceAndReplacedOnlyByTheUsersOwn) {
    {
        DefaultsStore defaults(path);
        // The list breaks off within its first element, and the keys of A and B stay in the
        // keychain.
        defaults.setData(kPresetsKey, "[{\"id\":\"A\"");
    }
    start();
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(unreadable->reason, QStringLiteral("not JSON"));
    EXPECT_TRUE(unreadable->copy.contains(QStringLiteral("kept as"))) << unreadable->copy.toStdString();
    ASSERT_EQ(copiesAside().size(), 1);
    // The copy opens as a settings file of its own and still holds the broken bytes, so the user's
    // data can be taken from it.
    EXPECT_EQ(DefaultsStore(dir.filePath(copiesAside().first())).data(kPresetsKey),
              QByteArray("[{\"id\":\"A\""));
    start([](DefaultsStore&, PresetStore& store) {
        const auto same = store.setActive(kBuiltIn); // already so: nothing written
        EXPECT_TRUE(same.ok() && !same.value());
        APIPreset preset;
        preset.id = QStringLiteral("C");
        preset.baseURL = QStringLiteral("https://api.example.com/v1");
        preset.modelName = QStringLiteral("gpt-4o");
        // Saving a configuration is the user's own act, and it is what finally replaces the
        // unreadable list.
        EXPECT_TRUE(store.saveConfiguration(preset, QStringLiteral("kc"), true).ok());
    });
    // Still set, because start notes it before the save above runs.
    EXPECT_TRUE(unreadable.has_value());
    EXPECT_TRUE(unreadable->copy.isEmpty()); // the same list was kept by the first start
    EXPECT_EQ(copiesAside().size(), 1);
    start();
    // The third start finds the list that the save wrote, with C in it, and has nothing to report.
    EXPECT_FALSE(unreadable.has_value());
    // A and B are no longer listed, but the user never removed them, so their keys stay beside the
    // new one of C.
    EXPECT_EQ(keysInKeyring().size(), 3U);
}

// A key goes only with a configuration the user removed: at once, or at a later start when the keyring
// kept it.
TEST_F(PresetStoreStartTest, TheKeyOfARemovedConfigurationIsStillRemoved) {
    // The keyring can be read but refuses writes, so the removal below goes through without its
    // key.
    keychain.saveFaults[kCanonical] = st::kAuthFailed;
    start([](DefaultsStore&, PresetStore& store) {
        const auto removal = store.remove(QStringLiteral("A"));
        EXPECT_TRUE(removal.ok() && removal.value() == PresetStore::Removal::removedKeyKept);
    });
    // Both keys are still there. What the next start needs to know is in the settings, as the
    // store that did the removal is gone.
    EXPECT_EQ(keysInKeyring().size(), 2U);
    keychain.saveFaults.clear();
    // Removes A's key from the record alone; B is still listed and keeps its own.
    start();
    EXPECT_EQ(keysInKeyring(), (ApiKeyMap{{QStringLiteral("B"), QStringLiteral("kb")}}));
    EXPECT_EQ(log.entries(QStringLiteral("keys of removed presets removed")).size(), 1);

    // With the keyring working again, the key of B goes together with its preset and needs no
    // later start.
    start([](DefaultsStore&, PresetStore& store) {
        const auto removal = store.remove(QStringLiteral("B"));
        EXPECT_TRUE(removal.ok() && removal.value() == PresetStore::Removal::removed);
    });
    EXPECT_TRUE(keysInKeyring().empty());
    start();
    // The log runs on through all the starts, so still one line means that this start had nothing
    // left to remove.
    EXPECT_EQ(log.entries(QStringLiteral("keys of removed presets removed")).size(), 1);
    // The record itself is gone once its keys are, so it cannot touch a key saved later under the
    // same id.
    EXPECT_FALSE(DefaultsStore(path).hasObject(kKeysToRemoveKey));
}

} // namespace
} // namespace quill
