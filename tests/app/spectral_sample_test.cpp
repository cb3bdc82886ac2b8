// The sample's forecast file against its gridded data file: the model file access reads the
// spectral records back onto the grid, and they give the gridded fields up to the truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "common/array.h"
#include "common/fixed_text.h"
#include "e2e_support.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"
#include "transforms/Decomposition.h"
#include "transforms/InputParameters.h"
#include "transforms/Recomposition.h"

namespace {

using namespace e2e;
using sigio_QEMMod::QEM_GetField;

const std::string make_sample = MAKE_SAMPLE_BINARY;

constexpr int mend = 85;  // a 256 x 128 grid
constexpr int kmax = 4;
constexpr int mnwv2 = (mend + 1) * (mend + 2);
constexpr int mnwv3 = mnwv2 + 2 * (mend + 1);

// Allowed difference between a level read back onto the grid and the gridded file's level,
// relative to the level's range (maximum minus minimum).
//
// Over most of the globe the sample's fields are smooth, and T85 keeps them almost whole:
// even the narrowest feature, a ridge 2.5 degrees wide in longitude, has a Gaussian spectrum
// that has fallen to about e^-3.4 of its peak at wavenumber 86, so only about 1 % of the
// ridge's height is lost, along the ridge.  Three places are not smooth, and there the
// truncation error is local but larger: at the poles the southern ice sheet and the humidity
// ripple change with longitude, which no finite expansion can follow (near a pole it misses
// by up to half that change, some 5 % of the topography's range); the tropopause is a
// crease in the temperature; and the ripple ends abruptly at the poles.  All of these cover
// a small part of the sphere, so the area-weighted root-mean-square difference stays well
// below kRmsTolerance, and nowhere does a value miss by kMaxTolerance.
//
// The faults this guards against are far larger: a level mirrored north to south misses by
// several per cent of its range in the mean (the fields differ between the hemispheres: the
// plateau, the ice sheets, the humidity ripple), a wrong level or field, coefficients in the
// diagonal order or in the wrong byte order by tens of per cent or more.
constexpr double kRmsTolerance = 0.005;
constexpr double kMaxTolerance = 0.10;

// Records of the gridded data file: topography, ln(ps), kmax levels each of virtual
// temperature, zonal wind, meridional wind and specific humidity.
std::size_t virtual_temperature_record(int k) { return static_cast<std::size_t>(1 + k); }
std::size_t zonal_wind_record(int k) { return static_cast<std::size_t>(1 + kmax + k); }
std::size_t meridional_wind_record(int k) { return static_cast<std::size_t>(1 + 2 * kmax + k); }
std::size_t specific_humidity_record(int k) { return static_cast<std::size_t>(1 + 3 * kmax + k); }

struct ScalarLevel {
    const char* name;  // as the directory file lists it
    int level;
    std::size_t record;  // of the gridded data file, from 0
};

std::vector<ScalarLevel> scalar_levels() {
    std::vector<ScalarLevel> levels = {{"TOPOGRAPHY", 1, 0}, {"LN SURFACE PRESSURE", 1, 1}};
    for (int k = 1; k <= kmax; ++k) levels.push_back({"VIRTUAL TEMPERATURE", k, virtual_temperature_record(k)});
    for (int k = 1; k <= kmax; ++k) levels.push_back({"SPECIFIC HUMIDITY", k, specific_humidity_record(k)});
    return levels;
}

struct Mismatch {
    double rms = 0.0;    // weighted by cos(latitude), relative to the range
    double max = 0.0;    // relative to the range
    double range = 0.0;  // of the gridded file's level
};

class SpectralSample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        made_ = run_in(dir_->path(), make_sample, {"case", std::to_string(mend), std::to_string(kmax)});
        if (made_.status != 0) return;
        const fs::path folder = dir_->path() / "case";
        gridded_ = read_records(folder / "fct2013010500.bin");
        set_ = new sigio_QEMMod::qemfile();
        set_->ffct = common::fixed((folder / "fct2013010500").string(), sigio_QEMMod::strlen);
        set_->fdir = common::fixed((folder / "dir2013010500").string(), sigio_QEMMod::strlen);
        io::flush_all();
        testing::internal::CaptureStdout();  // the status block of the directory read
        sigio_QEMMod::QEM_Open(*set_, "r", &opened_);
        io::flush_all();
        testing::internal::GetCapturedStdout();
        if (opened_ != 0) return;
        clat_.resize(static_cast<std::size_t>(jmax()));
        sigio_QEMMod::QEM_GetWCoord(*set_, "clat", clat_);
        // The analysis tables for the set's grid, which the open has just set up.
        Decomposition::InitDecomposition();
    }
    static void TearDownTestSuite() {
        if (opened_ == 0 && set_ != nullptr) Decomposition::ClsMemDecomposition();
        if (set_ != nullptr) sigio_QEMMod::QEM_Close(*set_);
        delete set_;
        set_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(made_.status, 0) << made_.err;
        ASSERT_EQ(opened_, 0);
        ASSERT_EQ(gridded_.size(), 2u + 4u * kmax);
        int imax = 0, jmax = 0, levels = 0, trunc = 0;
        sigio_QEMMod::QEM_GetDims(*set_, imax, jmax, levels, trunc);
        ASSERT_EQ(imax, 256);
        ASSERT_EQ(jmax, 128);
        ASSERT_EQ(levels, kmax);
        ASSERT_EQ(trunc, mend);
    }

    static int imax() { return set_->head.imax; }
    static int jmax() { return set_->head.jmax; }
    static std::size_t npts() { return static_cast<std::size_t>(imax()) * static_cast<std::size_t>(jmax()); }

    // A level of the gridded data file (rows south to north) as the transforms hold a grid
    // (rows north to south), times cos(latitude) when `times_coslat`.
    static std::vector<double> north_to_south(const std::vector<float>& level, bool times_coslat = false) {
        const std::size_t nx = static_cast<std::size_t>(imax()), ny = static_cast<std::size_t>(jmax());
        std::vector<double> grid(npts());
        for (std::size_t j = 0; j < ny; ++j) {
            const std::size_t from = ny - 1 - j;  // file row of transform row j
            const double factor = times_coslat ? static_cast<double>(clat_[from]) : 1.0;
            for (std::size_t i = 0; i < nx; ++i) grid[j * nx + i] = level[from * nx + i] * factor;
        }
        return grid;
    }

    // `got` and `want` both north to south.
    static Mismatch compare(std::span<const double> got, const std::vector<double>& want) {
        const std::size_t nx = static_cast<std::size_t>(imax()), ny = static_cast<std::size_t>(jmax());
        const auto [lo, hi] = std::minmax_element(want.begin(), want.end());
        Mismatch m;
        m.range = *hi - *lo;
        double sum = 0.0, weights = 0.0;
        for (std::size_t j = 0; j < ny; ++j) {
            const double w = clat_[ny - 1 - j];
            for (std::size_t i = 0; i < nx; ++i) {
                const double d = std::fabs(got[j * nx + i] - want[j * nx + i]);
                sum += w * d * d;
                weights += w;
                m.max = std::max(m.max, d);
            }
        }
        m.rms = std::sqrt(sum / weights) / m.range;
        m.max /= m.range;
        return m;
    }

    // The stored coefficients of one level, as the file holds them (wavenumber-major order).
    static std::vector<double> record_of(const char* name, int level) {
        common::Array<double, 1> coefficients(mnwv2);  // not imax*jmax values: no synthesis
        int status = -99;
        QEM_GetField(*set_, name, level, coefficients, &status);
        EXPECT_EQ(status, 0) << name << " level " << level;
        return {coefficients.span().begin(), coefficients.span().end()};
    }

    // Largest difference between stored 4-byte coefficients and coefficients computed here,
    // in units of the rounding a 4-byte store may make (half a unit in the last place, twice
    // over for the analysis's own rounding, plus a trace for the 8-byte sums).
    static double rounding_units(const std::vector<double>& stored, const std::vector<double>& computed) {
        double largest = 0.0;
        for (double c : computed) largest = std::max(largest, std::fabs(c));
        double worst = 0.0;
        for (std::size_t l = 0; l < computed.size(); ++l) {
            const double allowed = std::ldexp(std::fabs(computed[l]), -23) + 1.0e-12 * largest;
            worst = std::max(worst, std::fabs(stored[l] - computed[l]) / allowed);
        }
        return worst;
    }

    static TempDir* dir_;
    static RunResult made_;
    static std::vector<std::vector<float>> gridded_;
    static sigio_QEMMod::qemfile* set_;
    static int opened_;
    static std::vector<float> clat_;  // south to north, as the header holds it
};
TempDir* SpectralSample::dir_ = nullptr;
RunResult SpectralSample::made_;
std::vector<std::vector<float>> SpectralSample::gridded_;
sigio_QEMMod::qemfile* SpectralSample::set_ = nullptr;
int SpectralSample::opened_ = -99;
std::vector<float> SpectralSample::clat_;

