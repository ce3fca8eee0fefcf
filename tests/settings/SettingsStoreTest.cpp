/*
 * Checks what a SettingsStore does to the record in a DefaultsStore when it is built, read without
 * writing, or updated. A test plants raw JSON under kKey, builds the store and compares settings()
 * with the record as stored. Construction loads, repairs and writes back, so planting must come
 * first, and readStored must run before it where the original record matters. The last two tests
 * swap the write call for one that fails on demand and compare memory, file and callbacks
 * afterwards.
 */
#include "settings/SettingsStore.h"

#include "settings/QtPrinters.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quill {
namespace {

const QString kKey = SettingsStore::defaultKey();
// Built from kKey, so it must stay below it: namespace-scope objects of one file are initialised
// in the order they are written.
const QString kFlag = SettingsStore::migrationFlagKey(kKey);

// Edits the JSON of a default record rather than an AppSettings, so a test can plant values the
// typed fields cannot hold, such as "sepia" as an appearance mode. Fields the edit leaves alone
// keep their defaults.
QByteArray recordWith(const std::function<void(QJsonObject&)>& edit) {
    auto object = AppSettings().toJson();
    edit(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

AppSettings storedRecord(const DefaultsStore& defaults) {
    const auto decoded = AppSettings::decode(defaults.data(kKey).value_or(QByteArray()));
    // The fallback returned next is a default-constructed record, which could match what the
    // caller expects, so this expectation is what fails the test when nothing decodable was
    // stored.
    EXPECT_TRUE(decoded.ok());
    return decoded.ok() ? decoded.value() : AppSettings();
}

TEST(SettingsStore, EmptyDefaultsGetTheDefaultRecordAndTheFlag) {
    DefaultsStore defaults;
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings(), AppSettings::defaults());
    EXPECT_EQ(storedRecord(defaults), AppSettings::defaults());
    EXPECT_EQ(defaults.boolean(kFlag), true);
    EXPECT_FALSE(defaults.hasObject(SettingsStore::unreadableKey(kKey)));
}

TEST(SettingsStore, MigrationTable) {
    const auto optionD = HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(2));
    // The returned edit copies h, because it runs in the loop below, after the temporary passed by
    // a row is gone.
    const auto hotkey = [](const HotKeyConfig& h) {
        return [h](QJsonObject& o) { o.insert(QStringLiteral("hotkey"), h.toJson()); };
    };
    const auto urlAndModel = [](QString url, const char* model) {
        return [url, model](QJsonObject& o) {
            o.insert(QStringLiteral("baseURL"), url);
            o.insert(QStringLiteral("modelName"), QLatin1String(model));
        };
    };
    struct Row {
        const char* name;
        bool alreadyMigrated;
        std::function<void(QJsonObject&)> edit;
        std::function<void(const AppSettings&)> check;
    };
    const QString legacy0 = QLatin1String(service::kLegacyBaseURLs[0]);
    const QString legacy1 = QLatin1String(service::kLegacyBaseURLs[1]);
    const Row rows[] = {
        {"⌥D becomes the double tap of command", false, hotkey(optionD),
         [](const AppSettings& s) { EXPECT_EQ(s.hotkey, HotKeyConfig()); }},
        {"⌥D chosen after the migration stays", true, hotkey(optionD),
         [optionD](const AppSettings& s) { EXPECT_EQ(s.hotkey, optionD); }},
        {"⌥⇧D is never migrated", false, hotkey(HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(10))),
         [](const AppSettings& s) {
             // Modifiers 10 contain the 2 of ⌥D plus another bit (10 = 2 + 8), so the migration
             // has to match the whole chord and not just test for that bit.
             EXPECT_EQ(s.hotkey, HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(10)));
         }},
        {"legacy URL and model", false, urlAndModel(legacy0, "deepseek-chat"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.baseURL, service::officialBaseURL());
             EXPECT_EQ(s.modelName, QStringLiteral("deepseek-flash"));
         }},
        {"second legacy URL", false, urlAndModel(legacy1, "qwen3.7-flash"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.baseURL, service::officialBaseURL());
             EXPECT_EQ(s.modelName, QStringLiteral("deepseek-flash"));
         }},
        {"official URL with a legacy model", false, urlAndModel(service::officialBaseURL(), "qwen3.6-flash"),
         [](const AppSettings& s) { EXPECT_EQ(s.modelName, QStringLiteral("deepseek-flash")); }},
        {"custom URL keeps a legacy model", false,
         urlAndModel(QStringLiteral("https://x.test/v1"), "deepseek-chat"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.baseURL, QStringLiteral("https://x.test/v1"));
             // The same model name is replaced when the URL is a legacy one. Legacy URLs are
             // compared as exact text, so the extra slash in the next row makes that address a
             // custom one too and its model is left alone.
             EXPECT_EQ(s.modelName, QStringLiteral("deepseek-chat"));
         }},
        {"legacy URL with a trailing slash is not legacy", false,
         urlAndModel(legacy0 + u'/', "deepseek-chat"),
         [](const AppSettings& s) { EXPECT_EQ(s.modelName, QStringLiteral("deepseek-chat")); }},
        {"realtime forced on", false,
         [](QJsonObject& o) { o.insert(QStringLiteral("realtimeEnabled"), false); },
         [](const AppSettings& s) { EXPECT_TRUE(s.realtimeEnabled); }},
        {"kaomoji style becomes dots with custom feedback", false,
         [](QJsonObject& o) {
             o.insert(QStringLiteral("inlineLoadingStyle"), QStringLiteral("randomKaomoji"));
             o.insert(QStringLiteral("customInlineFeedbackEnabled"), false);
         },
         [](const AppSettings& s) {
             EXPECT_EQ(s.inlineLoadingStyle, InlineLoadingStyle::dots);
             EXPECT_TRUE(s.customInlineFeedbackEnabled);
         }},
        {"custom preference mode becomes automatic, text stays", false,
         [](QJsonObject& o) {
             o.insert(QStringLiteral("englishExpressionPreferenceMode"), QStringLiteral("custom"));
             o.insert(QStringLiteral("customEnglishExpressionPreference"), QStringLiteral("be terse"));
         },
         [](const AppSettings& s) {
             EXPECT_EQ(s.englishExpressionPreferenceMode, EnglishExpressionPreferenceMode::automatic);
             EXPECT_EQ(s.customEnglishExpressionPreference, QStringLiteral("be terse"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DefaultsStore defaults;
        defaults.setData(kKey, recordWith(row.edit));
        if (row.alreadyMigrated) {
            defaults.setBool(kFlag, true);
        }
        // Taken before the construction, which rewrites the record and sets the flag. Read
        // afterwards, it would see an already repaired record, and the comparison below would say
        // nothing about the repair in readStored.
        const auto readOnly = SettingsStore::readStored(defaults);
        SettingsStore store(defaults);
        row.check(store.settings());
        EXPECT_EQ(readOnly, store.settings()); // the read-only path repairs the same way
        EXPECT_EQ(storedRecord(defaults), store.settings());
        EXPECT_EQ(defaults.boolean(kFlag), true);
    }
}

TEST(SettingsStore, UnreadableRecordIsKeptAsideBeforeTheDefaultsReplaceIt) {
    // The 30 bytes have lost the closing brace, so no JSON object can be parsed from them.
    const QByteArray newer = recordWith([](QJsonObject&) {}).left(30); // truncated
    DefaultsStore defaults;
    defaults.setData(kKey, newer);
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings(), AppSettings::defaults());
    EXPECT_EQ(storedRecord(defaults), AppSettings::defaults());
    EXPECT_EQ(defaults.data(SettingsStore::unreadableKey(kKey)), newer);

    // A later construction finds a readable record and leaves the kept copy alone.
    SettingsStore again(defaults);
    EXPECT_EQ(defaults.data(SettingsStore::unreadableKey(kKey)), newer);
}

TEST(SettingsStore, EachUnreadableRecordIsKeptUpToFive) {
    DefaultsStore defaults;
    for (int i = 1; i <= 7; ++i) {
        defaults.setData(kKey, "damaged " + QByteArray::number(i));
        SettingsStore store(defaults);
    }
    // Place 1 is the newest copy: after seven rounds it holds "damaged 7" (8 - 1) and place 5
    // holds "damaged 3" (8 - 5), so the two oldest have been dropped.
    for (int place = 1; place <= SettingsStore::kKeptUnreadableRecords; ++place) {
        EXPECT_EQ(defaults.data(SettingsStore::olderUnreadableKey(kKey, place)),
                  "damaged " + QByteArray::number(8 - place));
    }
    EXPECT_FALSE(defaults.hasObject(SettingsStore::olderUnreadableKey(kKey, 6)));
}

TEST(SettingsStore, ARecordWithOneBadFieldKeepsTheOthers) {
    DefaultsStore defaults;
    defaults.setData(kKey, recordWith([](QJsonObject& o) {
                         o.insert(QStringLiteral("historyRetention"), 42);
                         o.insert(QStringLiteral("appearanceMode"), QStringLiteral("sepia"));
                     }));
    SettingsStore store(defaults);
    EXPECT_EQ(store.settings().historyRetention, 42);
    EXPECT_EQ(store.settings().appearanceMode, AppearanceMode::system);
    // Beside a field that could not be read, the retention is not known to be the user's until they set
    // one; then it holds, also through later loads that still keep the unread value.
    EXPECT_EQ(SettingsStore::readStoredRetention(defaults, kKey), std::nullopt);
    // Parsed as raw JSON, because decoding turns the unread "sepia" into system and would hide
    // whether the stored text survived the construction.
    const auto stored = QJsonDocument::fromJson(defaults.data(kKey).value_or(QByteArray())).object();
    EXPECT_EQ(stored.value(QStringLiteral("appearanceMode")), QStringLiteral("sepia"));
    EXPECT_FALSE(defaults.hasObject(SettingsStore::unreadableKey(kKey)));
    ASSERT_TRUE(store.update([](AppSettings& s) { s.historyRetention = 50; }).ok());
    EXPECT_EQ(SettingsStore::readStoredRetention(defaults, kKey), 50);
    // Built only for what its constructor does to defaults: another load must not turn the 50 back
    // into nullopt.
    const SettingsStore reloaded(defaults);
    EXPECT_EQ(SettingsStore::readStoredRetention(defaults, kKey), 50);
}

TEST(SettingsStore, ReadStoredWritesNothing) {
    DefaultsStore defaults;
    const QByteArray stored =
        recordWith([](QJsonObject& o) { o.insert(QStringLiteral("historyRetention"), 42); });
    defaults.setData(kKey, stored);
    EXPECT_EQ(SettingsStore::readStored(defaults).historyRetention, 42);
    EXPECT_EQ(defaults.data(kKey), stored);
    EXPECT_FALSE(defaults.hasObject(kFlag));

    DefaultsStore empty;
    EXPECT_EQ(SettingsStore::readStored(empty), AppSettings::defaults());
    // Damaged bytes give the defaults as well, but unlike a construction this read leaves them in
    // place and files no copy.
    defaults.setData(kKey, QByteArray("not json"));
    EXPECT_EQ(SettingsStore::readStored(defaults), AppSettings::defaults());
    EXPECT_EQ(defaults.data(kKey), QByteArray("not json"));
    EXPECT_FALSE(defaults.hasObject(SettingsStore::unreadableKey(kKey)));
}

TEST(SettingsStore, UpdateStoresThenReportsOnlyRealChanges) {
    DefaultsStore defaults;
    SettingsStore store(defaults);
    // Holds the stored bytes as they were when the callback ran. Looking only after update has
    // returned could not tell whether the write came before or after the call.
    std::vector<QByteArray> storedAtCallback;
    std::vector<AppSettings> reported;
    store.setOnChange([&](const AppSettings& s) {
        storedAtCallback.push_back(defaults.data(kKey).value_or(QByteArray()));
        reported.push_back(s);
    });

    // Each edit ends in the settings the store already holds, the second and third because update
    // normalises the edited record: realtimeEnabled goes back to true and the preference mode to
    // what it was.
    const std::function<void(AppSettings&)> noChanges[] = {
        [](AppSettings&) {},
        [](AppSettings& s) { s.realtimeEnabled = false; }, // normalised back: no change
        [](AppSettings& s) { s.englishExpressionPreferenceMode = EnglishExpressionPreferenceMode::custom; },
    };
    for (const auto& edit : noChanges) {
        // The result has two layers: ok() tells whether the update succeeded, value() whether it
        // changed anything. An edit without effect is a success holding false.
        const auto stored = store.update(edit);
        ASSERT_TRUE(stored.ok());
        EXPECT_FALSE(stored.value());
    }
    EXPECT_TRUE(reported.empty());

    const auto stored = store.update([](AppSettings& s) { s.showInDock = false; });
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored.value());
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_FALSE(reported[0].showInDock);
    EXPECT_EQ(storedAtCallback[0], reported[0].encode()); // persisted before the callback

    ASSERT_TRUE(store
                    .update([](AppSettings& s) {
                        s.inlineLoadingStyle = InlineLoadingStyle::randomKaomoji;
                        // Thirteen characters: the line break is removed first, leaving the twelve
                        // letters a to l, then the text is cut to ten, "abcdefghij". Cutting first
                        // would leave only "abcdefghi".
                        s.customInlineLoadingText = QStringLiteral("a\nbcdefghijkl");
                    })
                    .ok());
    ASSERT_EQ(reported.size(), 2U);
    EXPECT_EQ(store.settings().inlineLoadingStyle, InlineLoadingStyle::randomKaomoji); // kept until next load
    EXPECT_EQ(store.settings().customInlineLoadingText, QStringLiteral("abcdefghij"));
    EXPECT_EQ(storedRecord(defaults), store.settings());
}

