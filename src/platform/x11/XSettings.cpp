#include "platform/x11/XSettings.h"

#include "platform/x11/X11Display.h"

#include <QtEndian>
#include <X11/Xlib.h>
#include <cstdint>

namespace quill::x11 {

namespace {

constexpr std::uint8_t kTypeInteger = 0;
constexpr std::uint8_t kTypeString = 1;
constexpr std::uint8_t kTypeColor = 2;

[[nodiscard]] qsizetype padded(qsizetype length) {
    return (length + 3) & ~qsizetype{3};
}

class Reader {
public:
    Reader(const QByteArray& data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian) {}

    [[nodiscard]] bool has(qsizetype count) const { return count >= 0 && m_offset + count <= m_data.size(); }
    void skip(qsizetype count) { m_offset += count; }
    [[nodiscard]] std::uint8_t u8() { return static_cast<std::uint8_t>(m_data[m_offset++]); }
    [[nodiscard]] std::uint16_t u16() {
        const auto* at = m_data.constData() + m_offset;
        m_offset += 2;
        return m_bigEndian ? qFromBigEndian<std::uint16_t>(at) : qFromLittleEndian<std::uint16_t>(at);
    }
    [[nodiscard]] std::uint32_t u32() {
        const auto* at = m_data.constData() + m_offset;
        m_offset += 4;
        return m_bigEndian ? qFromBigEndian<std::uint32_t>(at) : qFromLittleEndian<std::uint32_t>(at);
    }
    [[nodiscard]] QByteArray bytes(qsizetype count) {
        const QByteArray result = m_data.mid(m_offset, count);
        m_offset += count;
        return result;
    }

private:
    const QByteArray& m_data;
    bool m_bigEndian;
    qsizetype m_offset = 0;
};

struct Setting {
    std::uint8_t type = 0;
    std::int32_t integer = 0;
    QByteArray string;
};

// The setting of that name, when the data is sound up to it.
std::optional<Setting> findSetting(const QByteArray& data, const QByteArray& name) {
    if (data.size() < 12) {
        return std::nullopt;
    }
    Reader reader(data, data[0] != 0); // MSBFirst is 1
    reader.skip(4);
    [[maybe_unused]] const auto serial = reader.u32();
    const auto count = reader.u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!reader.has(4)) {
            return std::nullopt;
        }
        const auto type = reader.u8();
        reader.skip(1);
        const qsizetype nameLength = reader.u16();
        if (!reader.has(padded(nameLength) + 4)) {
            return std::nullopt;
        }
        const QByteArray settingName = reader.bytes(nameLength);
        reader.skip(padded(nameLength) - nameLength + 4); // padding, last-change serial
        switch (type) {
        case kTypeInteger: {
            if (!reader.has(4)) {
                return std::nullopt;
            }
            const auto value = static_cast<std::int32_t>(reader.u32());
            if (settingName == name) {
                return Setting{type, value, {}};
            }
            break;
        }
        case kTypeString: {
            if (!reader.has(4)) {
                return std::nullopt;
            }
            const qsizetype length = reader.u32();
            if (!reader.has(padded(length))) {
                return std::nullopt;
            }
            const QByteArray value = reader.bytes(length);
            reader.skip(padded(length) - length);
            if (settingName == name) {
                return Setting{type, 0, value};
            }
            break;
        }
        case kTypeColor:
            if (!reader.has(8)) {
                return std::nullopt;
            }
            reader.skip(8);
            break;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name) {
    const auto setting = findSetting(data, name);
    if (!setting || setting->type != kTypeInteger) {
        return std::nullopt;
    }
    return setting->integer;
}

std::optional<QByteArray> xsettingsString(const QByteArray& data, const QByteArray& name) {
    const auto setting = findSetting(data, name);
    if (!setting || setting->type != kTypeString) {
        return std::nullopt;
    }
    return setting->string;
}

std::optional<QByteArray> xsettingsData(XDisplay* display) {
    if (display == nullptr) {
        return std::nullopt;
    }
    const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(display));
    const Atom manager = XInternAtom(display, selection.constData(), False);
    const Window owner = XGetSelectionOwner(display, manager);
    if (owner == None) {
        return std::nullopt;
    }
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* bytes = nullptr;
    // The owner may be gone by now: a BadWindow then only means no settings.
    X11Display::prepareProcess();
    X11ErrorTrap trap(display);
    const int status = XGetWindowProperty(display, owner, settings, 0, 64 * 1024, False, settings, &type,
                                          &format, &count, &remaining, &bytes);
    const bool failed = trap.sync() != 0;
    std::optional<QByteArray> data;
    if (!failed && status == Success && bytes != nullptr && type == settings && format == 8) {
        data = QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(count));
    }
    if (bytes != nullptr) {
        XFree(bytes);
    }
    return data;
}

} // namespace quill::x11
