/*
 * Checks what FileLook reports about a path and what FileGate's calls answer for it, using real
 * entries made in temporary folders. Small helpers make the entries, record their lstat data and
 * fold a call's result into one Answer, so a single table can state the expected outcomes for many
 * kinds of entry. For each row the test looks and reads first and opens for appending last,
 * because appending may create the file. A second test checks exact bytes, the size limit and the
 * wording of descriptions.
 */
#include "core/files/FileGate.h"

#include "support/TempDir.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill {
namespace {

using Kind = FileLook::Kind;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The ASSERT macros return from this function only, which is why it returns void; a caller goes on
// with the failure recorded. The file is flushed and closed when `file` goes out of scope, so
// later reads see the whole content.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = native(path);
    // Strictly less keeps room for the terminating zero, which is already in place because the
    // address was value-initialised and memcpy copies only the bytes of the name.
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // bind creates the entry in the file system, and that entry outlives the descriptor: after the
    // close below there is still a socket at the path.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

/// What lstat says of a path: kind and permission bits, inode and size; none when nothing is there.
std::optional<std::tuple<mode_t, ino_t, off_t>> entry(const QString& path) {
    struct stat status {};
    // lstat does not follow links, so for a link this records the link itself and not its target.
    // st_mode carries the file type along with the permission bits, so an entry replaced by one of
    // another kind no longer compares equal.
    if (::lstat(native(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return std::tuple{status.st_mode, status.st_ino, status.st_size};
}

/// What each call answered: the bytes read, nothing there, or a refusal for what is there or by the system.
enum class Answer { bytes, absent, foreign, system };

template <typename T> Answer answerOf(const Result<T, FileRefusal>& result) {
    if (!result.ok()) {
        return result.error().foreign() ? Answer::foreign : Answer::system;
    }
    // An opened descriptor is itself the success, so this type has no absent answer. The read
    // calls succeed with an empty value when nothing is there, and only that separates absent from
    // bytes.
    if constexpr (std::is_same_v<T, UniqueFd>) {
        return Answer::bytes;
    } else {
        return result.value() ? Answer::bytes : Answer::absent;
    }
}

/// Runs `call` and fails the test, instead of hanging, when it waits.
template <typename Call> auto withinSeconds(Call call) {
    // The launch policy matters: a deferred task would not start until get(), and wait_for would
    // report `deferred` instead of timing the call.
    auto running = std::async(std::launch::async, call);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the call waited";
    return running.get();
}

// Every kind of thing a path can hold, and what each way of opening it answers: only a regular file, or
// nothing, is ever opened, a link only where it is followed, a FIFO never waited for; and whatever was
// refused is still there, as it was.
TEST(FileGate, OpensOnlyARegularFileAndLeavesEverythingElseAsItIs) {
    constexpr qint64 kLargest = 64;
    struct Row {
        const char* name;
        std::function<void(const QString& path, const QString& folder)> make;
        Kind kind;
        bool link;
        Answer follow;  // read, links followed
        Answer refuse;  // read, links refused
        Answer head;    // the first bytes
        Answer append;  // opened for appending
        bool rootReads; // root passes the permission check: skipped then
    };
    const auto fifo = [](const QString& path, const QString&) {
        ASSERT_EQ(::mkfifo(native(path).constData(), 0600), 0);
    };
    // Builds a row's `make` function. The target is stored in the link as written, so a relative
    // name resolves against the folder holding the link, the same place where makeTarget puts its
    // file. An empty makeTarget leaves the target uncreated, as needed for /dev/null, a dangling
    // link and a loop.
    const auto linkTo = [](const char* target, std::function<void(const QString&)> makeTarget) {
        return [target, makeTarget](const QString& path, const QString& folder) {
            if (makeTarget) {
                makeTarget(folder + u'/' + QLatin1String(target));
            }
            ASSERT_EQ(::symlink(target, native(path).constData()), 0);
        };
    };
    // The path under test always ends in "file", so a link whose target is "file" points to itself
    // and loops. "too large" holds 65 bytes against a limit of 64: a whole read refuses it, while
    // reading the head or appending does not depend on that limit. With nothing at the path,
    // appending answers bytes because it creates the file, but a dangling link is refused.
    const Row rows[] = {
        {"nothing", [](const QString&, const QString&) {}, Kind::missing, false, Answer::absent,
         Answer::absent, Answer::absent, Answer::bytes, false},
        {"regular file", [](const QString& p, const QString&) { writeBytes(p, "{}"); }, Kind::regular, false,
         Answer::bytes, Answer::bytes, Answer::bytes, Answer::bytes, false},
        {"too large", [](const QString& p, const QString&) { writeBytes(p, QByteArray(kLargest + 1, 'x')); },
         Kind::regular, false, Answer::foreign, Answer::foreign, Answer::bytes, Answer::bytes, false},
        {"folder",
         [](const QString& p, const QString&) { ASSERT_EQ(::mkdir(native(p).constData(), 0700), 0); },
         Kind::directory, false, Answer::foreign, Answer::foreign, Answer::foreign, Answer::foreign, false},
        {"FIFO", fifo, Kind::fifo, false, Answer::foreign, Answer::foreign, Answer::foreign, Answer::foreign,
         false},
        {"socket", [](const QString& p, const QString&) { makeSocket(p); }, Kind::socket, false,
         Answer::foreign, Answer::foreign, Answer::foreign, Answer::foreign, false},
        {"link to a regular file", linkTo("target", [](const QString& t) { writeBytes(t, "{}"); }),
         Kind::regular, true, Answer::bytes, Answer::foreign, Answer::foreign, Answer::foreign, false},
        {"link to a FIFO", linkTo("target", [fifo](const QString& t) { fifo(t, {}); }), Kind::fifo, true,
         Answer::foreign, Answer::foreign, Answer::foreign, Answer::foreign, false},
        {"link to a device", linkTo("/dev/null", {}), Kind::device, true, Answer::foreign, Answer::foreign,
         Answer::foreign, Answer::foreign, false},
        {"link that loops", linkTo("file", {}), Kind::linkLoop, true, Answer::foreign, Answer::foreign,
         Answer::foreign, Answer::foreign, false},
        {"link to nothing", linkTo("target", {}), Kind::missing, true, Answer::absent, Answer::foreign,
         Answer::foreign, Answer::foreign, false},
        {"mode 0000",
         [](const QString& p, const QString&) {
             writeBytes(p, "{}");
             // Looking needs no read permission on the file, so the kind is still regular; opening
             // it is what the system denies, hence Answer::system and not foreign.
             ASSERT_EQ(::chmod(native(p).constData(), 0), 0);
         },
         Kind::regular, false, Answer::system, Answer::system, Answer::system, Answer::system, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rootReads && ::geteuid() == 0) {
            continue; // root opens a file of mode 0000; ordinary users, who run the application, do not
        }
        // A new folder per row keeps entries apart: several rows use the same names "file" and
        // "target", and mkfifo, mkdir and symlink fail on a name already taken.
        QTemporaryDir folder;
        const QString path = folder.path() + QStringLiteral("/file");
        row.make(path, folder.path());
        // Taken after the entry is made and before any call under test, so a later difference
        // comes from those calls.
        const auto before = entry(path);

        const auto look = FileLook::at(path);
        EXPECT_EQ(look.kind, row.kind);
        EXPECT_EQ(look.link, row.link);
        EXPECT_EQ(
            answerOf(withinSeconds([&] { return FileGate::read(path, kLargest, FileGate::Links::follow); })),
            row.follow);
        EXPECT_EQ(
            answerOf(withinSeconds([&] { return FileGate::read(path, kLargest, FileGate::Links::refuse); })),
            row.refuse);
        EXPECT_EQ(answerOf(withinSeconds([&] { return FileGate::readHead(path, 8); })), row.head);
        EXPECT_EQ(entry(path), before) << "a look or a read changed what was there";

        // Must come after the reads: in the "nothing" row this creates the file, and the reads
        // would then no longer answer absent.
        EXPECT_EQ(answerOf(withinSeconds([&] { return FileGate::openForAppend(path); })), row.append);
        // Only the "nothing" row gets in here; the dangling link is also Kind::missing but has
        // `link` set, and has to stay unchanged.
        if (row.kind == Kind::missing && !row.link) {
            ASSERT_TRUE(entry(path).has_value());
            EXPECT_EQ(std::get<0>(*entry(path)), S_IFREG | 0600); // made, private
        } else {
            // The size is part of the comparison, so this also shows that opening an existing
            // regular file to append does not truncate it.
            EXPECT_EQ(entry(path), before) << "opening to append changed what was there";
        }
    }
}

TEST(FileGate, ReadsWhatARegularFileHoldsAndTellsWhatElseIsThere) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/file");
    writeBytes(path, "0123456789");
    // The limit is inclusive: 10 bytes pass with a limit of 10, and the same file is refused below
    // with a limit of 9.
    const auto whole = FileGate::read(path, 10, FileGate::Links::refuse);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*whole.value(), "0123456789");
    const auto head = FileGate::readHead(path, 4);
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(*head.value(), "0123");
    const auto large = FileGate::read(path, 9, FileGate::Links::refuse);
    ASSERT_FALSE(large.ok());
    EXPECT_EQ(large.error().reason, QStringLiteral("10 bytes, more than 9"));

    const QString fifo = folder.path() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", native(folder.path() + QStringLiteral("/link")).constData()), 0);
    // The link names itself as its target, so following it never reaches a file.
    ASSERT_EQ(::symlink("loop", native(folder.path() + QStringLiteral("/loop")).constData()), 0);
    EXPECT_EQ(FileLook::at(fifo).description(), QStringLiteral("a FIFO"));
    // The description joins two facts: that the path is a link, and the kind of what it leads to.
    EXPECT_EQ(FileLook::at(folder.path() + QStringLiteral("/link")).description(),
              QStringLiteral("a link to a FIFO"));
    EXPECT_EQ(FileLook::at(folder.path() + QStringLiteral("/loop")).description(),
              QStringLiteral("a link that loops"));
}

} // namespace
} // namespace quill
