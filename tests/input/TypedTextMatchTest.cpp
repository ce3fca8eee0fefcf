#include "input/TypedTextMatch.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct MatchCase {
    const char* name;
    const char* field; // UTF-8
    const char* typed; // UTF-8
    bool endsWithTyped;
};

// What a word processor's autocorrection does while the user types is still the user's sentence; any
// other difference is not.
TEST(TypedTextMatchTest, ALetterMayDifferInCaseOnly) {
    const MatchCase cases[] = {
        {"as typed", "wo xiang chi pingguo", "wo xiang chi pingguo", true},
        {"sentence start capitalised", "Wo xiang chi pingguo", "wo xiang chi pingguo", true},
        {"after earlier text", "Hello. Wo xiang", "wo xiang", true},
        {"lone i capitalised", "ni I hao", "ni i hao", true},
        {"Greek letter capitalised", "Ωμέγα", "ωμέγα", true},
        {"a letter changed", "Wo xiang chi pingguo", "wo xiang chi pinggua", false},
        {"a space lost", "woxiang", "wo xiang", false},
        {"a letter and a digit", "1o", "lo", false},
        {"a straight quote made curly", "wo’s", "wo's", false},
        {"a dash from two hyphens", "wo – ni", "wo -- ni", false},
        {"field shorter", "iang", "xiang", false},
        {"a letter outside the Basic Plane", "\xF0\x9D\x90\x80x", "\xF0\x9D\x90\x9Ax", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypedTextMatch::endsWithTyped(QString::fromUtf8(c.field), QString::fromUtf8(c.typed)),
                  c.endsWithTyped)
            << c.name;
    }
    EXPECT_TRUE(TypedTextMatch::isTyped(QStringLiteral("Wo"), QStringLiteral("wo")));
    EXPECT_FALSE(TypedTextMatch::isTyped(QStringLiteral("Hello wo"), QStringLiteral("wo")));
}

} // namespace
} // namespace quill
