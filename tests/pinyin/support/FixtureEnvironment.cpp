#include "pinyin/support/PinyinFixtures.h"

#include <gtest/gtest.h>

namespace {

// Every test of this program sees the fixture tables as the shared decoder.
class FixtureEnvironment : public ::testing::Environment {
public:
    void SetUp() override { quill::test::installPinyinFixtureDecoder(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

} // namespace
