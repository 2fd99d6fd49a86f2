// The words that change on their own.
#include <gtest/gtest.h>

#include "sim/live.h"

using namespace xgtsim;

// Pins the wave values at chosen ticks, then checks how an update spreads them over words 0 to 2
// of b. The counter wraps at 65536, the sine swings around 1000 with a period of 100 ticks, and
// the triangle peaks at 100 halfway through its 200.
TEST(LiveWords, WaveShapes)
{
    EXPECT_EQ(LiveWords::counter(0), 0);
    EXPECT_EQ(LiveWords::counter(65537), 1);
    EXPECT_EQ(LiveWords::sine(0), 1000);
    EXPECT_EQ(LiveWords::sine(25), 2000);
    EXPECT_EQ(LiveWords::sine(75), 0);
    EXPECT_EQ(LiveWords::sine(100), 1000);
    EXPECT_EQ(LiveWords::triangle(0), 0);
    EXPECT_EQ(LiveWords::triangle(100), 100);
    EXPECT_EQ(LiveWords::triangle(150), 50);
    EXPECT_EQ(LiveWords::triangle(200), 0);
}

// Every station present gets the words, once a tick, and nothing else changes.
TEST(LiveWords, UpdatesEveryStationOnTheTick)
{
    const qint64 start = 5000000;
    Plc plc;
    plc.station(0).setWord('b', 3, 0x5555);
    plc.station(9);
    LiveWords live(start);
    // Ten whole ticks of 100000 us fit into 1050000 us, so the words show tick 10.
    live.update(plc, start + 1050000);
    for (int s : {0, 9}) {
        EXPECT_EQ(plc.station(s).word('b', 0), 10) << s;
        EXPECT_EQ(plc.station(s).word('b', 1), LiveWords::sine(10)) << s;
        EXPECT_EQ(plc.station(s).word('b', 2), 10) << s;
    }
    EXPECT_EQ(plc.station(0).word('b', 3), 0x5555);
    EXPECT_EQ(live.nextUpdateUs(), start + 1100000);

    // Clearing the word makes the next write visible.
    plc.station(0).setWord('b', 0, 0);
    live.update(plc, start + 1099999);  // not yet the next tick
    EXPECT_EQ(plc.station(0).word('b', 0), 0);
    live.update(plc, start + 1100000);
    EXPECT_EQ(plc.station(0).word('b', 0), 11);
}