TEST_F(SpectralSample, ScalarFieldsComeBackOnTheGridUpToTheTruncation) {
    for (const ScalarLevel& s : scalar_levels()) {
        SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(s.level));
        common::Array<double, 2> grid(imax(), jmax());
        int status = -99;
        QEM_GetField(*set_, s.name, s.level, grid, &status);
        ASSERT_EQ(status, 0);
        const Mismatch m = compare(grid.span(), north_to_south(gridded_[s.record]));
        EXPECT_GT(m.range, 0.0);
        EXPECT_LT(m.rms, kRmsTolerance) << "range " << m.range;
        EXPECT_LT(m.max, kMaxTolerance) << "range " << m.range;
    }
}

TEST_F(SpectralSample, TheComparisonTellsNorthFromSouth) {
    // The same comparison with the file's rows taken in their stored order fails: the check
    // above would notice a forecast file written without turning the rows.
    common::Array<double, 2> grid(imax(), jmax());
    QEM_GetField(*set_, "ln surface pressure", 1, grid);
    const std::vector<float>& level = gridded_[1];
    const Mismatch m = compare(grid.span(), std::vector<double>(level.begin(), level.end()));
    EXPECT_GT(m.rms, kRmsTolerance);
}

TEST_F(SpectralSample, DivergenceAndVorticityGiveBackTheWinds) {
    std::vector<double> quvel(mnwv3), qvvel(mnwv3), ucos(npts()), vcos(npts());
    for (int k = 1; k <= kmax; ++k) {
        SCOPED_TRACE("level " + std::to_string(k));
        std::vector<double> qdiv = record_of("DIVERGENCE", k);
        std::vector<double> qrot = record_of("VORTICITY", k);
        // Set up after the reads: every field read builds and releases the synthesis tables.
        Recomposition::InitRecomposition(mend, imax(), jmax());
        Recomposition::DivgVortToUV(1, qdiv, qrot, quvel, qvvel);
        Recomposition::RecompositionVector(1, quvel, ucos);
        Recomposition::RecompositionVector(1, qvvel, vcos);
        Recomposition::ClsMemRecomposition();
        for (const auto& [got, record, what] :
             {std::tuple{&ucos, zonal_wind_record(k), "u cos(latitude)"},
              std::tuple{&vcos, meridional_wind_record(k), "v cos(latitude)"}}) {
            const Mismatch m = compare(*got, north_to_south(gridded_[record], true));
            EXPECT_LT(m.rms, kRmsTolerance) << what << ", range " << m.range;
            EXPECT_LT(m.max, kMaxTolerance) << what << ", range " << m.range;
        }
    }
}

