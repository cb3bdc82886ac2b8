// The zero state of a new file-set record.
#include <gtest/gtest.h>

#include <string>

#include "modelio/sigio_QEMMod.h"

namespace {

using namespace sigio_QEMMod;

// A default-built qemfile holds null-filled fixed-length texts, for example 1024 characters for
// each file name. Its units and header numbers are zero, its header arrays are unallocated, and
// its field chain is empty with a count of zero.
TEST(RecordTypes, NewRecordIsAllZero) {
    const qemfile f;
    EXPECT_EQ(f.fanl, std::string(1024, '\0'));
    EXPECT_EQ(f.ffct, std::string(1024, '\0'));
    EXPECT_EQ(f.fdir, std::string(1024, '\0'));
    EXPECT_EQ(f.uanl, 0);
    EXPECT_EQ(f.ufct, 0);
    EXPECT_EQ(f.udir, 0);
    EXPECT_EQ(f.head.ittl, std::string(20, '\0'));
    EXPECT_EQ(f.head.specal, std::string(40, '\0'));
    EXPECT_EQ(f.head.jttl, std::string(41, '\0'));
    EXPECT_EQ(f.head.sdain, std::string(4, '\0'));
    EXPECT_EQ(f.head.dtin, std::string(4, '\0'));
    EXPECT_EQ(f.head.trunc, std::string(5, '\0'));
    for (int v : {f.head.nexp, f.head.mmax, f.head.mnwv2, f.head.imax, f.head.jmax, f.head.kmax, f.head.ihr,
                  f.head.idy, f.head.imo, f.head.iyr, f.head.fhr, f.head.fdy, f.head.fmo, f.head.fyr})
        EXPECT_EQ(v, 0);
    EXPECT_FALSE(f.head.delsig.allocated());
    EXPECT_FALSE(f.head.sigint.allocated());
    EXPECT_FALSE(f.head.rlat.allocated());
    EXPECT_EQ(f.root, nullptr);
    EXPECT_EQ(f.flds, nullptr);
    EXPECT_EQ(f.fcount, 0);

    // A default field record is zeroed the same way: null-filled name and product code, zero
    // counts and unit, no grid, no successor.
    const qem_fld e;
    EXPECT_EQ(e.name, std::string(40, '\0'));
    EXPECT_EQ(e.prodia, std::string(4, '\0'));
    EXPECT_EQ(e.nharm, 0);
    EXPECT_EQ(e.nlevs, 0);
    EXPECT_EQ(e.fldunit, 0);
    EXPECT_FALSE(e.grid.allocated());
    EXPECT_EQ(e.next, nullptr);
}

// Builds a chain of 200000 linked fields. Resetting the root must free the whole chain; a
// destructor that recursed once per link could run out of stack at this depth. Reaching SUCCEED is
// the pass condition.
TEST(RecordTypes, LongDirectoryIsFreedWithoutRecursion) {
    auto root = std::make_unique<qem_fld>();
    qem_fld* tail = root.get();
    for (int i = 0; i < 200000; ++i) {
        tail->next = std::make_unique<qem_fld>();
        tail = tail->next.get();
    }
    root.reset();
    SUCCEED();
}

}  // namespace
