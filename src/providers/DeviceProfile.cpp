#include "providers/DeviceProfile.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <algorithm>

namespace quill {

namespace {

const QString kModelIdentifier = QStringLiteral("modelIdentifier");
const QString kProcessor = QStringLiteral("processor");
const QString kMemoryGB = QStringLiteral("memoryGB");
const QString kOSVersion = QStringLiteral("macOSVersion");
const QString kAppVersion = QStringLiteral("appVersion");
const QString kAppBuild = QStringLiteral("appBuild");

} // namespace

DeviceProfile DeviceProfile::current(const SystemInfo& system, const std::optional<QString>& appVersion,
                                     const std::optional<QString>& appBuild) {
    const SystemInfo::OSVersion os = system.osVersion();
    DeviceProfile profile;
    profile.modelIdentifier = system.modelName().value_or(QStringLiteral("Unknown Mac"));
    profile.processor = system.cpuModel().value_or(QStringLiteral("Apple Silicon"));
    profile.memoryGB = memoryGiB(system.physicalMemoryBytes());
    profile.macOSVersion = QStringLiteral("%1.%2.%3").arg(os.major).arg(os.minor).arg(os.patch);
    profile.appVersion = appVersion.value_or(QStringLiteral("0.0.0"));
    profile.appBuild = appBuild.value_or(QStringLiteral("0"));
    return profile;
}

qint64 DeviceProfile::memoryGiB(quint64 bytes) {
    const quint64 rounded = (bytes >> 30) + ((bytes >> 29) & 1U);
    return std::max<qint64>(1, static_cast<qint64>(rounded));
}

QJsonObject DeviceProfile::toJson() const {
    return QJsonObject{
        {kModelIdentifier, modelIdentifier}, {kProcessor, processor},   {kMemoryGB, memoryGB},
        {kOSVersion, macOSVersion},          {kAppVersion, appVersion}, {kAppBuild, appBuild},
    };
}

std::optional<QByteArray> DeviceProfile::encode() const {
    auto bytes = json::writeJson(toJson(), {.escapeSlash = true});
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(bytes).value();
}

std::optional<DeviceProfile> DeviceProfile::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    DeviceProfile profile;
    profile.modelIdentifier = reader.requiredString(kModelIdentifier);
    profile.processor = reader.requiredString(kProcessor);
    profile.memoryGB = reader.requiredInt(kMemoryGB);
    profile.macOSVersion = reader.requiredString(kOSVersion);
    profile.appVersion = reader.requiredString(kAppVersion);
    profile.appBuild = reader.requiredString(kAppBuild);
    if (!reader.ok()) {
        return std::nullopt;
    }
    return profile;
}

} // namespace quill
