#include "platform/atspi/AtspiFocusHistory.h"

#include <gtest/gtest.h>

namespace quill::atspi {
namespace {

AtspiObjectRef at(const char* bus, int index) {
    return {QString::fromLatin1(bus), QStringLiteral("/org/a11y/atspi/accessible/%1").arg(index)};
}

// Kate tells of some twenty objects gaining the focus at once, and a browser of its own: what Writer told
// before stays known, newest first, so that a Writer slow to tell of a switch is asked of its own objects
// and not walked for.
TEST(AtspiFocusHistoryTest, WhatAnApplicationToldLastOutlivesOthersFloodOfEvents) {
    AtspiFocusHistory history;
    history.gained(at(":1.writer", 1));
    history.gained(at(":1.writer", 2));
    for (int i = 0; i < 40; ++i) {
        history.gained(at(":1.kate", i));
    }
    history.gained(at(":1.chromium", 1));
    QList<AtspiObjectRef> writer;
    qsizetype kate = 0;
    for (const auto& ref : history.recent()) {
        if (ref.bus == QLatin1String(":1.writer")) {
            writer.append(ref);
        }
        kate += ref.bus == QLatin1String(":1.kate") ? 1 : 0;
    }
    EXPECT_EQ(writer, (QList<AtspiObjectRef>{at(":1.writer", 2), at(":1.writer", 1)}));
    EXPECT_EQ(kate, AtspiFocusHistory::kPerApplication);
    EXPECT_EQ(history.recent().constFirst(), at(":1.chromium", 1));
    EXPECT_EQ(history.current(), at(":1.chromium", 1));

    // A focus gained again moves to the front, once.
    history.gained(at(":1.writer", 1));
    EXPECT_EQ(history.recent().constFirst(), at(":1.writer", 1));
    EXPECT_EQ(history.recent().count(at(":1.writer", 1)), 1);
}

// Only the current element losing the focus clears it: a late loss of the one before does not.
TEST(AtspiFocusHistoryTest, OnlyTheCurrentElementsLossClearsIt) {
    AtspiFocusHistory history;
    history.gained(at(":1.writer", 1));
    history.gained(at(":1.writer", 2));
    history.lost(at(":1.writer", 1));
    EXPECT_EQ(history.current(), at(":1.writer", 2));
    history.lost(at(":1.writer", 2));
    EXPECT_FALSE(history.current());
    EXPECT_EQ(history.recent().size(), 2);
}

} // namespace
} // namespace quill::atspi
