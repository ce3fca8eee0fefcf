/*
 * Tests SystemKeychainAccessor on top of SecretServiceStore against a running keyring. The tests
 * mostly go through the accessor and use the store directly where they need a raw item or a raw
 * status. Helper calls on the session bus lock and unlock the default collection, which the
 * accessor is not asked to do. Throughout, a missing item, an unreadable item and a locked
 * collection must stay three different outcomes.
 */
#include "platform/secret/SecretServiceStore.h"
#include "settings/SystemKeychainAccessor.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <gtest/gtest.h>

// A Secret Service secret as it travels on the bus: (session, parameters, value, content type).
struct BusSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(BusSecret)

QDBusArgument& operator<<(QDBusArgument& argument, const BusSecret& secret) {
    // The fields travel as one D-Bus structure of the type (oayays). Order and types are the wire
    // format, so both operators and the struct have to change together.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BusSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace quill {
namespace {

namespace st = secret_status;

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");

class KeychainDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_KEYRING") != QLatin1String("1")) {
            GTEST_SKIP() << "no unlocked gnome-keyring in this session: run the test inside "
                            "tests/desktop/session on a machine with gnome-keyring installed";
        }
    }

    // Fresh account names, so that runs never see each other's items.
    static QString account(const char* name) {
        // The random part also keeps an item left behind by an aborted run from disturbing the
        // next one.
        return QStringLiteral("quillorane.test.%1.%2")
            .arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::WithoutBraces));
    }

    static QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
        message.setArguments(arguments);
        // The call blocks until the reply comes. A D-Bus failure is returned as an error message
        // and not thrown, so callers have to look at the reply's type or arguments.
        return QDBusConnection::sessionBus().call(message);
    }

    static QString defaultCollection() {
        const auto reply = call(kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        // An error reply carries no object path, so value(0) falls back to a default and the path
        // comes out empty; the test checks for that before it locks anything.
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    static void lock(const QString& collection) {
        const auto reply =
            call(kServicePath, QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                 {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
        // ASSERT macros return from the enclosing function without a value, so these helpers have
        // to be void. A failure ends the helper but not the test that called it.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // gnome-keyring unlocks without a prompter only through its own interface, with the password sent
    // in a plain session on the same connection.
    static void unlock(const QString& collection) {
        // QtDBus can marshal a custom type inside a QVariant only after this registration, so it
        // has to come before the call that sends the secret.
        qDBusRegisterMetaType<BusSecret>();
        const auto opened = call(kServicePath, QStringLiteral("org.freedesktop.Secret.Service"),
                                 QStringLiteral("OpenSession"),
                                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        // OpenSession answers with two values, the algorithm's output and then the session's path,
        // hence index 1. The secret names that session so that the keyring knows how its value is
        // encoded.
        const BusSecret secret{opened.arguments().value(1).value<QDBusObjectPath>(),
                               {},
                               qgetenv("QUILL_DESKTOP_KEYRING_PASSWORD"),
                               QStringLiteral("text/plain")};
        const auto reply =
            call(kServicePath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                 QStringLiteral("UnlockWithMasterPassword"),
                 {QVariant::fromValue(QDBusObjectPath(collection)), QVariant::fromValue(secret)});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Members are built in declaration order, and the accessor is constructed from the store, so
    // the store has to come first.
    secret::SecretServiceStore store;
    SystemKeychainAccessor keychain{store};
};

TEST_F(KeychainDesktopTest, StoresReadsUpdatesAndDeletesThroughTheKeyring) {
    const auto key = account("roundtrip");

    // A missing item is a successful load that holds nullopt, not an error.
    ASSERT_TRUE(keychain.load(key).ok());
    EXPECT_EQ(keychain.load(key).value(), std::nullopt);

    EXPECT_EQ(keychain.save(key, QStringLiteral("  sk-first \n")), st::kSuccess);
    // White space around the key does not survive the round trip: "  sk-first \n" is read back as
    // "sk-first".
    EXPECT_EQ(keychain.loadWithStatus(key), (KeychainRead{QStringLiteral("sk-first"), st::kSuccess}));

    EXPECT_EQ(keychain.save(key, QStringLiteral("密钥-second")), st::kSuccess);
    EXPECT_EQ(keychain.loadWithStatus(key), (KeychainRead{QStringLiteral("密钥-second"), st::kSuccess}));
    // A plain add refuses an account that exists, so the second save above must have replaced the
    // value of the existing item.
    EXPECT_EQ(store.add(key, "again"), st::kDuplicateItem); // updated in place, not added twice

    EXPECT_EQ(keychain.remove(key), st::kSuccess);
    EXPECT_TRUE(keychain.loadWithStatus(key).isNotFound());
    // Removing an item that is already gone counts as success, so callers need not check for it
    // first.
    EXPECT_EQ(keychain.remove(key), st::kSuccess);
}

TEST_F(KeychainDesktopTest, AnItemThatIsNotTextIsUnreadableNotMissing) {
    const auto key = account("binary");
    // The store is used directly because the accessor saves only text. The length is given since
    // the data contains a zero byte, and 0xff can never occur in UTF-8, so decoding has to fail.
    ASSERT_EQ(store.add(key, QByteArray("\xff\xfe\x00\x01", 4)), st::kSuccess);

    const auto loaded = keychain.load(key);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), st::kDecode);
    // An item that cannot be decoded can still be deleted, which leaves the user a way to get rid
    // of it.
    EXPECT_EQ(keychain.remove(key), st::kSuccess);
}

TEST_F(KeychainDesktopTest, ALockedCollectionIsAFailureNeverAMissingItem) {
    const auto stored = account("locked");
    const auto missing = account("missing");
    ASSERT_EQ(keychain.save(stored, QStringLiteral("sk-keep")), st::kSuccess);
    const auto collection = defaultCollection();
    ASSERT_FALSE(collection.isEmpty());

    // Between lock and unlock the results are only collected; the checks follow later, so that a
    // failing one cannot leave the collection locked for other tests.
    lock(collection);
    const auto storedRead = keychain.loadWithStatus(stored);
    const auto missingRead = keychain.loadWithStatus(missing);
    const auto overwrite = keychain.save(stored, QStringLiteral("sk-replacement"));
    const auto removal = keychain.remove(stored);
    unlock(collection);

    EXPECT_EQ(storedRead.status, st::kInteractionNotAllowed);
    // Even an account that was never stored reports the lock here. If it reported "not found", a
    // caller could take a locked keyring for one without a key.
    EXPECT_EQ(missingRead.status, st::kInteractionNotAllowed);
    // For writes only the failure is fixed, not the status code that describes it.
    EXPECT_NE(overwrite, st::kSuccess);
    EXPECT_NE(removal, st::kSuccess);
    // Reading the old value shows that the refused save and removal changed nothing, and also that
    // the unlocking worked.
    EXPECT_EQ(keychain.loadWithStatus(stored), (KeychainRead{QStringLiteral("sk-keep"), st::kSuccess}));
    EXPECT_EQ(keychain.remove(stored), st::kSuccess);
}

} // namespace
} // namespace quill
