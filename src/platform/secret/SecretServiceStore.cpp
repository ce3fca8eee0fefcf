/*
 * Runs each read, update, add or remove as one short-lived Session: connect to the Secret Service,
 * search for the items of one service and account, then act on what was found. A CancelAfter
 * thread starts with the Session and shares one GCancellable with its calls, so a single deadline
 * covers the whole operation, not each call. Failures leave as a status, because statusOf
 * translates each GError before it is freed. The store itself keeps just the service name and the
 * timeout, so one operation leaves nothing behind for the next.
 */
#include "platform/secret/SecretServiceStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <libsecret/secret.h>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace quill::secret {

namespace {

namespace status = secret_status;

// These deleters need no null check, since unique_ptr calls its deleter only for a pointer that is
// not null.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Only the attribute pair addresses an item, so items written by other tools with the same pair match.
const SecretSchema* schema() {
    // Static, so the returned pointer stays valid until the program ends. The entry with the null
    // name ends the attribute list.
    static const SecretSchema kSchema = {
        "org.quillorane.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &kSchema;
}

// Looks at the domain first, because an error code has a meaning only within its domain. A null
// error, an unlisted domain and an unlisted D-Bus or libsecret code all become kInternal.
SecretStatus statusFromError(const GError* error) {
    if (error == nullptr) {
        return status::kInternal;
    }
    if (error->domain == G_IO_ERROR) {
        // No session bus, a refused connection, a time-out: nobody to ask.
        return error->code == G_IO_ERROR_CANCELLED ? status::kUserCanceled : status::kNotAvailable;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return status::kAuthFailed;
        // No owner, no answer or a failed start of the service: in each case nobody answered the
        // request.
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return status::kNotAvailable;
        default:
            return status::kInternal;
        }
    }
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return status::kInteractionNotAllowed;
        case SECRET_ERROR_NO_SUCH_OBJECT: // e.g. the default alias names a collection that is gone
            return status::kNotAvailable;
        case SECRET_ERROR_ALREADY_EXISTS:
            return status::kDuplicateItem;
        default:
            return status::kInternal;
        }
    }
    return status::kInternal;
}

// The owned items of one search; unlocked ones first so that callers can stop at the first.
class ItemList {
public:
    ItemList() = default;
    // Takes over the list and the one reference that each node holds, so the caller must free
    // neither. Lock state is read once here; an item that is locked later stays in `m_unlocked`,
    // and the call that uses it then reports the error.
    explicit ItemList(GList* list) {
        for (GList* node = list; node != nullptr; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            (secret_item_get_locked(item) ? m_locked : m_unlocked).emplace_back(item);
        }
        g_list_free(list); // the items' references now belong to the vectors
    }
    [[nodiscard]] bool empty() const { return m_unlocked.empty() && m_locked.empty(); }
    [[nodiscard]] const std::vector<GObjectPtr<SecretItem>>& unlocked() const { return m_unlocked; }
    [[nodiscard]] bool anyLocked() const { return !m_locked.empty(); }

private:
    std::vector<GObjectPtr<SecretItem>> m_unlocked;
    std::vector<GObjectPtr<SecretItem>> m_locked;
};

/// Cancels the calls of one operation when they have not ended by the deadline: a Secret Service that
/// takes the calls and never answers (a stopped or wedged daemon) holds the caller that long at most,
/// instead of the bus's 25 s for each of the several calls of one operation.
class CancelAfter {
public:
    // wait_for returns the predicate, so false means that the time ran out with no stop requested,
    // and only then is anything cancelled. Destroying the object early requests the stop, which
    // wakes the wait at once, so an operation that takes 50 ms does not sit out the rest of 3000.
    // The cancellable is a bare pointer and must outlive this object.
    CancelAfter(GCancellable* cancellable, std::chrono::milliseconds timeout)
        : m_thread([this, cancellable, timeout](std::stop_token stop) {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, stop, timeout, [&stop] { return stop.stop_requested(); })) {
                // Set before the cancel, so that a call cut short by it already finds passed()
                // true when its error is translated.
                m_passed.store(true);
                g_cancellable_cancel(cancellable);
            }
        }) {}

    [[nodiscard]] bool passed() const { return m_passed.load(); }

private:
    // Only the waiting thread takes it: the condition variable needs a lock to wait with, and the
    // flag that other threads read is atomic.
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::atomic<bool> m_passed{false};
    std::jthread m_thread; // last: stopped and joined before the rest goes
};

