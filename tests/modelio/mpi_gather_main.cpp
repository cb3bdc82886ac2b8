// The gathering of a distributed field over MPI, run under mpiexec with any number of
// processes (the build registers 1 and 3).  Every rank runs every test; each test gives
// every rank its part (writer or sender) and ends with a barrier, so no message of one
// test is left for the next.  Cases that need more processes than were started skip.
//
// MPI_COMM_WORLD returns error codes here (MPI_ERRORS_RETURN) so that failed sends and
// receives reach the status arguments instead of ending the job.
#include <gtest/gtest.h>
#include <mpi.h>
#include <stdlib.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/units.h"
#include "modelio/sigio_QEMMod.h"

namespace {

using namespace sigio_QEMMod;
using Bytes = std::vector<unsigned char>;

int my_rank = 0;
int world_size = 1;
std::filesystem::path work_dir;

Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void append_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The big-endian record of `values`, each exactly representable as a 4-byte real.
Bytes be_record(const std::vector<double>& values) {
    Bytes out;
    append_be32(out, static_cast<std::uint32_t>(4 * values.size()));
    for (double v : values) append_be32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
    append_be32(out, static_cast<std::uint32_t>(4 * values.size()));
    return out;
}

// The slice of rank `pe` in gathering `field`: n values that are exact in 4 bytes and
// differ between ranks, fields and positions.
std::vector<double> slice(int pe, int field, std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t j = 0; j < n; ++j) v[j] = 100.0 * field + 10.0 * pe + 0.25 * static_cast<double>(j + 1);
    return v;
}

int error_class(int code) {
    int cls = 0;
    MPI_Error_class(code, &cls);
    return cls;
}

class Gather : public ::testing::Test {
protected:
    void TearDown() override {
        io::close_all();
        mpitag = 100;
        MPI_Barrier(MPI_COMM_WORLD);
    }

    std::filesystem::path path(const std::string& name) const { return work_dir / name; }

    int open_anl(const std::string& name) {
        const int unit = io::first_free_unit(10, 254);
        io::OpenOptions options;
        options.status = io::FileStatus::Replace;
        options.action = io::Action::Write;
        options.form = io::Form::Record;
        options.order = io::ByteOrder::Big;
        io::open_unit(unit, path(name).string(), options);
        return unit;
    }

    Bytes close_and_read(int unit, const std::string& name) {
        io::close_unit(unit);
        return file_bytes(path(name));
    }
};

// A full gathering with the writer at `outpe`: every rank's slice, in rank order.
class GatherAt : public Gather, public ::testing::WithParamInterface<int> {};

