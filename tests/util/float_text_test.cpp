/*
 * Checks the three text forms of doubles, JSON, debug and positional, against a table, plus the
 * non-finite cases.
 */
#include <gtest/gtest.h>

#include <limits>

#include "util/float_text.h"

namespace cellvet {
namespace {

TEST(FloatText, JsonDebugAndPositionalForms) {
    struct Case {
        double x;
        const char* json;
        const char* debug;
        const char* positional;
    };
    // The table shows where the forms switch. JSON and debug move to exponents at 1e16, but 1e15
    // keeps ".0". At 1.5e-5 JSON stays positional while debug already uses an exponent. Rows with
    // a null positional, such as 1.2345e300, skip that check.
    const Case cases[] = {
        {1e-9, "1e-9", "1e-9", "0.000000001"},
        {0.5, "0.5", "0.5", "0.5"},
        {3.0, "3.0", "3.0", "3"},
        {-2.5, "-2.5", "-2.5", "-2.5"},
        {0.0, "0.0", "0.0", "0"},
        {1e16, "1e16", "1e16", "10000000000000000"},
        {1e15, "1000000000000000.0", "1000000000000000.0", "1000000000000000"},
        {1e20, "1e20", "1e20", "100000000000000000000"},
        {1.5e-5, "0.000015", "1.5e-5", "0.000015"},
        {1e-4, "0.0001", "0.0001", "0.0001"},
        {1.5e-7, "1.5e-7", "1.5e-7", "0.00000015"},
        {123.456, "123.456", "123.456", "123.456"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
        {1.2345e300, "1.2345e300", "1.2345e300", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_json(c.x), c.json) << c.json;
        EXPECT_EQ(float_debug(c.x), c.debug) << c.json;
        if (c.positional) {
            EXPECT_EQ(float_positional(c.x), c.positional) << c.json;
        }
    }
    // JSON has no NaN or infinity, so both become null, while the debug form spells out "-inf".
    EXPECT_EQ(float_json(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(float_json(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(float_debug(-std::numeric_limits<double>::infinity()), "-inf");
}

}  // namespace
}  // namespace cellvet
