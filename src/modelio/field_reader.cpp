// Field reading from the forecast file: lookup in the field directory, one level of one
// field (turned into grid values when the caller asks for a grid), and every level of
// every field into the directory entries.
//
// Forecast file layout: a date record (40 bytes used), then for each directory entry in
// directory order its `nlevs` level records of `nharm` 4-byte reals.  A spectral level
// holds (mend+1)(mend+2) reals, the coefficients in wavenumber-major order as (real,
// imaginary) pairs; any other level holds grid values, longitude fastest, in stored row
// order.  Synthesised grids come out north to south (row 1 nearest the North Pole), the
// opposite of the header's latitude arrays.
//
// Nothing is cached between calls: every level read rewinds the file and skips to its
// record, and the synthesis tables are built and released around every call.
//
// Values the caller receives where the file supplies none:
//   - a level whose read failed counts as all zeros (raw copy and synthesis alike), and
//     so does a level of ReadFLDS_ whose read failed;
//   - a raw copy into an array longer than the level record fills the values past the
//     record's end with zeros; the record itself is never read past;
//   - a field that is not found leaves the caller's array as it was, in every front end;
//   - a truncation without synthesis tables (below 0, or with sizes beyond 4 bytes): a
//     level that would be synthesised fails with -1 and a line before anything is read,
//     leaving the array as it was; ReadFLDS_ passes over such a field's records and
//     leaves its levels zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/array.h"
#include "common/fixed_text.h"
#include "io/free_form.h"
#include "io/record_file.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"
#include "transforms/InputParameters.h"
#include "transforms/Recomposition.h"

