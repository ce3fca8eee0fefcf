#include "core/defaults/DefaultsStore.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The kept copies of `path`, oldest first.
QStringList keptCopies(const QString& path) {
    const QFileInfo info(path);
    QStringList copies;
    for (const auto& name : info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable*")},
                                                         QDir::Files, QDir::Name)) {
        copies.append(info.absoluteDir().filePath(name));
    }
    return copies;
}

TEST(DefaultsStore, TypedValuesRoundTripThroughTheFile) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/cfg/quillorane/defaults.json");
    {
        DefaultsStore store(path);
        store.setData(QStringLiteral("d"), QByteArray("\x00\x01{", 3));
        store.setString(QStringLiteral("s"), QStringLiteral("中文 \"q\""));
        store.setInteger(QStringLiteral("i"), 9'007'199'254'740'993LL);
        store.setDouble(QStringLiteral("f"), 0.1);
        store.setBool(QStringLiteral("b"), true);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
        EXPECT_TRUE(store.lastWriteError().isEmpty());
    }
    DefaultsStore reopened(path);
    EXPECT_EQ(reopened.data(QStringLiteral("d")), QByteArray("\x00\x01{", 3));
    EXPECT_EQ(reopened.string(QStringLiteral("s")), QStringLiteral("中文 \"q\""));
    EXPECT_EQ(reopened.integer(QStringLiteral("i")), 9'007'199'254'740'993LL);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("f")), 0.1);
    EXPECT_EQ(reopened.boolean(QStringLiteral("b")), true);
    EXPECT_FALSE(reopened.hasObject(QStringLiteral("gone")));
    // Kinds stay apart: a string is not an integer, but integers read as doubles.
    EXPECT_FALSE(reopened.integer(QStringLiteral("s")).has_value());
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("i")), 9'007'199'254'740'993.0);

    EXPECT_EQ(test::unixMode(path), 0600);
    EXPECT_EQ(test::unixMode(QFileInfo(path).absolutePath()), 0700);
}

TEST(DefaultsStore, UnreadableFileIsKeptAsideNotOverwritten) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    QStringList warned;
    DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
    EXPECT_FALSE(store.hasObject(QStringLiteral("x")));
    store.setBool(QStringLiteral("x"), false);

    const auto kept = keptCopies(path);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(kept.first()), QByteArray("{ not json"));
    EXPECT_EQ(DefaultsStore(path).boolean(QStringLiteral("x")), false);
    ASSERT_EQ(warned.size(), 1);
    EXPECT_TRUE(warned.first().contains(kept.first()));
}

TEST(DefaultsStore, EveryDamagedFileKeepsItsOwnCopyUpToFive) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    for (int i = 0; i < 7; ++i) {
        writeFile(path, "{ damaged " + QByteArray::number(i));
        DefaultsStore store(path);
        store.setBool(QStringLiteral("x"), true);
    }
    const auto kept = keptCopies(path);
    ASSERT_EQ(kept.size(), DefaultsStore::kKeptUnreadableCopies);
    for (int i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(readFile(kept[i]), "{ damaged " + QByteArray::number(i + 2)); // the newest five
    }
}

TEST(DefaultsStore, AnUndecodableValueIsCopiedAsideAndWrittenBackUnchanged) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    const QByteArray original = R"({"record":{"data":"eyJh*"},"n":{"integer":4}})"; // '*' is not base64
    writeFile(path, original);
    QStringList warned;
    DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
    EXPECT_EQ(store.integer(QStringLiteral("n")), 4);
    EXPECT_FALSE(store.hasObject(QStringLiteral("record")));
    ASSERT_EQ(warned.size(), 1);
    EXPECT_TRUE(warned.first().contains(QStringLiteral("record")));
    const auto kept = keptCopies(path);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(kept.first()), original);

    store.setInteger(QStringLiteral("n"), 5); // other writes keep the raw value
    EXPECT_TRUE(readFile(path).contains("eyJh*"));
    store.setData(QStringLiteral("record"), QByteArray("{}")); // a new value replaces it
    EXPECT_EQ(DefaultsStore(path).data(QStringLiteral("record")), QByteArray("{}"));
}

