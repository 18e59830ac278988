#include <gtest/gtest.h>
#include <sched.h>

#include "folio/cores.hpp"

namespace {

// The count follows the affinity mask: pinned to one core (as `taskset -c 0`
// does) it is 1, and back on every allowed core it is that mask's count.
TEST(UsableCores, FollowsTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(folio::UsableCores(), CPU_COUNT(&all));

    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = folio::UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(folio::UsableCores(), CPU_COUNT(&all));
}

}  // namespace