namespace sigio_QEMMod {

namespace {

// A field name as the lookup compares it: lowered, without leading or trailing blanks.
std::string prepared_name(std::string_view name) {
    return std::string(common::trim_left(common::trim_right(lcase(name))));
}

// The synthesis tables of the header's truncation, built only when it has them; returns
// whether it does.  Below truncation 0 there are no coefficients.  A truncation whose
// sizes do not fit 4 bytes (the directory reader refuses it) has none either; no record
// can match its level size, so only the set-up is spared there.
bool init_synthesis(std::int32_t mend, int imax, int jmax) {
    const bool tables = mend >= 0 && InputParameters::SizesFit(mend);
    if (tables) Recomposition::InitRecomposition(mend, imax, jmax);
    return tables;
}

constexpr std::string_view no_coefficients = ": error, no coefficients ::";

// The file part of the failure lines: "[" + the FCT name without trailing blanks + " ], ".
std::string failure_place(const qemfile& bfile) { return "[" + std::string(common::trim_right(bfile.ffct)) + " ], "; }

// The date record at the front of the forecast file.  Its values are read on every call
// and used by nobody; the read checks no status, so a missing or short record (under
// 40 bytes) ends the process.
void read_fct_date_record(int unit) {
    std::int32_t ifday = 0;
    float tod = 0.0f;
    std::int32_t idate[4] = {};
    std::int32_t idatec[4] = {};
    const io::ReadItem items[] = {io::read_into(ifday), io::read_into(tod),
                                  io::read_into(std::span<std::int32_t>(idate)),
                                  io::read_into(std::span<std::int32_t>(idatec))};
    io::read_record(unit, items);
}

// One spectral level (wavenumber-major coefficients, mnwv2 reals) turned into grid
// values bufw(imax, jmax), rows north to south.
void synthesise_level(common::Array<double, 1>& bufx, common::Array<double, 2>& bufw) {
    Recomposition::RecompositionScalar(1, bufx.span(), bufw.span());
}

}  // namespace

int FindFLD_(const qemfile& bfile, std::string_view wfld, int wlev) {
    constexpr std::string_view myname_ = ":: FindFLD_( ... )";
    const std::string wanted = prepared_name(wfld);
    const qem_fld* entry = bfile.root.get();
    for (int position = 1; position <= bfile.fcount && entry != nullptr; ++position) {
        if (prepared_name(entry->name) == wanted) {
            // Subtle: the search ends at the first entry of that name even when the level
            // is beyond it; a later entry of the same name with more levels is not tried.
            // A level below 1 passes.
            if (wlev > entry->nlevs) {
                io::write_free(stdout_unit, myname_, ": error, wlev > nlevs :", wlev, entry->nlevs);
                return -1;
            }
            return position;
        }
        entry = entry->next.get();
    }
    return -1;
}

void DGetFLD_1D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 1>& grd, int* istat) {
    constexpr std::string_view myname_ = ":: DGetFLD_1D( ... )";
    if (istat) *istat = 0;

    int imax = 0, jmax = 0, kmax = 0, mend = 0;
    QEM_GetDims(bfile, imax, jmax, kmax, mend);
    // Subtle: the level size comes from the truncation, never from the header's own mnwv2.
    const std::int64_t mnwv2 = InputParameters::ScalarFieldReals(mend);
    const bool tables = init_synthesis(mend, imax, jmax);

    const std::string fct_name(common::trim_right(bfile.ffct));
    const std::string where = failure_place(bfile);
    const int p = FindFLD_(bfile, wfld, wlev);
    if (p < 0) {
        perr1_(myname_, "Field Not Found ...[" + fct_name + " ]");
        if (istat) *istat = p;
        Recomposition::ClsMemRecomposition();
        return;
    }

    const qem_fld* entry = bfile.root.get();
    for (int position = 1; position < p; ++position) entry = entry->next.get();

    // A level that would be synthesised from a truncation without tables fails before
    // anything is read: the file stays where it was and the caller's array as it was.
    const std::ptrdiff_t npts = grd.size();
    const bool synthesis = npts == static_cast<std::ptrdiff_t>(imax) * jmax && entry->nharm == mnwv2;
    if (synthesis && !tables) {
        io::write_free(stdout_unit, myname_, no_coefficients, where, -1);
        if (istat) *istat = -1;
        Recomposition::ClsMemRecomposition();
        return;
    }

    io::rewind_unit(bfile.ufct);
    read_fct_date_record(bfile.ufct);

    // A failed skip is reported and remembered, and the skipping goes on: once the end of
    // the file is met, every later skip and the read fail as well, each with its line.
    auto skip_one = [&](std::string_view what) {
        int iret = 0;
        SkipRead_(bfile.ufct, &iret);
        if (iret != 0) {
            if (istat) *istat = iret;
            io::write_free(stdout_unit, myname_, what, where, iret);
        }
    };

    for (const qem_fld* before = bfile.root.get(); before != entry; before = before->next.get()) {
        for (int level = 1; level <= before->nlevs; ++level) skip_one(": error to read file <jump 1> ::");
    }
    for (int level = 1; level <= wlev - 1; ++level) skip_one(": error to read file <jump 2> ::");

    common::Array<float, 1> bufs(entry->nharm);
    int iret = 0;
    SRead1D_(bfile.ufct, bufs, &iret);
    if (iret != 0) {
        if (istat) *istat = iret;
        io::write_free(stdout_unit, myname_, ": error to read file ::", where, iret);
        // A read that ends inside the record may have stored part of it; the level then
        // counts as all zeros rather than a mix of file values and zeros.
        bufs.fill(0.0f);
    }

    if (synthesis) {
        common::Array<double, 1> bufx(mnwv2);
        for (std::ptrdiff_t l = 1; l <= mnwv2; ++l) bufx(l) = static_cast<double>(bufs(l));
        bufs.release();
        common::Array<double, 2> bufw(imax, jmax);
        synthesise_level(bufx, bufw);
        for (std::ptrdiff_t j = 1; j <= jmax; ++j)
            for (std::ptrdiff_t i = 1; i <= imax; ++i) grd((j - 1) * imax + i) = bufw(i, j);
    } else {
        // Raw copy: the stored values as they are, whatever the field (a spectral field
        // asked for with another size than the grid receives its coefficients).
        const std::ptrdiff_t stored = std::min<std::ptrdiff_t>(npts, bufs.size());
        for (std::ptrdiff_t l = 1; l <= stored; ++l) grd(l) = static_cast<double>(bufs(l));
        for (std::ptrdiff_t l = stored + 1; l <= npts; ++l) grd(l) = 0.0;
    }

    Recomposition::ClsMemRecomposition();
}

// The front ends start their work array from the caller's values, so that a field that
// is not found (which leaves the work array untouched) leaves the caller's array as well.

void DGetFLD_2D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 2>& grd, int* istat) {
    const std::ptrdiff_t e1 = grd.extent(1);
    const std::ptrdiff_t e2 = grd.extent(2);
    common::Array<double, 1> work(e1 * e2);
    for (std::ptrdiff_t j = 1; j <= e2; ++j)
        for (std::ptrdiff_t i = 1; i <= e1; ++i) work((j - 1) * e1 + i) = grd(i, j);
    int local = 0;
    DGetFLD_1D(bfile, wfld, wlev, work, &local);
    if (istat) *istat = local;
    for (std::ptrdiff_t j = 1; j <= e2; ++j)
        for (std::ptrdiff_t i = 1; i <= e1; ++i) grd(i, j) = work((j - 1) * e1 + i);
}

