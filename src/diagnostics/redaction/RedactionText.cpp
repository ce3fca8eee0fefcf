#include "diagnostics/redaction/RedactionText.h"

namespace quill::redaction {

QString foldAscii(const QString& s) {
    const qsizetype n = s.size();
    QString folded(n, Qt::Uninitialized);
    const auto* __restrict in = reinterpret_cast<const char16_t*>(s.constData());
    auto* __restrict out = reinterpret_cast<char16_t*>(folded.data());
    unsigned beyond = 0; // any unit from U+0100 on: only then can the two signs be there
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned u = in[i];
        beyond |= u >> 8;
        out[i] = static_cast<char16_t>(u - u'A' < 26u ? (u | 0x20u) : u);
    }
    if (beyond != 0) {
        for (qsizetype i = 0; i < n; ++i) {
            if (out[i] == 0x212A) {
                out[i] = u'k';
            } else if (out[i] == 0x017F) {
                out[i] = u's';
            }
        }
    }
    return folded;
}

} // namespace quill::redaction