TEST(DefaultsStore, EntriesNotUnderstoodAreWrittenBackByteForByte) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    struct Probe {
        const char* key;
        QByteArray raw; // the value exactly as it stands in the file
    };
    const Probe probes[] = {
        {"fraction", R"({"integer":1.5})"},
        {"huge exponent", R"({"integer": 1e300})"},
        {"too big", R"({"integer":123456789012345678901234567890})"},
        {"unpadded data", R"({"data":"YQ"})"},
        {"not base64", R"({"data":"!!"})"},
        {"unknown kind", R"({ "date" : "2024-01-01T00:00:00Z" })"},
        {"wrong type", R"({"bool":"yes"})"},
        {"two kinds", R"({"string":"a","integer":1})"},
        {"array", R"([1, 2.50, "x\"y"])"},
        {"null", "null"},
    };
    QByteArray file = "{\"understood\": {\"integer\": 7}";
    for (const auto& probe : probes) {
        file += ",\n  \"" + QByteArray(probe.key) + "\":" + probe.raw;
    }
    writeFile(path, file + "}");

    {
        DefaultsStore store(path);
        EXPECT_EQ(store.integer(QStringLiteral("understood")), 7);
        store.setBool(QStringLiteral("written"), true);
    }
    DefaultsStore reloaded(path); // and once more, from what the first store wrote
    reloaded.setBool(QStringLiteral("written"), false);
    const auto written = readFile(path);
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.key);
        EXPECT_FALSE(reloaded.hasObject(QString::fromLatin1(probe.key)));
        EXPECT_TRUE(written.contains("\"" + QByteArray(probe.key) + "\": " + probe.raw))
            << written.toStdString();
    }
    EXPECT_EQ(reloaded.integer(QStringLiteral("understood")), 7);
    EXPECT_EQ(reloaded.boolean(QStringLiteral("written")), false);
}

TEST(DefaultsStore, AFileThatCannotBeReadIsNeitherMovedNorOverwritten) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    // A folder in the file's place fails the read itself, as a permission or disk error would.
    ASSERT_TRUE(QDir().mkpath(path));
    QStringList warned;
    DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
    store.setInteger(QStringLiteral("n"), 1);
    EXPECT_EQ(store.integer(QStringLiteral("n")), 1); // runs in memory
    EXPECT_FALSE(store.lastWriteError().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(keptCopies(path).isEmpty());
    EXPECT_EQ(warned.size(), 1);
}

TEST(DefaultsStore, AFolderTheUserMadeReadOnlyStaysSo) {
    test::ScopedXdgHome home;
    const auto folder = home.path() + QStringLiteral("/cfg");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup));
    DefaultsStore store(folder + QStringLiteral("/defaults.json"));
    store.setBool(QStringLiteral("x"), true);
    EXPECT_EQ(test::unixMode(folder), 0500); // others lose access, the owner gains none
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every save replaces the file; a value set to what the file already holds leaves it alone.
TEST(DefaultsStore, OnlyAChangedValueRewritesTheFile) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/cfg/quillorane/defaults.json");
    const auto fileId = [&path] {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    DefaultsStore store(path);
    store.setBool(QStringLiteral("b"), true);
    store.setString(QStringLiteral("s"), QStringLiteral("x"));
    const struct {
        const char* what;
        std::function<void()> set;
        bool rewritten;
    } cases[] = {
        {"same Boolean", [&store] { store.setBool(QStringLiteral("b"), true); }, false},
        {"same string", [&store] { store.setString(QStringLiteral("s"), QStringLiteral("x")); }, false},
        {"other string", [&store] { store.setString(QStringLiteral("s"), QStringLiteral("y")); }, true},
        {"same number of another kind", [&store] { store.setInteger(QStringLiteral("b"), 1); }, true},
        {"new key", [&store] { store.setBool(QStringLiteral("n"), false); }, true},
    };
    for (const auto& example : cases) {
        const auto before = fileId();
        ASSERT_NE(before, ino_t(0));
        example.set();
        EXPECT_EQ(fileId() != before, example.rewritten) << example.what;
    }
    EXPECT_EQ(DefaultsStore(path).string(QStringLiteral("s")), QStringLiteral("y"));
}