TEST_P(GatherAt, RecordsInRankOrder) {
    const int outpe = GetParam();
    if (outpe >= world_size) GTEST_SKIP() << "needs " << outpe + 1 << " processes";
    const std::string name = "ranks" + std::to_string(outpe) + ".anl";
    const std::vector<double> mine = slice(my_rank, 1, 5);

    if (my_rank == outpe) {
        const int unit = open_anl(name);
        int istat = -99;
        status.fill(-1);
        ::testing::internal::CaptureStdout();
        QEM_WriteField(unit, mine, outpe, world_size, &istat);
        io::flush_all();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(istat, 0);
        Bytes expected;
        for (int pe = 0; pe < world_size; ++pe) {
            const Bytes r = be_record(slice(pe, 1, 5));
            expected.insert(expected.end(), r.begin(), r.end());
        }
        EXPECT_EQ(close_and_read(unit, name), expected);
        // The module's status block describes the last receive.
        if (world_size >= 2) {
            const int last_sender = outpe == world_size - 1 ? world_size - 2 : world_size - 1;
            EXPECT_EQ(status[MPI_F_SOURCE], last_sender);
            EXPECT_EQ(status[MPI_F_TAG], 100);
        }
    } else {
        int istat = -99;
        QEM_SendField(my_rank, outpe, mine, &istat);
        EXPECT_EQ(istat, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, GatherAt, ::testing::Values(0, 1, 2));

TEST_F(Gather, OneRankTakesNoMessages) {
    // icount 1: only the writer's own slice, whoever else is running.
    if (my_rank == 0) {
        const int unit = open_anl("one.anl");
        const std::vector<double> mine = {1.5, -2.5};
        int istat = -99;
        WriteField_MPI(unit, mine, 0, 1, &istat);
        EXPECT_EQ(istat, 0);
        EXPECT_EQ(close_and_read(unit, "one.anl"), be_record(mine));
    }
}

TEST_F(Gather, NoRanksWritesNothing) {
    if (my_rank == 0) {
        const int unit = open_anl("none.anl");
        const std::vector<double> mine = {1.5, -2.5};
        int istat = -99;
        WriteField_MPI(unit, mine, 0, 0, &istat);
        EXPECT_EQ(istat, 0);
        EXPECT_EQ(close_and_read(unit, "none.anl"), Bytes{});
    }
}

TEST_F(Gather, SeveralFieldsOneAfterAnother) {
    // Senders post all their slices at once; the writer still files them field by field
    // in rank order.  The middle field is empty.
    const int outpe = world_size - 1;
    const std::size_t sizes[] = {3, 0, 4};
    if (my_rank == outpe) {
        const int unit = open_anl("fields.anl");
        Bytes expected;
        for (int f = 0; f < 3; ++f) {
            int istat = -99;
            WriteField_MPI(unit, slice(my_rank, f, sizes[f]), outpe, world_size, &istat);
            EXPECT_EQ(istat, 0) << "field " << f;
            for (int pe = 0; pe < world_size; ++pe) {
                const Bytes r = be_record(slice(pe, f, sizes[f]));
                expected.insert(expected.end(), r.begin(), r.end());
            }
        }
        EXPECT_EQ(close_and_read(unit, "fields.anl"), expected);
    } else {
        for (int f = 0; f < 3; ++f) {
            int istat = -99;
            QEM_SendField(my_rank, outpe, slice(my_rank, f, sizes[f]), &istat);
            EXPECT_EQ(istat, 0) << "field " << f;
        }
    }
}

TEST_F(Gather, SlicesTravelWithTag100) {
    // A plain receive of tag 100 takes the slice that QEM_SendField sent.
    if (world_size < 2) GTEST_SKIP() << "needs 2 processes";
    if (my_rank == 0) {
        std::vector<double> got(2);
        ASSERT_EQ(MPI_Recv(got.data(), 2, MPI_DOUBLE, 1, 100, MPI_COMM_WORLD, MPI_STATUS_IGNORE), MPI_SUCCESS);
        EXPECT_EQ(got, slice(1, 7, 2));
    } else if (my_rank == 1) {
        int istat = -99;
        QEM_SendField(my_rank, 0, slice(1, 7, 2), &istat);
        EXPECT_EQ(istat, 0);
    }
}

struct SendFailure {
    const char* what;
    int tag;
    int mype;
    int tope_beyond_world;  // tope = world_size + this, or 0 when negative
    int error_class;
    const char* line_tail;  // the line after ": ERROR to send field from"
};

TEST_F(Gather, FailedSendReportsLineAndCode) {
    // Nothing is sent in any of these cases, so each rank runs them alone.
    const SendFailure cases[] = {
        {"invalid tag", -5, 3, -1, MPI_ERR_TAG, "    3 to     0"},
        {"rank outside the world", 100, 12, 40, MPI_ERR_RANK, nullptr},
        {"ranks wider than five columns", -5, 123456, -1, MPI_ERR_TAG, "***** to     0"},
    };
    const std::vector<double> mine = {1.0, 2.0, 3.0};
    for (const SendFailure& c : cases) {
        SCOPED_TRACE(c.what);
        mpitag = c.tag;
        const int tope = c.tope_beyond_world < 0 ? 0 : world_size + c.tope_beyond_world;
        int istat = 0;
        ::testing::internal::CaptureStdout();
        QEM_SendField(c.mype, tope, mine, &istat);
        io::flush_all();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_GT(istat, 0);
        EXPECT_EQ(error_class(istat), c.error_class);
        std::string tail;
        if (c.line_tail != nullptr) {
            tail = c.line_tail;
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%5d to %5d", c.mype, tope);
            tail = buf;
        }
        EXPECT_EQ(out, ":: QEM_SendField( ... ): ERROR to send field from" + tail + "\n");
    }
}

TEST_F(Gather, FailedReceiveEndsGatheringWithoutMessage) {
    // icount one beyond the world: the receive from the missing rank fails after every
    // real rank's record has been written.
    const std::vector<double> mine = slice(my_rank, 2, 3);
    if (my_rank == 0) {
        const int unit = open_anl("recvfail.anl");
        int istat = 0;
        ::testing::internal::CaptureStdout();
        WriteField_MPI(unit, mine, 0, world_size + 1, &istat);
        io::flush_all();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_GT(istat, 0);
        EXPECT_EQ(error_class(istat), MPI_ERR_RANK);
        Bytes expected;
        for (int pe = 0; pe < world_size; ++pe) {
            const Bytes r = be_record(slice(pe, 2, 3));
            expected.insert(expected.end(), r.begin(), r.end());
        }
        EXPECT_EQ(close_and_read(unit, "recvfail.anl"), expected);
    } else {
        int istat = -99;
        QEM_SendField(my_rank, 0, mine, &istat);
        EXPECT_EQ(istat, 0);
    }
}

// The last rank sends a slice of the wrong length; the ranks before it are filed.
struct WrongLength {
    const char* what;
    int extra;  // values beyond the writer's own size
};

TEST_F(Gather, SliceOfWrongLengthEndsGathering) {
    if (world_size < 2) GTEST_SKIP() << "needs 2 processes";
    const int last = world_size - 1;
    for (const WrongLength c : {WrongLength{"longer", 1}, WrongLength{"shorter", -1}}) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("wrong_") + c.what + ".anl";
        if (my_rank == 0) {
            const int unit = open_anl(name);
            int istat = 0;
            ::testing::internal::CaptureStdout();
            WriteField_MPI(unit, slice(0, 3, 4), 0, world_size, &istat);
            io::flush_all();
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            if (c.extra > 0) {
                EXPECT_EQ(error_class(istat), MPI_ERR_TRUNCATE);
            } else {
                // Never the front of a short slice completed by an earlier sender's values.
                EXPECT_EQ(istat, MPI_ERR_COUNT);
            }
            Bytes expected;
            for (int pe = 0; pe < last; ++pe) {
                const Bytes r = be_record(slice(pe, 3, 4));
                expected.insert(expected.end(), r.begin(), r.end());
            }
            EXPECT_EQ(close_and_read(unit, name), expected);
        } else {
            const std::size_t n = my_rank == last ? static_cast<std::size_t>(4 + c.extra) : 4u;
            int istat = -99;
            QEM_SendField(my_rank, 0, slice(my_rank, 3, n), &istat);
            EXPECT_EQ(istat, 0);
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
}

TEST_F(Gather, FailedWriteOfReceivedSliceGivesOnlyTheWriteLines) {
    // The writer is the last rank and its unit is not open: the slice of rank 0 arrives
    // and cannot be written, so the gathering stops there with the two write lines.
    if (world_size < 2) GTEST_SKIP() << "needs 2 processes";
    const int outpe = world_size - 1;
    const std::vector<double> mine = slice(my_rank, 4, 2);
    if (my_rank == outpe) {
        int istat = 0;
        ::testing::internal::CaptureStdout();
        WriteField_MPI(77, mine, outpe, world_size, &istat);
        io::flush_all();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  ":: WriteFields_Serial( ... )\n: ERROR to write QEM file\n");
        EXPECT_EQ(istat, io::kNotOpen);
        // The slices of ranks 1 .. outpe-1 were not taken; take them so they do not
        // reach a later test.
        for (int pe = 1; pe < outpe; ++pe) {
            std::vector<double> rest(2);
            MPI_Recv(rest.data(), 2, MPI_DOUBLE, pe, 100, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        }
    } else {
        int istat = -99;
        QEM_SendField(my_rank, outpe, mine, &istat);
        EXPECT_EQ(istat, 0);
    }
}

// Non-writing ranks report only their failures, tagged with the rank.
class RankFailurePrinter : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        if (r.failed())
            std::fprintf(stderr, "[rank %d] %s:%d: %s\n", my_rank, r.file_name() ? r.file_name() : "?",
                         r.line_number(), r.message());
    }
};

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &my_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &world_size);
    ::testing::InitGoogleTest(&argc, argv);

    // One scratch folder for all ranks, made by rank 0.
    char dir[4096] = {};
    if (my_rank == 0) {
        std::string pattern = (std::filesystem::temp_directory_path() / "mpigatherXXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) MPI_Abort(MPI_COMM_WORLD, 2);
        pattern.copy(dir, sizeof dir - 1);
    }
    MPI_Bcast(dir, sizeof dir, MPI_CHAR, 0, MPI_COMM_WORLD);
    work_dir = dir;

    if (my_rank != 0) {
        auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new RankFailurePrinter);
    }
    const int failed = RUN_ALL_TESTS();
    int any_failed = 0;
    MPI_Allreduce(&failed, &any_failed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (my_rank == 0) std::filesystem::remove_all(work_dir);
    MPI_Finalize();
    return any_failed;
}
