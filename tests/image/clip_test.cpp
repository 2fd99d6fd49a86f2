// The one clip that every access goes through.
#include <climits>

#include <gtest/gtest.h>

#include "image/image_private.h"

// Checks that clip turns a start, a count and a limit into the span that lies inside the limit,
// including extreme values.
TEST(Clip, CutsToTheLimit)
{
    // From 126 a count of 10 against 128 leaves 2 items. A start at or past the limit is returned
    // unchanged with count 0, while a negative start comes back as 0.
    struct Row {
        const char* name;
        qint64 start, count, limit, first, inside;
    } const rows[] = {
        {"inside", 10, 5, 128, 10, 5},
        {"up to the end", 120, 8, 128, 120, 8},
        {"cut at the end", 126, 10, 128, 126, 2},
        {"last item", 127, 1000, 128, 127, 1},
        {"at the end", 128, 1, 128, 128, 0},
        {"past the end", 500, 1, 128, 500, 0},
        {"negative start touches nothing", -2, 10, 128, 0, 0},
        {"negative start reaching far", -1, 1000, 128, 0, 0},
        {"count 0", 5, 0, 128, 5, 0},
        {"negative count", 5, -3, 128, 5, 0},
        {"largest int start and count", INT_MAX, INT_MAX, qint64(INT_MAX) + 5, INT_MAX, 5},
        {"count that would overflow", 1, LLONG_MAX, 128, 1, 127},
        {"empty limit", 0, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const xgt::Span s = xgt::clip(r.start, r.count, r.limit);
        EXPECT_EQ(s.first, r.first);
        EXPECT_EQ(s.count, r.inside);
    }
}