void SGetFLD_1D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 1>& grd, int* istat) {
    common::Array<double, 1> work(grd.size());
    for (std::ptrdiff_t l = 1; l <= grd.size(); ++l) work(l) = static_cast<double>(grd(l));
    int local = 0;
    DGetFLD_1D(bfile, wfld, wlev, work, &local);
    if (istat) *istat = local;
    for (std::ptrdiff_t l = 1; l <= grd.size(); ++l) grd(l) = static_cast<float>(work(l));
}

void SGetFLD_2D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 2>& grd, int* istat) {
    const std::ptrdiff_t e1 = grd.extent(1);
    const std::ptrdiff_t e2 = grd.extent(2);
    common::Array<double, 2> work(e1, e2);
    for (std::ptrdiff_t j = 1; j <= e2; ++j)
        for (std::ptrdiff_t i = 1; i <= e1; ++i) work(i, j) = static_cast<double>(grd(i, j));
    int local = 0;
    DGetFLD_2D(bfile, wfld, wlev, work, &local);
    if (istat) *istat = local;
    for (std::ptrdiff_t j = 1; j <= e2; ++j)
        for (std::ptrdiff_t i = 1; i <= e1; ++i) grd(i, j) = static_cast<float>(work(i, j));
}

void ReadFLDS_(qemfile& bfile, int* istat) {
    constexpr std::string_view myname_ = ":: ReadFLDS_( ... )";
    if (istat) *istat = 0;

    int imax = 0, jmax = 0, kmax = 0, mend = 0;
    QEM_GetDims(bfile, imax, jmax, kmax, mend);
    const std::int64_t mnwv2 = InputParameters::ScalarFieldReals(mend);
    const bool tables = init_synthesis(mend, imax, jmax);

    io::rewind_unit(bfile.ufct);
    read_fct_date_record(bfile.ufct);

    // Reads the next record into `values` with a status and no message; a failed read
    // leaves its level as zeros.
    auto read_level = [&](std::span<float> values) {
        int iret = 0;
        const io::ReadItem item = io::read_into(values);
        io::read_record(bfile.ufct, std::span<const io::ReadItem>(&item, 1), &iret);
        if (iret != 0) {
            if (istat) *istat = iret;
            std::fill(values.begin(), values.end(), 0.0f);
        }
        return iret == 0;
    };

    // Subtle: no skipping here; the file is read from the date record to the last level
    // of the last entry in one pass, so every entry's records must be present in order.
    bfile.flds = bfile.root.get();
    for (int n = 1; n <= bfile.fcount && bfile.flds != nullptr; ++n) {
        qem_fld& entry = *bfile.flds;
        entry.grid.resize(imax, jmax, entry.nlevs);
        const std::size_t level_size = static_cast<std::size_t>(imax) * static_cast<std::size_t>(jmax);
        if (entry.nharm == mnwv2 && !tables) {
            // A spectral field of a truncation without tables: its records are passed
            // over with a status, so the later fields still come from their own records,
            // and its levels stay zero.
            io::write_free(stdout_unit, myname_, no_coefficients, failure_place(bfile), -1);
            if (istat) *istat = -1;
            for (std::ptrdiff_t level = 1; level <= entry.nlevs; ++level) read_level({});
        } else if (entry.nharm == mnwv2) {
            common::Array<float, 1> bufs(mnwv2);
            common::Array<double, 1> bufx(mnwv2);
            common::Array<double, 2> bufw(imax, jmax);
            for (std::ptrdiff_t level = 1; level <= entry.nlevs; ++level) {
                if (!read_level(bufs.span())) continue;
                for (std::ptrdiff_t l = 1; l <= mnwv2; ++l) bufx(l) = static_cast<double>(bufs(l));
                synthesise_level(bufx, bufw);
                for (std::ptrdiff_t j = 1; j <= jmax; ++j)
                    for (std::ptrdiff_t i = 1; i <= imax; ++i) entry.grid(i, j, level) = static_cast<float>(bufw(i, j));
            }
        } else {
            // Subtle: a grid record gives its first imax*jmax values, whatever nharm says;
            // a shorter record fails with 219 and the next level starts at the next record.
            for (std::ptrdiff_t level = 1; level <= entry.nlevs; ++level)
                read_level(entry.grid.span().subspan(static_cast<std::size_t>(level - 1) * level_size, level_size));
        }
        bfile.flds = entry.next.get();
    }

    Recomposition::ClsMemRecomposition();
}

}  // namespace sigio_QEMMod
