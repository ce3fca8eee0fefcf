#pragma once

#include <QApplication>
#include <QFont>

namespace quill::test {

/// Sets the application's font (the desktop's, as the application found it) for the scope of a test.
class ScopedDesktopFont {
public:
    explicit ScopedDesktopFont(const QFont& font)
        : m_saved(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~ScopedDesktopFont() { QApplication::setFont(m_saved); }
    ScopedDesktopFont(const ScopedDesktopFont&) = delete;
    ScopedDesktopFont& operator=(const ScopedDesktopFont&) = delete;

private:
    QFont m_saved;
};

} // namespace quill::test