/// The files of a folder, hidden ones included.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A settings file the user made read-only (itself, or behind a link) says "do not change this": a change is
// refused with its cause and taken back, the file keeps its bytes and its mode. The mode is what counts, so
// this holds for a privileged user as well.
TEST(DefaultsStore, AFileTheUserMadeReadOnlyIsNeitherReplacedNorMadeWritable) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "behind a link" : "the file itself");
        test::ScopedXdgHome home;
        const auto folder = home.path() + QStringLiteral("/cfg");
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto target =
            folder + (linked ? QStringLiteral("/dotfiles.json") : QStringLiteral("/defaults.json"));
        const auto path = folder + QStringLiteral("/defaults.json");
        const QByteArray stored = R"({"n":{"integer":1}})";
        writeFile(target, stored);
        if (linked) {
            ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles.json"), path));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);

        DefaultsStore store(path);
        EXPECT_EQ(store.integer(QStringLiteral("n")), 1);
        const auto refused = store.commit({{QStringLiteral("n"), qint64{2}}});
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().contains(QString::fromLocal8Bit(std::strerror(EACCES))))
            << refused.error().toStdString();
        EXPECT_EQ(store.integer(QStringLiteral("n")), 1);
        store.setInteger(QStringLiteral("other"), 3);
        EXPECT_FALSE(store.lastWriteError().isEmpty());

        EXPECT_EQ(readFile(target), stored);
        EXPECT_EQ(test::unixMode(target), 0444);
        EXPECT_EQ(QFileInfo(path).isSymLink(), linked);
        EXPECT_EQ(filesIn(folder).size(), linked ? 2 : 1); // no temporary file left
        ::chmod(QFile::encodeName(target).constData(), 0600);
    }
}

// A settings file linked into a dotfiles folder stays linked: a damaged target is kept aside beside itself
// and every later save lands in the target, also through a relative link and a chain of two.
TEST(DefaultsStore, ALinkedSettingsFileStaysLinked) {
    struct Row {
        const char* name;
        QByteArray stored;      // the target's content before the store opens it
        bool damaged;           // so that it is kept aside
        const char* linkTarget; // relative to the settings folder
        bool chained;           // the settings file links to a second link that links to the target
    };
    const Row rows[] = {
        {"damaged target", "{ not json", true, "../dotfiles/quillorane.json", false},
        {"target with an undecodable value", R"({"record":{"data":"*"}})", true,
         "../dotfiles/quillorane.json", false},
        {"sound target", R"({"kept":{"integer":4}})", false, "../dotfiles/quillorane.json", false},
        {"damaged target behind two links", "{ not json", true, "../dotfiles/quillorane.json", true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedXdgHome home;
        const auto root = home.path() + QStringLiteral("/case%1").arg(++n);
        const auto settings = root + QStringLiteral("/cfg");
        const auto dotfiles = root + QStringLiteral("/dotfiles");
        ASSERT_TRUE(QDir().mkpath(settings) && QDir().mkpath(dotfiles));
        const auto target = dotfiles + QStringLiteral("/quillorane.json");
        const auto path = settings + QStringLiteral("/defaults.json");
        writeFile(target, row.stored);
        if (row.chained) {
            ASSERT_TRUE(
                QFile::link(QString::fromLatin1(row.linkTarget), settings + QStringLiteral("/middle")));
            ASSERT_TRUE(QFile::link(QStringLiteral("middle"), path));
        } else {
            ASSERT_TRUE(QFile::link(QString::fromLatin1(row.linkTarget), path));
        }

        QStringList warned;
        DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
        store.setInteger(QStringLiteral("n"), 1);
        store.setInteger(QStringLiteral("n"), 2);
        EXPECT_TRUE(store.lastWriteError().isEmpty()) << store.lastWriteError().toStdString();

        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(target).canonicalFilePath());
        const auto written = QJsonDocument::fromJson(readFile(target)).object();
        EXPECT_EQ(written.value(QStringLiteral("n")).toObject().value(QStringLiteral("integer")).toInt(), 2);
        EXPECT_EQ(test::unixMode(target), 0600);
        // Nothing left behind in either folder: no temporary file, no copy beside the link.
        QStringList expectedLinks{QStringLiteral("defaults.json")};
        if (row.chained) {
            expectedLinks.append(QStringLiteral("middle"));
        }
        EXPECT_EQ(filesIn(settings), expectedLinks);
        const auto kept = keptCopies(target);
        if (row.damaged) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(readFile(kept.first()), row.stored);
            EXPECT_EQ(test::unixMode(kept.first()), 0600);
            EXPECT_EQ(filesIn(dotfiles),
                      (QStringList{QStringLiteral("quillorane.json"), QFileInfo(kept.first()).fileName()}));
            ASSERT_EQ(warned.size(), 1);
            EXPECT_TRUE(warned.first().contains(kept.first())) << warned.first().toStdString();
        } else {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(filesIn(dotfiles), QStringList{QStringLiteral("quillorane.json")});
            EXPECT_EQ(
                written.value(QStringLiteral("kept")).toObject().value(QStringLiteral("integer")).toInt(), 4);
        }
    }
}

