// Analysis (ANL) file writing and the MPI gathering of a distributed field.
//
// The ANL file is a big-endian record file: one header record (day count, time of day,
// the date twice as hour, month, day, year, then the interface and layer sigmas as
// 4-byte reals), then one record per field slice, each value rounded to a 4-byte real.
//
// A gathering collects one field spread over the ranks 0 .. icount-1 of MPI_COMM_WORLD:
// the writing rank calls WriteField_MPI with its own slice, every other rank calls
// QEM_SendField once.  The writer takes the slices in rank order, so the file holds one
// record per rank in rank order whatever order the sends were made in.  Only MPI_Send
// and MPI_Recv move data; starting and ending MPI is the caller's business, and a
// gathering of one rank touches no MPI routine at all (it works without MPI_Init).

#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "common/array.h"
#include "io/format.h"
#include "io/free_form.h"
#include "io/record_file.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

namespace {

// The 4-byte real nearest to `x` (round to nearest, ties to even).
//
// Subtle: a plain cast of a finite double beyond the 4-byte range is undefined in C++,
// yet the file must hold what rounding to nearest gives: magnitudes from halfway
// between the largest 4-byte real and 2^128 upward become infinities, smaller ones the
// largest 4-byte real.  1.0e40 is therefore stored as +Inf.
float to_real4(double x) {
    constexpr double largest = static_cast<double>(std::numeric_limits<float>::max());
    constexpr double halfway_to_overflow = 0x1.ffffffp127;
    if (std::isfinite(x) && std::fabs(x) > largest) {
        const float big = std::fabs(x) >= halfway_to_overflow ? std::numeric_limits<float>::infinity()
                                                              : std::numeric_limits<float>::max();
        return std::signbit(x) ? -big : big;
    }
    return static_cast<float>(x);
}

// Keeps the status block of a receive in the module's five integers, in the layout the
// Fortran binding gives it (MPI_STATUS_SIZE integers).
void keep_receive_status(const MPI_Status& received) {
    MPI_Fint fortran_view[MPI_F_STATUS_SIZE] = {};
    MPI_Status_c2f(&received, fortran_view);
    const std::size_t n = std::min<std::size_t>(MPI_F_STATUS_SIZE, status.size());
    for (std::size_t i = 0; i < n; ++i) status[i] = static_cast<int>(fortran_view[i]);
}

}  // namespace

void QEM_WriteAnlHeader(const qemfile& bfile, std::span<const int> mydate, int* istat) {
    const std::int32_t ifday = 0;
    const float tod = 0.0f;
    // Subtle: the caller's date runs year, month, day, hour; the record stores it as
    // hour, month, day, year.
    const std::int32_t idate[4] = {mydate[3], mydate[1], mydate[2], mydate[0]};
    std::int32_t idatec[4];
    std::copy(std::begin(idate), std::end(idate), std::begin(idatec));

    // In std::ptrdiff_t: k + 1 is a size and must not wrap for any level count.
    const std::ptrdiff_t k = QEM_GetOneDim(bfile, "KMax");
    common::Array<double, 1> del(k);
    common::Array<double, 1> si(k + 1);
    common::Array<double, 1> sl(k);
    QEM_GetSigValues(bfile, del.span(), si.span(), sl.span());

    // The layer thicknesses are not part of the record.
    common::Array<float, 1> si4(k + 1);
    common::Array<float, 1> sl4(k);
    for (std::ptrdiff_t i = 1; i <= k + 1; ++i) si4(i) = to_real4(si(i));
    for (std::ptrdiff_t i = 1; i <= k; ++i) sl4(i) = to_real4(sl(i));

    const io::WriteItem items[] = {
        io::write_from(ifday),
        io::write_from(tod),
        io::write_from(std::span<const std::int32_t>(idate)),
        io::write_from(std::span<const std::int32_t>(idatec)),
        io::write_from(std::as_const(si4).span()),
        io::write_from(std::as_const(sl4).span()),
    };
    int iret = 0;
    io::write_record(bfile.uanl, items, &iret);
    if (istat != nullptr) *istat = iret;
}

void WriteField_Serial(int outunit, std::span<const double> field, int* istat) {
    // Subtle: the tag says "Fields" although the routine's name does not.
    constexpr std::string_view myname_ = ":: WriteFields_Serial( ... )";

    common::Array<float, 1> work(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) work.data()[i] = to_real4(field[i]);

    if (istat != nullptr) *istat = 0;
    const io::WriteItem items[] = {io::write_from(std::as_const(work).span())};
    int iret = 0;
    io::write_record(outunit, items, &iret);
    if (iret != 0) {
        // "(1A)" holds one text, so the second text starts a line of its own.
        io::write_formatted(io::kStdOut, "(1A)", myname_, ": ERROR to write QEM file");
        if (istat != nullptr) *istat = iret;
    }
}

void WriteField_MPI(int outunit, std::span<const double> field, int outpe, int icount, int* istat) {
    constexpr std::string_view myname_ = ":: WriteFields_MPI( ... )";

    if (istat != nullptr) *istat = 0;

    // One receive buffer of the writer's own slice size, reused for every sender.
    const std::size_t sizebuff = field.size();
    common::Array<double, 1> buff(sizebuff);

    for (int pe = 0; pe < icount; ++pe) {
        int iret = 0;
        if (pe == outpe) {
            WriteField_Serial(outunit, field, &iret);
            if (iret != 0) {
                io::write_free(io::kStdOut, myname_, ": error to write field, ", iret);
                if (istat != nullptr) *istat = iret;
                break;
            }
            continue;
        }

        MPI_Status received{};
        const int ierr = MPI_Recv(buff.data(), static_cast<int>(sizebuff), MPI_DOUBLE, pe, mpitag,
                                  MPI_COMM_WORLD, &received);
        keep_receive_status(received);
        if (ierr != MPI_SUCCESS) {
            if (istat != nullptr) *istat = ierr;
            break;
        }

        // Subtle: a slice shorter than the writer's own arrives without error and fills
        // only the front of the buffer; the rest would be the previous sender's values.
        // Such a receive counts as failed (MPI_ERR_COUNT), and nothing is written for it.
        int count = 0;
        MPI_Get_count(&received, MPI_DOUBLE, &count);
        if (count != static_cast<int>(sizebuff)) {
            if (istat != nullptr) *istat = MPI_ERR_COUNT;
            break;
        }

        WriteField_Serial(outunit, std::as_const(buff).span(), &iret);
        if (iret != 0) {
            if (istat != nullptr) *istat = iret;
            break;
        }
    }
}

void QEM_SendField(int mype, int tope, std::span<const double> field, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_SendField( ... )";

    if (istat != nullptr) *istat = 0;
    const int ierr = MPI_Send(field.data(), static_cast<int>(field.size()), MPI_DOUBLE, tope, mpitag,
                              MPI_COMM_WORLD);
    if (ierr != MPI_SUCCESS) {
        io::write_formatted(io::kStdOut, "(2A,I5,1x,A,1x,I5)", myname_, ": ERROR to send field from", mype,
                            "to", tope);
        if (istat != nullptr) *istat = ierr;
    }
}

}  // namespace sigio_QEMMod
