// Copies of arrays: a copy, made or assigned, is an allocated array of the same extents
// holding the same values in storage of its own; a copy of an array never allocated is
// not allocated either.
#include "common/array.h"

#include <gtest/gtest.h>

namespace {

// A 2 x 3 x 4 array whose element (i, j, k) holds 100 i + 10 j + k.
common::Array<double, 3> numbered() {
    common::Array<double, 3> a(2, 3, 4);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) a(i, j, k) = 100 * i + 10 * j + k;
    return a;
}

void expect_numbered(const common::Array<double, 3>& a) {
    ASSERT_TRUE(a.allocated());
    ASSERT_EQ(a.extent(1), 2);
    ASSERT_EQ(a.extent(2), 3);
    ASSERT_EQ(a.extent(3), 4);
    ASSERT_EQ(a.size(), 24);
    for (int k = 1; k <= 4; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 2; ++i) EXPECT_EQ(a(i, j, k), 100 * i + 10 * j + k) << i << j << k;
}

TEST(ArrayCopy, CopiesExtentsValuesAndTheAllocationIntoStorageOfItsOwn) {
    const common::Array<double, 3> original = numbered();

    common::Array<double, 3> made(original);
    expect_numbered(made);

    common::Array<double, 3> assigned(5, 1, 1);  // other extents, to be replaced
    assigned.fill(-1.0);
    assigned = original;
    expect_numbered(assigned);

    common::Array<double, 3> unset;  // never allocated before the assignment
    unset = original;
    expect_numbered(unset);

    // Writing into the copies leaves the original alone.
    made(2, 3, 4) = 0.0;
    assigned(1, 1, 1) = 0.0;
    unset.fill(0.0);
    expect_numbered(original);

    // Assigning an array to itself keeps it.
    common::Array<double, 3>& same = made;
    made = same;
    EXPECT_EQ(made(2, 3, 4), 0.0);
    EXPECT_EQ(made(1, 1, 1), 111.0);
}

TEST(ArrayCopy, AllocationStateTravelsWithTheCopy) {
    // Allocated with a zero extent: allocated and empty, and so is its copy.
    const common::Array<float, 2> empty(0, 7);
    const common::Array<float, 2> empty_copy(empty);
    EXPECT_TRUE(empty_copy.allocated());
    EXPECT_EQ(empty_copy.size(), 0);
    EXPECT_EQ(empty_copy.extent(2), 7);

    // Never allocated: the copy is not allocated, made or assigned over an allocated one.
    const common::Array<float, 2> never;
    const common::Array<float, 2> never_copy(never);
    EXPECT_FALSE(never_copy.allocated());
    common::Array<float, 2> replaced(3, 3);
    replaced = never;
    EXPECT_FALSE(replaced.allocated());
    EXPECT_EQ(replaced.size(), 0);
    EXPECT_EQ(replaced.extent(1), 0);
}

}  // namespace