// A disk that takes no more bytes (the kernel's own answer, from /dev/full): the save fails whole, the file
// keeps its last content, and the cause is told once, by its name.
TEST(DefaultsStore, AFullDiskIsToldByItsCauseAndLeavesTheFileAsItWas) {
    test::ScopedXdgHome home;
    const auto folder = home.path() + QStringLiteral("/cfg");
    const auto path = folder + QStringLiteral("/defaults.json");
    bool full = false;
    AtomicFileWriter writer([&full](int fd, const void* data, size_t size) -> ssize_t {
        if (!full) {
            return ::write(fd, data, size);
        }
        const int device = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        const auto written = ::write(device, data, size);
        const int code = errno;
        ::close(device);
        errno = code;
        return written;
    });
    QStringList warned;
    DefaultsStore store(
        path, [&warned](const QString& message) { warned.append(message); }, writer);
    store.setInteger(QStringLiteral("n"), 1);
    const auto before = readFile(path);
    ASSERT_FALSE(before.isEmpty());

    full = true;
    store.setInteger(QStringLiteral("n"), 2);
    store.setInteger(QStringLiteral("n"), 3);
    const QString cause = QString::fromLocal8Bit(std::strerror(ENOSPC)); // "No space left on device"
    EXPECT_TRUE(store.lastWriteError().contains(cause)) << store.lastWriteError().toStdString();
    ASSERT_EQ(warned.size(), 1); // the same cause is not told again
    EXPECT_TRUE(warned.first().contains(path)) << warned.first().toStdString();
    EXPECT_TRUE(warned.first().contains(cause)) << warned.first().toStdString();
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("defaults.json")}); // no temporary file left

    full = false; // room again: the next change saves everything held
    store.setBool(QStringLiteral("b"), true);
    EXPECT_TRUE(store.lastWriteError().isEmpty());
    EXPECT_EQ(DefaultsStore(path).integer(QStringLiteral("n")), 3);
}

// A settings path that is a link to something that is no regular file, or a link that loops, is the user's
// (a dotfiles manager's): neither the link nor what it leads to is moved or written through. It is told once,
// and the store runs on defaults without writing.
TEST(DefaultsStore, ALinkToWhatIsNoSettingsFileIsLeftAsItIs) {
    const struct {
        const char* name;
        const char* target; // relative to the settings folder
        std::function<void(const QString& target)> make;
        const char* told;
    } rows[] = {
        {"link to a FIFO", "pipe",
         [](const QString& t) { ASSERT_EQ(::mkfifo(QFile::encodeName(t).constData(), 0600), 0); },
         "a link to a FIFO"},
        {"link to a folder", "folder", [](const QString& t) { ASSERT_TRUE(QDir().mkpath(t)); },
         "a link to a folder"},
        {"link to a device", "/dev/null", {}, "a link to a device"},
        {"link that loops", "defaults.json", {}, "a link that loops"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScopedXdgHome home;
        const auto path = home.path() + QStringLiteral("/defaults.json");
        const auto target = QDir(home.path()).absoluteFilePath(QString::fromLatin1(row.target));
        if (row.make) {
            row.make(target);
        }
        ASSERT_EQ(::symlink(row.target, QFile::encodeName(path).constData()), 0);
        struct stat linkBefore {};
        struct stat targetBefore {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &linkBefore), 0);
        const bool hasTarget = ::lstat(QFile::encodeName(target).constData(), &targetBefore) == 0;
        const auto entriesBefore = filesIn(home.path());

        QStringList warned;
        DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
        store.setBool(QStringLiteral("y"), true);
        EXPECT_FALSE(store.commit({{QStringLiteral("z"), true}}).ok());
        EXPECT_TRUE(store.lostValues());

        ASSERT_EQ(warned.size(), 1) << warned.join(u'|').toStdString();
        EXPECT_TRUE(warned.first().contains(QLatin1String(row.told) + QStringLiteral("; left as it is")))
            << warned.first().toStdString();
        struct stat linkAfter {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &linkAfter), 0);
        EXPECT_EQ(linkAfter.st_ino, linkBefore.st_ino);
        EXPECT_TRUE(S_ISLNK(linkAfter.st_mode));
        if (hasTarget) {
            struct stat targetAfter {};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &targetAfter), 0);
            EXPECT_EQ(targetAfter.st_ino, targetBefore.st_ino);
            EXPECT_EQ(targetAfter.st_mode, targetBefore.st_mode);
        }
        EXPECT_EQ(filesIn(home.path()), entriesBefore); // nothing set aside, no temporary file
    }
}

