// Worked values of the thermodynamic formulas and their IEEE edge behaviour.
#include "YARO_MetForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace YARO_MetForm;

TEST(MetForm, SaturationVapourPressure) {
    EXPECT_EQ(es(0.0), 611.2);  // exp(0) exactly
    EXPECT_NEAR(es(20.0), 2336.947123, 5e-7);
    EXPECT_NEAR(es(-40.0), 18.957612, 5e-7);
}

TEST(MetForm, DewPointInvertsSaturation) {
    // At 100 % the dew point is the temperature itself, to the last bits.
    EXPECT_EQ(td(20.0, 100.0), 20.0);
    EXPECT_EQ(td(-10.0, 100.0), -9.999999999999998);
    EXPECT_NEAR(td(20.0, 50.0), 9.270086, 5e-7);
}

TEST(MetForm, SaturatedMixingRatioGivesHundredPercent) {
    const double p = 100000.0;
    const double e = es(20.0);
    EXPECT_EQ(rh(w1(p, e), e, p), 100.00000000000003);
}

TEST(MetForm, EpsIsQuotientOfGasConstants) {
    // w1 with ee/(pres-ee) = 1 exposes eps alone.
    EXPECT_EQ(w1(2.0, 1.0), 0.6219718309859156);
    EXPECT_EQ(w1(2.0, 1.0), rd / rv);
}

TEST(MetForm, RoundTripsOfHumidityMeasures) {
    EXPECT_DOUBLE_EQ(q1(w2(0.01)), 0.01);
    EXPECT_NEAR(tv1(300.0, 0.01), 301.848485, 5e-7);
    EXPECT_DOUBLE_EQ(ta(301.8484848484849, 0.01), 300.0);
    EXPECT_NEAR(ee(2000.0, 25.0), 500.0, 0.0);
}

TEST(MetForm, VapourPressureDividesTheHumidityFirst) {
    // (rh/100)*es and rh*es/100 are the same number in exact arithmetic but not in 8-byte
    // reals: 10/100 rounds up to just above 0.1, so 611.2 * (10/100) lands one step above
    // 61.12, which rh*es/100 gives exactly.  Each row is chosen so that the two groupings
    // differ; ee and the vapour pressure that tv2 hands back must both be the first.
    struct Row {
        double es, rh;
    };
    const std::vector<Row> rows = {
        {611.2, 10.0},     // es(0), exactly 611.2
        {611.2, 75.0},
        {611.2, 95.0},     // here the other grouping is the larger one
        {es(20.0), 30.0},
        {es(20.0), 70.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "es " << r.es << ", rh " << r.rh);
        const double divided_first = (r.rh / 100.0) * r.es;
        const double multiplied_first = r.rh * r.es / 100.0;
        ASSERT_NE(divided_first, multiplied_first);
        EXPECT_EQ(ee(r.es, r.rh), divided_first);
    }
    EXPECT_EQ(ee(611.2, 10.0), 61.120000000000005);
    // tv2 forms its vapour pressure from es(t) the same way.
    double w = 0.0, e = 0.0, ea = 0.0;
    tv2(20.0, 30.0, 100000.0, w, e, ea);
    EXPECT_EQ(e, es(20.0));
    EXPECT_EQ(ea, (30.0 / 100.0) * es(20.0));
    EXPECT_NE(ea, 30.0 * es(20.0) / 100.0);
}

TEST(MetForm, VirtualTemperatureFromHumidityFillsOutputs) {
    double w = 0.0, e = 0.0, ea = 0.0;
    const double result = tv2(20.0, 50.0, 100000.0, w, e, ea);
    EXPECT_NEAR(result, 20.088735, 5e-7);
    EXPECT_NEAR(e, 2336.947123, 5e-7);
    EXPECT_NEAR(ea, 1168.473562, 5e-7);
    EXPECT_NEAR(w, 0.0073535, 5e-8);
    // The outputs are the intermediates of the companion formulas.
    EXPECT_EQ(e, es(20.0));
    EXPECT_EQ(ea, ee(e, 50.0));
    EXPECT_EQ(w, w1(100000.0, ea));
}

TEST(MetForm, SpecificHumidityVariantsDifferByTheirConstants) {
    const double via_rh = q3(100000.0, 20.0, 100.0);
    const double via_td = q2(100000.0, 20.0);
    EXPECT_NEAR(via_rh, 0.0146647, 5e-8);
    EXPECT_NEAR(via_td, 0.0146654, 5e-8);
    EXPECT_NE(via_rh, via_td);
    // q3 is the chain es -> ee -> w1 -> q1.
    EXPECT_EQ(via_rh, q1(w1(100000.0, ee(es(20.0), 100.0))));
}

TEST(MetForm, DegenerateArgumentsGiveIeeeValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(w2(1.0), inf);
    EXPECT_EQ(ta(280.0, 1.0), 0.0);
    EXPECT_TRUE(std::isnan(td(20.0, 0.0)));
    EXPECT_EQ(rh(0.01, 1000.0, 1000.0), 0.0);
}

TEST(MetForm, GenericNamesSelectByArgumentCount) {
    EXPECT_EQ(w(0.02), w2(0.02));
    EXPECT_EQ(w(90000.0, 1500.0), w1(90000.0, 1500.0));
    EXPECT_EQ(q(0.02), q1(0.02));
    EXPECT_EQ(q(90000.0, 10.0), q2(90000.0, 10.0));
    EXPECT_EQ(q(90000.0, 10.0, 80.0), q3(90000.0, 10.0, 80.0));
    EXPECT_EQ(tv(290.0, 0.01), tv1(290.0, 0.01));
    double a = 0, b = 0, c = 0, a2 = 0, b2 = 0, c2 = 0;
    EXPECT_EQ(tv(15.0, 60.0, 95000.0, a, b, c), tv2(15.0, 60.0, 95000.0, a2, b2, c2));
    EXPECT_EQ(a, a2);
    EXPECT_EQ(b, b2);
    EXPECT_EQ(c, c2);
}

TEST(MetForm, ModuleName) {
    ASSERT_EQ(myname.size(), 1024u);
    EXPECT_EQ(myname.substr(0, 13), "YARO_MetForm ");
    EXPECT_EQ(myname.find_first_not_of(' ', 12), std::string::npos);
}

}  // namespace
