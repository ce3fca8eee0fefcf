#include "core/async/VirtualClock.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "providers/DeviceFingerprint.h"
#include "providers/DeviceProfile.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <map>

namespace quill {
namespace {

using linux_platform::LinuxSystemInfo;

constexpr quint64 kGiB = quint64(1) << 30;
const QByteArray kMachineId = "0123456789abcdef0123456789abcdef";

/// A machine made of file contents.
LinuxSystemInfo machine(std::map<QString, QByteArray> files, quint64 memory = 16 * kGiB) {
    return LinuxSystemInfo({[files = std::move(files)](const QString& path) -> std::optional<QByteArray> {
                                const auto found = files.find(path);
                                return found == files.end() ? std::nullopt : std::optional(found->second);
                            },
                            [memory] { return memory; }});
}

const std::map<QString, QByteArray> kWorkstation{
    {"/etc/machine-id", kMachineId + "\n"},
    {"/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n"},
    {"/proc/cpuinfo",
     "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 13th Gen Intel(R) Core(TM) i7-1365U\n"
     "\nprocessor\t: 1\nmodel name\t: 13th Gen Intel(R) Core(TM) i7-1365U\n"},
    {"/etc/os-release", "NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nID=ubuntu\n"},
};

TEST(DeviceProfile, IsBuiltFromTheMachinesFiles) {
    const auto profile = DeviceProfile::current(machine(kWorkstation), QStringLiteral("0.1.0"), std::nullopt);
    EXPECT_EQ(profile.modelIdentifier, QStringLiteral("ThinkPad X1 Carbon Gen 11"));
    EXPECT_EQ(profile.processor, QStringLiteral("13th Gen Intel(R) Core(TM) i7-1365U"));
    EXPECT_EQ(profile.memoryGB, 16);
    EXPECT_EQ(profile.macOSVersion, QStringLiteral("22.4.0"));
    EXPECT_EQ(profile.appVersion, QStringLiteral("0.1.0"));
    EXPECT_EQ(profile.appBuild, QStringLiteral("0"));
    EXPECT_EQ(
        profile.encode(),
        QByteArray(
            R"({"appBuild":"0","appVersion":"0.1.0","macOSVersion":"22.4.0","memoryGB":16,)"
            R"("modelIdentifier":"ThinkPad X1 Carbon Gen 11","processor":"13th Gen Intel(R) Core(TM) i7-1365U"})"));
    EXPECT_EQ(DeviceProfile::fromJson(QJsonDocument::fromJson(*profile.encode()).object()), profile);
}

TEST(DeviceProfile, MissingOrBlankFactsFallBack) {
    const auto profile =
        DeviceProfile::current(machine({{"/sys/class/dmi/id/product_name", QByteArray(1, '\0')},
                                        {"/proc/cpuinfo", "model name\t:   \n"}},
                                       0),
                               std::nullopt, std::nullopt);
    EXPECT_EQ(profile.modelIdentifier, QStringLiteral("Unknown Mac"));
    EXPECT_EQ(profile.processor, QStringLiteral("Apple Silicon"));
    EXPECT_EQ(profile.memoryGB, 1);
    EXPECT_EQ(profile.macOSVersion, QStringLiteral("0.0.0"));
    EXPECT_EQ(profile.appVersion, QStringLiteral("0.0.0"));
    EXPECT_EQ(profile.appBuild, QStringLiteral("0"));
}

TEST(DeviceProfile, MemoryRoundsHalvesUpAndIsAtLeastOneGiB) {
    const std::vector<std::pair<quint64, qint64>> cases{
        {kGiB * 49 / 100, 1}, {16 * kGiB, 16}, {15 * kGiB + kGiB / 2, 16}, {15 * kGiB + kGiB * 49 / 100, 15}};
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(DeviceProfile::memoryGiB(bytes), expected) << bytes;
    }
}

TEST(LinuxSystemInfo, ReadsVersionsAndIdentifiersStrictly) {
    const std::vector<std::pair<const char*, SystemInfo::OSVersion>> versions{{"12", {12, 0, 0}},
                                                                              {"22.04", {22, 4, 0}},
                                                                              {"1.2.3.4", {1, 2, 3}},
                                                                              {"12a.3", {12, 0, 0}},
                                                                              {"rolling", {0, 0, 0}}};
    for (const auto& [text, expected] : versions) {
        EXPECT_EQ(LinuxSystemInfo::parseVersion(QString::fromLatin1(text)), expected) << text;
    }
    EXPECT_EQ(machine({{"/usr/lib/os-release", "VERSION_ID='40'\n"}}).osVersion(),
              (SystemInfo::OSVersion{40, 0, 0}));
    EXPECT_EQ(machine({{"/etc/machine-id", "uninitialized\n"}}).machineId(), std::nullopt);
    EXPECT_EQ(machine({{"/etc/machine-id", kMachineId.toUpper()}}).machineId(), std::nullopt);
    EXPECT_EQ(machine(kWorkstation).machineId(), QString::fromLatin1(kMachineId));
}

class DeviceFingerprintTest : public testing::Test {
protected:
    DefaultsStore defaults;
    VirtualClock clock{QDateTime(QDate(2026, 3, 14), QTime(23, 30), Qt::UTC)};
};

TEST_F(DeviceFingerprintTest, IsTheHashOfTheMachineIdAndTheInstallDayAndIsCached) {
    const QString fingerprint = DeviceFingerprint::current(defaults, machine(kWorkstation), clock);
    EXPECT_EQ(fingerprint,
              DeviceFingerprint::sha256Hex(QString::fromLatin1(kMachineId) + QStringLiteral(":2026-03-14")));
    EXPECT_TRUE(DeviceFingerprint::isValid(fingerprint));
    EXPECT_EQ(defaults.string(DeviceFingerprint::kFingerprintKey), fingerprint);
    EXPECT_EQ(defaults.string(DeviceFingerprint::kInstallTimeKey), QStringLiteral("2026-03-14"));
    // The cache answers even when the machine changes.
    EXPECT_EQ(DeviceFingerprint::current(defaults, machine({}), clock), fingerprint);
}

TEST_F(DeviceFingerprintTest, AnInvalidCacheIsRecomputedWithTheStoredInstallDayVerbatim) {
    defaults.setString(DeviceFingerprint::kInstallTimeKey, QStringLiteral("first day"));
    const QString expected =
        DeviceFingerprint::sha256Hex(QString::fromLatin1(kMachineId) + QStringLiteral(":first day"));
    for (const QString& cached : {expected.toUpper(), expected.left(63)}) {
        defaults.setString(DeviceFingerprint::kFingerprintKey, cached);
        EXPECT_EQ(DeviceFingerprint::current(defaults, machine(kWorkstation), clock), expected);
    }
}

TEST_F(DeviceFingerprintTest, WithoutAMachineIdEachComputationDiffers) {
    const auto bare = machine({});
    EXPECT_TRUE(DeviceFingerprint::hardwareIdentifier(bare).startsWith(QStringLiteral("unknown-")));
    const QString first = DeviceFingerprint::current(defaults, bare, clock);
    defaults.remove(DeviceFingerprint::kFingerprintKey);
    EXPECT_NE(DeviceFingerprint::current(defaults, bare, clock), first);
}

} // namespace
} // namespace quill