TEST(SettingsStore, ReplacingTheRecordBehavesLikeAnEdit) {
    DefaultsStore defaults;
    SettingsStore store(defaults);
    int calls = 0;
    store.setOnChange([&](const AppSettings&) { ++calls; });

    auto copy = store.settings();
    EXPECT_FALSE(store.update(copy).value());
    // The first construction has already set the migration flag, so this ⌥D counts as a choice and
    // later loads do not migrate it.
    copy.hotkey = HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(2));
    EXPECT_TRUE(store.update(copy).value());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(store.update(copy).value());
    EXPECT_EQ(calls, 1);

    // ⌥D set by the user survives later constructions.
    SettingsStore later(defaults);
    EXPECT_EQ(later.settings().hotkey, copy.hotkey);
}

// A config folder that takes no write (read-only, full): the change is undone, so that what the
// application uses is what the next start loads, the caller learns why, and the services hear nothing.
// Once the folder takes writes again the same change is stored.
TEST(SettingsStore, AChangeTheFileDidNotTakeIsUndoneAndItsCauseAnswered) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    // The writer below captures this by reference, so it must outlive defaults. Flipping it makes
    // writes fail or work without rebuilding the store.
    bool readOnly = false;
    DefaultsStore defaults(path, {}, AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                               if (readOnly) {
                                   errno = EROFS;
                                   // Typed as ssize_t because the lambda declares no return type,
                                   // so both returns must have the type of ::write, which also
                                   // reports failure as -1 with errno set.
                                   return ssize_t{-1};
                               }
                               return ::write(fd, data, size);
                           }));
    SettingsStore store(defaults);
    int calls = 0;
    store.setOnChange([&calls](const AppSettings&) { ++calls; });
    const auto hideFromDock = [](AppSettings& s) { s.showInDock = false; };

    readOnly = true;
    // The second round catches a change left in memory: if the refused edit had stayed in the
    // settings, repeating it would look like no change and be answered with success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto refused = store.update(hideFromDock);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().contains(QString::fromLocal8Bit(std::strerror(EROFS))))
            << refused.error().toStdString();
        EXPECT_TRUE(store.settings().showInDock);
        EXPECT_EQ(calls, 0);
        // A new DefaultsStore on the same path shows what the next start would load, independent
        // of anything defaults holds.
        EXPECT_TRUE(SettingsStore::readStored(DefaultsStore(path)).showInDock);
    }

    readOnly = false;
    const auto stored = store.update(hideFromDock);
    ASSERT_TRUE(stored.ok());
    EXPECT_TRUE(stored.value());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(store.settings().showInDock);
    EXPECT_FALSE(SettingsStore::readStored(DefaultsStore(path)).showInDock);
}