// One connected operation: the shared service proxy with an open session, and the item search.
class Session {
public:
    // Members are set up in declaration order, so the clock already runs while the connection is
    // made: with a timeout of 3000 ms and a connect that takes 1000, the search and all later
    // calls share the remaining 2000. When connecting fails, `m_service` stays null and `m_status`
    // says why, so connected() must be checked before search() or absenceStatus().
    Session(const QString& service, const QString& account, std::chrono::milliseconds timeout)
        : m_serviceName(service.toUtf8())
        , m_account(account.toUtf8())
        , m_cancellable(g_cancellable_new())
        , m_deadline(std::make_unique<CancelAfter>(m_cancellable.get(), timeout)) {
        GError* error = nullptr;
        m_service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable(), &error));
        if (!m_service) {
            m_status = statusOf(error);
            g_clear_error(&error);
        }
    }

    /// Every call of the operation takes it: cancelled at the deadline.
    [[nodiscard]] GCancellable* cancellable() const { return m_cancellable.get(); }

    /// A call cut at the deadline found nobody to ask, as a missing service does; not a cancellation.
    [[nodiscard]] SecretStatus statusOf(const GError* error) const {
        // The deadline is asked first because a call it cut fails with G_IO_ERROR_CANCELLED, which
        // statusFromError would turn into kUserCanceled. Any other error that arrives after the
        // deadline gets the same kNotAvailable.
        return m_deadline->passed() ? status::kNotAvailable : statusFromError(error);
    }

    [[nodiscard]] bool connected() const { return m_service != nullptr; }
    // Says something only when connected() is false; otherwise it is kSuccess.
    [[nodiscard]] SecretStatus connectStatus() const { return m_status; }
    [[nodiscard]] SecretService* service() const { return m_service.get(); }

    [[nodiscard]] HashTablePtr attributes() const {
        return HashTablePtr(secret_attributes_build(schema(), "service", m_serviceName.constData(), "account",
                                                    m_account.constData(), nullptr));
    }

    /// Every matching item, locked ones included; the status of the search.
    [[nodiscard]] SecretStatus search(ItemList& items, bool loadSecrets) const {
        GError* error = nullptr;
        // Without SECRET_SEARCH_ALL libsecret stops at the first match, and the callers could not
        // tell a locked copy beside an unlocked one. No unlock flag is passed, so locked items
        // come back locked.
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                          (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
        // The temporary attribute table lives until the end of this statement and so outlasts the
        // blocking call.
        GList* found = secret_service_search_sync(m_service.get(), schema(), attributes().get(), flags,
                                                  cancellable(), &error);
        if (error != nullptr) {
            // `owned` frees the error at the end of the block, after statusOf has read it. The
            // caller's `items` is left as it was.
            const ErrorPtr owned(error);
            g_list_free_full(found, g_object_unref);
            return statusOf(error);
        }
        items = ItemList(found);
        return status::kSuccess;
    }

    /// Why a search found nothing: "not found" only when the default collection could have shown the
    /// item, i.e. it is unlocked or there is none.
    [[nodiscard]] SecretStatus absenceStatus() const {
        GError* error = nullptr;
        const GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            m_service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable(), &error));
        // A null collection without an error means that no default is set, which is an answer and
        // not a failure, so the error is tested first.
        if (error != nullptr) {
            const ErrorPtr owned(error);
            return statusOf(error);
        }
        if (collection && secret_collection_get_locked(collection.get())) {
            return status::kInteractionNotAllowed;
        }
        return status::kItemNotFound;
    }

private:
    QByteArray m_serviceName;
    QByteArray m_account;
    GObjectPtr<GCancellable> m_cancellable;
    // Declared after `m_cancellable` so that it is destroyed before it: its thread uses that
    // pointer and must be joined before our reference is dropped.
    std::unique_ptr<CancelAfter> m_deadline;
    GObjectPtr<SecretService> m_service;
    SecretStatus m_status = status::kSuccess;
};

// The size is passed along, so zero bytes inside the data are kept. libsecret copies the bytes, so
// `data` need not outlive the value.
ValuePtr makeValue(const QByteArray& data) {
    return ValuePtr(secret_value_new(data.constData(), data.size(), "text/plain"));
}

} // namespace

SecretServiceStore::SecretServiceStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout) {}

