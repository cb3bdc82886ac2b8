// Moist thermodynamics of the humidity evaluation: closed formulas in 8-byte reals.
//
// Units follow the formulas: temperatures given to the saturation formula are in
// degrees Celsius, vapour pressures come out in Pa (hPa inside `td`), a pressure that
// goes together with a vapour pressure is in the same unit, relative humidity is in
// per cent, mixing ratio and specific humidity in kg/kg.
//
// Every function evaluates its formula in exactly the grouping written below, with
// the C library's exp and log: results must be bit-identical wherever they run, so
// nothing here may be rearranged "algebraically" (e.g. (rh/100)*es is not rh*es/100).
// No function checks its arguments; a zero denominator or the logarithm of zero
// gives the IEEE infinity or NaN, which is handed back unchanged.
//
// The functions are defined inline because the relative-humidity pass calls four of
// them at every grid point of every level.
#pragma once

#include <cmath>
#include <string_view>

#include "common/fixed_text.h"

namespace YARO_MetForm {

inline constexpr double p0 = 1000.0;     // reference pressure (used by no function)
inline constexpr double rd = 287.04;     // gas constant of dry air
inline constexpr double rv = 461.5;      // gas constant of water vapour
inline constexpr double cp = 1005.7;     // specific heat at constant pressure (unused)
inline constexpr double l = 2257000.0;   // latent heat of vaporisation (unused)

namespace detail {
inline constexpr auto myname_text = common::padded<1024>("YARO_MetForm");
}  // namespace detail

// The module's name, blank-padded to 1024 characters.
inline constexpr std::string_view myname = detail::myname_text.view();

namespace detail {
// Subtle: the quotient is formed from the two 8-byte constants (0.6219718309859156),
// not the 0.622 that `q2` writes as a literal.
inline double eps() { return rd / rv; }
}  // namespace detail

// Saturation vapour pressure in Pa over water at `temp` degrees Celsius.
inline double es(const double& temp) { return std::exp((temp * 17.67) / (temp + 243.5)) * 611.2; }

// Vapour pressure from the saturation pressure `es` and relative humidity `rh` (%).
inline double ee(const double& es, const double& rh) { return (rh / 100.0) * es; }

// Mixing ratio from pressure and vapour pressure (same unit).
inline double w1(const double& pres, const double& ee) { return (ee / (pres - ee)) * detail::eps(); }

// Mixing ratio from specific humidity.
inline double w2(const double& q) { return q / (1.0 - q); }

// Specific humidity from mixing ratio.
inline double q1(const double& w) { return w / (w + 1.0); }

// Specific humidity from pressure (Pa) and dew point (deg C).
// Subtle: the literals 0.622 and 0.378 belong to this formula; it does not use eps.
inline double q2(const double& pres, const double& td) {
    const double e = std::exp((td * 17.67) / (td + 243.5)) * 611.2;
    return (e * 0.622) / (pres - e * 0.378);
}

// Specific humidity from pressure (Pa), temperature (deg C) and relative humidity (%).
inline double q3(const double& pres, const double& t, const double& rh) {
    const double eps = detail::eps();
    const double es = std::exp((t * 17.67) / (t + 243.5)) * 611.2;
    const double ee = (rh / 100.0) * es;
    const double w = (ee / (pres - ee)) * eps;
    return w / (w + 1.0);
}

// Dew point in deg C from temperature (deg C) and relative humidity (%).
// Subtle: works in hPa (6.112), which cancels inside the logarithm.
inline double td(const double& t, const double& rh) {
    const double es = std::exp((t * 17.67) / (t + 243.5)) * 6.112;
    const double e = (rh / 100.0) * es;
    const double lne = std::log(e / 6.112);
    return (lne * 243.5) / (17.67 - lne);
}

// Relative humidity in % from mixing ratio, saturation pressure and pressure (same unit).
inline double rh(const double& w, const double& es, const double& pres) {
    const double eps = detail::eps();
    const double ws = (eps * es) / (pres - es);
    return (w / ws) * 100.0;
}

// Virtual temperature from temperature and specific humidity (unit of `t`).
inline double tv1(const double& t, const double& q) { return ((q / (1.0 - q)) * 0.61 + 1.0) * t; }

// Virtual temperature from temperature (deg C), relative humidity (%) and pressure (Pa),
// in the scale of `t`.  The mixing ratio, saturation and actual vapour pressure are
// stored in `w`, `es` and `ee` as they are formed, and each later step reads them back.
inline double tv2(const double& t, const double& rh, const double& pres, double& w, double& es, double& ee) {
    const double eps = detail::eps();
    es = std::exp((t * 17.67) / (t + 243.5)) * 611.2;
    ee = (rh / 100.0) * es;
    w = (ee / (pres - ee)) * eps;
    return ((w / eps + 1.0) * t) / (w + 1.0);
}

// Air temperature from virtual temperature and specific humidity (unit of `tv`).
inline double ta(const double& tv, const double& q) { return tv / ((q / (1.0 - q)) * 0.61 + 1.0); }

// Generic names, chosen by the number of arguments.
inline double w(const double& q) { return w2(q); }
inline double w(const double& pres, const double& ee) { return w1(pres, ee); }
inline double q(const double& w) { return q1(w); }
inline double q(const double& pres, const double& td) { return q2(pres, td); }
inline double q(const double& pres, const double& t, const double& rh) { return q3(pres, t, rh); }
inline double tv(const double& t, const double& q) { return tv1(t, q); }
inline double tv(const double& t, const double& rh, const double& pres, double& w, double& es, double& ee) {
    return tv2(t, rh, pres, w, es, ee);
}

}  // namespace YARO_MetForm
