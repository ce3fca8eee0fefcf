#include "ui/dashboard/CompactLogo.h"

namespace quill {

CompactLogo::CompactLogo(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(environment) {
    setFixedSize(34, 34);
}

CompactLogo::~CompactLogo() = default;

} // namespace quill
