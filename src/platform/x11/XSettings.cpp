#include "platform/x11/XSettings.h"

#include <QtEndian>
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

} // namespace

std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name) {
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
                return value;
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
            reader.skip(padded(length));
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

} // namespace quill::x11