SecretRead SecretServiceStore::read(const QString& account) {
    const Session session(m_service, account, m_timeout);
    if (!session.connected()) {
        return {session.connectStatus(), {}};
    }
    ItemList items;
    // The secrets are requested with the search, so the chosen item normally arrives with its
    // value and needs no separate load.
    if (const auto searched = session.search(items, true); searched != status::kSuccess) {
        return {searched, {}};
    }
    if (items.empty()) {
        return {session.absenceStatus(), {}};
    }
    // Reached only with at least one match, so here all of them are locked. A single unlocked
    // match is enough to go on, whatever else is locked.
    if (items.unlocked().empty()) {
        return {status::kInteractionNotAllowed, {}};
    }
    // Borrowed: `items` holds the reference and must stay alive while `item` is used.
    SecretItem* item = items.unlocked().front().get();
    ValuePtr value(secret_item_get_secret(item));
    if (!value) {
        GError* error = nullptr;
        if (!secret_item_load_secret_sync(item, session.cancellable(), &error)) {
            const ErrorPtr owned(error);
            return {session.statusOf(error), {}};
        }
        // The load reports only success or failure, so the value has to be fetched from the item
        // again.
        value.reset(secret_item_get_secret(item));
        if (!value) {
            return {status::kInternal, {}};
        }
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Copied by length while `value` still owns the bytes: zero bytes survive, and an empty secret
    // is a success with empty data.
    return {status::kSuccess, QByteArray(bytes, static_cast<qsizetype>(length))};
}

SecretStatus SecretServiceStore::update(const QString& account, const QByteArray& data) {
    const Session session(m_service, account, m_timeout);
    if (!session.connected()) {
        return session.connectStatus();
    }
    ItemList items;
    // The old secret is about to be replaced, so it is not loaded.
    if (const auto searched = session.search(items, false); searched != status::kSuccess) {
        return searched;
    }
    if (items.empty()) {
        return session.absenceStatus();
    }
    if (items.unlocked().empty()) {
        return status::kInteractionNotAllowed;
    }
    GError* error = nullptr;
    // Writes the first unlocked match only; further copies keep their data. The temporary value
    // lives until the call has returned.
    if (!secret_item_set_secret_sync(items.unlocked().front().get(), makeValue(data).get(),
                                     session.cancellable(), &error)) {
        const ErrorPtr owned(error);
        return session.statusOf(error);
    }
    return status::kSuccess;
}

SecretStatus SecretServiceStore::add(const QString& account, const QByteArray& data) {
    const Session session(m_service, account, m_timeout);
    if (!session.connected()) {
        return session.connectStatus();
    }
    ItemList items;
    if (const auto searched = session.search(items, false); searched != status::kSuccess) {
        return searched;
    }
    // Checked before storing because secret_service_store_sync replaces an item with equal
    // attributes instead of refusing it. A locked match counts as a duplicate too, although read
    // and update could not use it.
    if (!items.empty()) {
        return status::kDuplicateItem;
    }
    // The label is what keyring programs display; searches go by the attributes, so its wording
    // does not affect which items are found.
    const auto label = QStringLiteral("Quillorane (%1)").arg(account).toUtf8();
    GError* error = nullptr;
    if (!secret_service_store_sync(session.service(), schema(), session.attributes().get(),
                                   SECRET_COLLECTION_DEFAULT, label.constData(), makeValue(data).get(),
                                   session.cancellable(), &error)) {
        const ErrorPtr owned(error);
        return session.statusOf(error);
    }
    return status::kSuccess;
}

SecretStatus SecretServiceStore::remove(const QString& account) {
    const Session session(m_service, account, m_timeout);
    if (!session.connected()) {
        return session.connectStatus();
    }
    ItemList items;
    if (const auto searched = session.search(items, false); searched != status::kSuccess) {
        return searched;
    }
    if (items.empty()) {
        return session.absenceStatus();
    }
    // Deletes every unlocked match, not just the first: with two unlocked copies and one locked,
    // both are deleted and the answer is kInteractionNotAllowed. An error ends the loop at once,
    // and copies deleted before it stay deleted.
    for (const auto& item : items.unlocked()) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(item.get(), session.cancellable(), &error)) {
            const ErrorPtr owned(error);
            return session.statusOf(error);
        }
    }
    // A locked copy is still there: the item is not gone.
    return items.anyLocked() ? status::kInteractionNotAllowed : status::kSuccess;
}

} // namespace quill::secret