// A start whose own write failed leaves the file holding the user's record while the store holds it too; a
// change back to a default must still be written (or refused and told), not taken for no change.
TEST(SettingsStore, AChangeBackToADefaultAfterAFailedStartIsStoredOrRefused) {
    const struct {
        const char* name;
        std::function<void(QJsonObject&)> stored;
        std::function<void(AppSettings&)> backToDefault;
        std::function<bool(const AppSettings&)> isDefault;
    } rows[] = {
        {"shuangpin", [](QJsonObject& o) { o.insert(QStringLiteral("shuangpin"), true); },
         [](AppSettings& s) { s.shuangpin = false; }, [](const AppSettings& s) { return !s.shuangpin; }},
        {"retention", [](QJsonObject& o) { o.insert(QStringLiteral("historyRetention"), 500); },
         [](AppSettings& s) { s.historyRetention = AppSettings::defaults().historyRetention; },
         [](const AppSettings& s) { return s.historyRetention == AppSettings::defaults().historyRetention; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        {
            // Uses the ordinary writer, in a block of its own so that the seeding store is gone
            // before the failing one opens the file.
            DefaultsStore seed(path);
            auto record = QJsonDocument::fromJson(AppSettings::defaults().encode()).object();
            row.stored(record);
            // Only the record is seeded, not the migration flag, so the start that follows has
            // something to write and meets the failure.
            seed.setData(SettingsStore::defaultKey(), QJsonDocument(record).toJson(QJsonDocument::Compact));
        }
        bool readOnly = true; // from before the start
        DefaultsStore defaults(path, {}, AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                                   if (readOnly) {
                                       errno = EACCES;
                                       return ssize_t{-1};
                                   }
                                   return ::write(fd, data, size);
                               }));
        SettingsStore store(defaults);
        // The user's value must be loaded although the start could not write. Were the default in
        // memory already, the update below would change nothing and prove nothing.
        ASSERT_FALSE(row.isDefault(store.settings()));
        int calls = 0;
        store.setOnChange([&calls](const AppSettings&) { ++calls; });

        const auto refused = store.update(row.backToDefault);
        ASSERT_FALSE(refused.ok());
        EXPECT_FALSE(row.isDefault(store.settings()));
        EXPECT_FALSE(row.isDefault(SettingsStore::readStored(DefaultsStore(path))));
        EXPECT_EQ(calls, 0);

        readOnly = false;
        const auto stored = store.update(row.backToDefault);
        ASSERT_TRUE(stored.ok());
        // A false here would mean the edit was taken for no change, leaving for example a
        // retention of 500 in the file for the next start.
        EXPECT_TRUE(stored.value());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(row.isDefault(store.settings()));
        EXPECT_TRUE(row.isDefault(SettingsStore::readStored(DefaultsStore(path))));
    }
}

} // namespace
} // namespace quill
