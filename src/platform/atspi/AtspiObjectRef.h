#pragma once

#include <QHashFunctions>
#include <QString>

namespace quill::atspi {

/// One accessible object on the accessibility bus: its application's bus name and its object path.
struct AtspiObjectRef {
    QString bus;
    QString path;

    /// The path of every application's root object.
    static inline const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
    /// The path AT-SPI uses for "no object".
    static inline const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

    [[nodiscard]] bool isNull() const { return bus.isEmpty() || path.isEmpty() || path == kNullPath; }
    [[nodiscard]] bool isApplicationRoot() const { return path == kRootPath; }

    friend bool operator==(const AtspiObjectRef&, const AtspiObjectRef&) = default;
};

inline size_t qHash(const AtspiObjectRef& ref, size_t seed = 0) {
    return qHashMulti(seed, ref.bus, ref.path);
}

} // namespace quill::atspi
