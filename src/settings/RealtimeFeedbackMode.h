#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Feedback while a realtime word is converted: typed into the field, or shown as toasts.
/// (`inline_` because `inline` is a C++ keyword; its raw text is "inline".)
enum class RealtimeFeedbackMode {
    inline_,
    toast,
};

template <> struct RawCases<RealtimeFeedbackMode> {
    static constexpr std::array<std::pair<RealtimeFeedbackMode, const char*>, 2> kCases{{
        {RealtimeFeedbackMode::inline_, "inline"},
        {RealtimeFeedbackMode::toast, "toast"},
    }};
};

} // namespace quill