/// Builds a store over `path`, never waiting more than a bounded time: an open that waits for a FIFO's
/// writer is released (the store then reads nothing) and reported as `held`.
std::unique_ptr<DefaultsStore> openWithin(const QString& path, QStringList& warned, bool& held) {
    auto opening = std::async(std::launch::async, [&path, &warned] {
        return std::make_unique<DefaultsStore>(path,
                                               [&warned](const QString& message) { warned.append(message); });
    });
    held = opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (held) {
        // The store is waiting in open(2) for a writer: be one, and go.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        ::close(writer);
    }
    return opening.get();
}

// What sits at the settings path may be no settings record at all: a FIFO (whose opening waits for a
// writer for good), a socket, or a file far larger than any record. None is read; each goes aside as a
// damaged file does, is told, and the store starts on defaults and writes a fresh file.
TEST(DefaultsStore, WhatIsNoSettingsRecordIsSetAsideWithoutBeingRead) {
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        mode_t kind; // of the copy kept aside
    } cases[] = {
        {"FIFO",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         S_IFIFO},
        {"socket",
         [](const QString& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(path);
             ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
             std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         S_IFSOCK},
        // A readable record, only padded beyond what a settings record can be.
        {"huge file",
         [](const QString& path) {
             writeFile(path, R"({"x": {"bool": true})" +
                                 QByteArray(static_cast<qsizetype>(DefaultsStore::kLargestFileBytes), ' ') +
                                 "}");
         },
         S_IFREG},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        test::ScopedXdgHome home;
        const auto path = home.path() + QStringLiteral("/defaults.json");
        example.make(path);

        QStringList warned;
        bool held = false;
        const auto store = openWithin(path, warned, held);
        EXPECT_FALSE(held) << "the store waited to open the settings path";
        EXPECT_FALSE(store->hasObject(QStringLiteral("x")));
        EXPECT_TRUE(store->lostValues());
        ASSERT_EQ(warned.size(), 1);
        const QStringList kept = QDir(home.path())
                                     .entryList({QStringLiteral("defaults.json.unreadable-*")},
                                                QDir::Files | QDir::System | QDir::Hidden);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(warned.first().contains(kept.first())) << warned.first().toStdString();
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(home.path() + u'/' + kept.first()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, example.kind);

        store->setBool(QStringLiteral("y"), true);
        EXPECT_TRUE(store->lastWriteError().isEmpty()) << store->lastWriteError().toStdString();
        EXPECT_EQ(DefaultsStore(path).boolean(QStringLiteral("y")), true);
    }
}

// A FIFO put at the settings path (or at its link's target) while the store runs belongs to whoever put it
// there: a change is refused and told, as for a read-only file, and the FIFO stays.
TEST(DefaultsStore, AFifoPutWhereTheFileWasIsNeitherReplacedNorWrittenTo) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "behind a link" : "the file itself");
        test::ScopedXdgHome home;
        const auto path = home.path() + QStringLiteral("/defaults.json");
        const auto target = linked ? home.path() + QStringLiteral("/dotfiles.json") : path;
        writeFile(target, R"({"n":{"integer":1}})");
        if (linked) {
            ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles.json"), path));
        }
        QStringList warned;
        DefaultsStore store(path, [&warned](const QString& message) { warned.append(message); });
        ASSERT_EQ(store.integer(QStringLiteral("n")), 1);

        ASSERT_TRUE(QFile::remove(target));
        ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        const auto refused = store.commit({{QStringLiteral("n"), qint64{2}}});
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().contains(QStringLiteral("not a regular file")))
            << refused.error().toStdString();
        EXPECT_EQ(store.integer(QStringLiteral("n")), 1);
        store.setInteger(QStringLiteral("other"), 3);
        ASSERT_EQ(warned.size(), 1);
        EXPECT_TRUE(warned.first().contains(QStringLiteral("not a regular file")))
            << warned.first().toStdString();

        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
        EXPECT_EQ(QFileInfo(path).isSymLink(), linked);
        EXPECT_EQ(filesIn(home.path()).size(), linked ? 2 : 1); // no temporary file left
    }
}

TEST(DefaultsStore, InMemoryStoreNeedsNoFile) {
    DefaultsStore store;
    store.setInteger(QStringLiteral("n"), 3);
    EXPECT_EQ(store.integer(QStringLiteral("n")), 3);
    EXPECT_EQ(store.boolean(QStringLiteral("n")), std::nullopt);
    EXPECT_TRUE(store.path().isEmpty());
}

} // namespace
} // namespace quill