TEST_F(SpectralSample, RecordsHoldTheAnalysisOfTheGriddedLevels) {
    // Every record is the analysis of its gridded level, rounded to 4 bytes.
    std::vector<double> computed(mnwv2), rotation(mnwv2);
    for (const ScalarLevel& s : scalar_levels()) {
        SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(s.level));
        Decomposition::DecToSpherHarm(north_to_south(gridded_[s.record]), computed, 1);
        Decomposition::TransSpherHarm(1, computed, 1);
        EXPECT_LE(rounding_units(record_of(s.name, s.level), computed), 1.0);
    }
    const int kept = InputParameters::kmax;
    InputParameters::kmax = 1;  // the wind analysis one level at a time
    for (int k = 1; k <= kmax; ++k) {
        SCOPED_TRACE("winds level " + std::to_string(k));
        Decomposition::UVtoDivgVort(north_to_south(gridded_[zonal_wind_record(k)]),
                                    north_to_south(gridded_[meridional_wind_record(k)]), computed, rotation);
        Decomposition::TransSpherHarm(1, computed, 1);
        Decomposition::TransSpherHarm(1, rotation, 1);
        EXPECT_LE(rounding_units(record_of("DIVERGENCE", k), computed), 1.0);
        EXPECT_LE(rounding_units(record_of("VORTICITY", k), rotation), 1.0);
    }
    InputParameters::kmax = kept;
}

TEST_F(SpectralSample, AnalysisOfTheSynthesisedLevelReturnsItsRecord) {
    // The synthesis of a record lies exactly in the truncation, so its analysis returns the
    // record; the grid comes back in 4-byte reals, whose rounding (at most 2^-24 of the
    // largest value, some 300 K here) moves a coefficient by at most sqrt(2) times that
    // (Gaussian weights summing to 2, Legendre functions of unit norm), far below 1e-6 of
    // the largest coefficient (sqrt(2) times the mean, some 370 K).
    common::Array<float, 2> grid(imax(), jmax());
    int status = -99;
    QEM_GetField(*set_, "Virtual Temperature", 2, grid, &status);
    ASSERT_EQ(status, 0);
    std::vector<double> computed(grid.span().begin(), grid.span().end());
    std::vector<double> coefficients(mnwv2);
    Decomposition::DecToSpherHarm(computed, coefficients, 1);
    Decomposition::TransSpherHarm(1, coefficients, 1);
    const std::vector<double> stored = record_of("VIRTUAL TEMPERATURE", 2);
    double largest = 0.0;
    for (double c : stored) largest = std::max(largest, std::fabs(c));
    for (std::size_t l = 0; l < stored.size(); ++l) {
        ASSERT_NEAR(coefficients[l], stored[l], 1.0e-6 * largest) << "real " << l + 1 << " of the record";
    }
}

}  // namespace
