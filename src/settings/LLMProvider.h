/*
 * Pairs each language-model dialect with a fixed text; a new enumerator needs its own row here and
 * a larger array size.
 */
#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Wire dialect of a language-model endpoint.
enum class LLMProvider {
    openai,
    anthropic,
    gemini,
};

template <> struct RawCases<LLMProvider> {
    static constexpr std::array<std::pair<LLMProvider, const char*>, 3> kCases{{
        {LLMProvider::openai, "openai"},
        {LLMProvider::anthropic, "anthropic"},
        {LLMProvider::gemini, "gemini"},
    }};
};

} // namespace quill
