// The sizes are the application's: each was checked against the value it
// caches for CONVERT(1, unit, base unit) on formulas/test.xlsx EXTRA!U2:U164,
// and which units take a prefix against the same sheet's X:AR, which tries
// every prefix on every unit.
#include "recalc/unit_table.h"

#include <array>
#include <cmath>

namespace cellvet {
namespace {

// Exact lengths in metres from which other units are built: a foot is 12 inches (12 × 0.0254 =
// 0.3048), a yard three feet, and a mile 5,280 feet (5280 × 0.3048 = 1609.344).
constexpr double kInch = 0.0254;
constexpr double kFoot = 0.3048;
constexpr double kMile = 1609.344;
constexpr double kNauticalMile = 1852;
constexpr double kYard = 0.9144;
// Metres in a light year. The ly2 and ly3 entries raise it to a power, so a cubic light year is
// about 8.47e47 cubic metres.
constexpr double kLightYear = 9460730472580800;
// A pica point is 1/72 inch, about 3.528e-4 m. "Picapt" and "Pica" share it while "pica" is 1/6
// inch, so letter case picks the unit.
constexpr double kPicaPoint = kInch / 72;
// A survey foot in metres, about 0.3048006, a little longer than kFoot; the survey mile and US
// acre entries build on it.
constexpr double kSurveyFoot = 1200.0 / 3937;
// Cups, pints, quarts and gallons below are whole multiples of this, so a gallon is 768 ×
// 4.92892159375e-6 = 3.785411784e-3 cubic metres.
constexpr double kTeaspoon = 4.92892159375e-6;  // a US gallon is 768 of them
constexpr double kPoundForce = 4.4482216152605;

// `prefix_power`: 0 for a unit that takes no prefix, else the power the
// prefix is raised to (a square kilometre is a million square metres).
struct UnitEntry {
    // Compared with == in find_entry, so letter case counts: "C" is a temperature while "c" is an
    // energy.
    std::string_view name;
    UnitMeasure measure;
    // Size of one unit in the base unit of its measure; for temperatures it scales after the
    // offset is added.
    double factor;
    // Nonzero only for the "C", "cel", "F", "fah" and "Reau" entries.
    double offset;
    int prefix_power;
};

using M = UnitMeasure;

// Searched front to back by find_entry, so the first entry matching name and measure wins.
// Temperature check: 32 F gives (32 + 459.67) × 5/9 = 273.15 K, as does 0 Reau with (0 + 218.52) ×
// 1.25. Speed is in metres per hour, so m/s has factor 3600 and "kn" is 1852.
constexpr std::array kUnits = {
    UnitEntry{"g", M::Mass, 1, 0, 1},
    UnitEntry{"sg", M::Mass, 14593.902937206363, 0, 0},
    UnitEntry{"lbm", M::Mass, 453.59237, 0, 0},
    UnitEntry{"u", M::Mass, 1.660538782e-24, 0, 1},
    UnitEntry{"ozm", M::Mass, 28.349523125, 0, 0},
    UnitEntry{"grain", M::Mass, 0.06479891, 0, 0},
    UnitEntry{"cwt", M::Mass, 45359.237, 0, 0},
    UnitEntry{"shweight", M::Mass, 45359.237, 0, 0},
    UnitEntry{"uk_cwt", M::Mass, 50802.34544, 0, 0},
    UnitEntry{"lcwt", M::Mass, 50802.34544, 0, 0},
    UnitEntry{"hweight", M::Mass, 50802.34544, 0, 0},
    UnitEntry{"stone", M::Mass, 6350.29318, 0, 0},
    UnitEntry{"ton", M::Mass, 907184.74, 0, 0},
    UnitEntry{"uk_ton", M::Mass, 1016046.9088, 0, 0},
    UnitEntry{"LTON", M::Mass, 1016046.9088, 0, 0},
    UnitEntry{"brton", M::Mass, 1016046.9088, 0, 0},

    UnitEntry{"m", M::Distance, 1, 0, 1},
    UnitEntry{"mi", M::Distance, kMile, 0, 0},
    UnitEntry{"Nmi", M::Distance, kNauticalMile, 0, 0},
    UnitEntry{"in", M::Distance, kInch, 0, 0},
    UnitEntry{"ft", M::Distance, kFoot, 0, 0},
    UnitEntry{"yd", M::Distance, kYard, 0, 0},
    UnitEntry{"ang", M::Distance, 1e-10, 0, 1},
    UnitEntry{"ell", M::Distance, 1.143, 0, 0},
    UnitEntry{"ly", M::Distance, kLightYear, 0, 1},
    UnitEntry{"parsec", M::Distance, 3.0856775812815532e16, 0, 1},
    UnitEntry{"pc", M::Distance, 3.0856775812815532e16, 0, 1},
    UnitEntry{"Picapt", M::Distance, kPicaPoint, 0, 0},
    UnitEntry{"Pica", M::Distance, kPicaPoint, 0, 0},
    UnitEntry{"pica", M::Distance, kInch / 6, 0, 0},
    UnitEntry{"survey_mi", M::Distance, 5280 * kSurveyFoot, 0, 0},

    UnitEntry{"yr", M::Time, 31557600, 0, 0},  // 365.25 days
    UnitEntry{"day", M::Time, 86400, 0, 0},
    UnitEntry{"d", M::Time, 86400, 0, 0},
    UnitEntry{"hr", M::Time, 3600, 0, 0},
    UnitEntry{"mn", M::Time, 60, 0, 0},
    UnitEntry{"min", M::Time, 60, 0, 0},
    UnitEntry{"sec", M::Time, 1, 0, 1},
    UnitEntry{"s", M::Time, 1, 0, 1},

    UnitEntry{"Pa", M::Pressure, 1, 0, 1},
    UnitEntry{"p", M::Pressure, 1, 0, 1},
    UnitEntry{"atm", M::Pressure, 101325, 0, 1},
    UnitEntry{"at", M::Pressure, 101325, 0, 1},
    UnitEntry{"mmHg", M::Pressure, 133.322, 0, 1},
    UnitEntry{"psi", M::Pressure, kPoundForce / (kInch * kInch), 0, 0},
    UnitEntry{"Torr", M::Pressure, 101325.0 / 760, 0, 0},

    UnitEntry{"N", M::Force, 1, 0, 1},
    UnitEntry{"dyn", M::Force, 1e-5, 0, 1},
    UnitEntry{"dy", M::Force, 1e-5, 0, 1},
    UnitEntry{"lbf", M::Force, kPoundForce, 0, 0},
    UnitEntry{"pond", M::Force, 9.80665e-3, 0, 1},

    UnitEntry{"J", M::Energy, 1, 0, 1},
    UnitEntry{"e", M::Energy, 1e-7, 0, 1},
    UnitEntry{"c", M::Energy, 4.184, 0, 1},
    UnitEntry{"cal", M::Energy, 4.1868, 0, 1},
    UnitEntry{"eV", M::Energy, 1.602176487e-19, 0, 1},
    UnitEntry{"ev", M::Energy, 1.602176487e-19, 0, 1},
    UnitEntry{"HPh", M::Energy, 2684519.537696173, 0, 0},
    UnitEntry{"hh", M::Energy, 2684519.537696173, 0, 0},
    UnitEntry{"Wh", M::Energy, 3600, 0, 1},
    UnitEntry{"wh", M::Energy, 3600, 0, 1},
    UnitEntry{"flb", M::Energy, kPoundForce * kFoot, 0, 0},
    UnitEntry{"BTU", M::Energy, 1055.05585262, 0, 0},
    UnitEntry{"btu", M::Energy, 1055.05585262, 0, 0},

    UnitEntry{"HP", M::Power, 550 * kPoundForce * kFoot, 0, 0},
    UnitEntry{"h", M::Power, 550 * kPoundForce * kFoot, 0, 0},
    UnitEntry{"PS", M::Power, 735.49875, 0, 0},
    UnitEntry{"W", M::Power, 1, 0, 1},
    UnitEntry{"w", M::Power, 1, 0, 1},

    UnitEntry{"T", M::Magnetism, 1, 0, 1},
    UnitEntry{"ga", M::Magnetism, 1e-4, 0, 1},

    // Through kelvins: x degrees are (x + offset) * factor kelvins.
    UnitEntry{"K", M::Temperature, 1, 0, 1},
    UnitEntry{"kel", M::Temperature, 1, 0, 1},
    UnitEntry{"C", M::Temperature, 1, 273.15, 0},
    UnitEntry{"cel", M::Temperature, 1, 273.15, 0},
    UnitEntry{"F", M::Temperature, 5.0 / 9, 459.67, 0},
    UnitEntry{"fah", M::Temperature, 5.0 / 9, 459.67, 0},
    UnitEntry{"Rank", M::Temperature, 5.0 / 9, 0, 0},
    UnitEntry{"Reau", M::Temperature, 1.25, 218.52, 0},

    UnitEntry{"tsp", M::Volume, kTeaspoon, 0, 0},
    UnitEntry{"tspm", M::Volume, 5e-6, 0, 0},
    UnitEntry{"tbs", M::Volume, 3 * kTeaspoon, 0, 0},
    UnitEntry{"oz", M::Volume, 6 * kTeaspoon, 0, 0},
    UnitEntry{"cup", M::Volume, 48 * kTeaspoon, 0, 0},
    UnitEntry{"pt", M::Volume, 96 * kTeaspoon, 0, 0},
    UnitEntry{"us_pt", M::Volume, 96 * kTeaspoon, 0, 0},
    UnitEntry{"uk_pt", M::Volume, 5.6826125e-4, 0, 1},
    UnitEntry{"qt", M::Volume, 192 * kTeaspoon, 0, 0},
    UnitEntry{"uk_qt", M::Volume, 1.1365225e-3, 0, 0},
    UnitEntry{"gal", M::Volume, 768 * kTeaspoon, 0, 0},
    UnitEntry{"uk_gal", M::Volume, 4.54609e-3, 0, 0},
    UnitEntry{"l", M::Volume, 1e-3, 0, 1},
    UnitEntry{"L", M::Volume, 1e-3, 0, 1},
    UnitEntry{"lt", M::Volume, 1e-3, 0, 1},
    UnitEntry{"ang3", M::Volume, 1e-30, 0, 3},
    UnitEntry{"ang^3", M::Volume, 1e-30, 0, 3},
    UnitEntry{"barrel", M::Volume, 0.158987294928, 0, 0},
    UnitEntry{"bushel", M::Volume, 0.03523907016688, 0, 0},
    UnitEntry{"ft3", M::Volume, kFoot * kFoot * kFoot, 0, 0},
    UnitEntry{"ft^3", M::Volume, kFoot * kFoot * kFoot, 0, 0},
    UnitEntry{"in3", M::Volume, kInch * kInch * kInch, 0, 0},
    UnitEntry{"in^3", M::Volume, kInch * kInch * kInch, 0, 0},
    UnitEntry{"ly3", M::Volume, kLightYear * kLightYear * kLightYear, 0, 0},
    UnitEntry{"ly^3", M::Volume, kLightYear * kLightYear * kLightYear, 0, 0},
    UnitEntry{"m3", M::Volume, 1, 0, 3},
    UnitEntry{"m^3", M::Volume, 1, 0, 3},
    UnitEntry{"mi3", M::Volume, kMile * kMile * kMile, 0, 0},
    UnitEntry{"mi^3", M::Volume, kMile * kMile * kMile, 0, 0},
    UnitEntry{"yd3", M::Volume, kYard * kYard * kYard, 0, 0},
    UnitEntry{"yd^3", M::Volume, kYard * kYard * kYard, 0, 0},
    UnitEntry{"Nmi3", M::Volume, kNauticalMile * kNauticalMile * kNauticalMile, 0, 0},
    UnitEntry{"Nmi^3", M::Volume, kNauticalMile * kNauticalMile * kNauticalMile, 0, 0},
    UnitEntry{"Picapt3", M::Volume, kPicaPoint * kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Picapt^3", M::Volume, kPicaPoint * kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Pica3", M::Volume, kPicaPoint * kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Pica^3", M::Volume, kPicaPoint * kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"GRT", M::Volume, 100 * kFoot * kFoot * kFoot, 0, 0},
    UnitEntry{"regton", M::Volume, 100 * kFoot * kFoot * kFoot, 0, 0},
    UnitEntry{"MTON", M::Volume, 40 * kFoot * kFoot * kFoot, 0, 0},

    UnitEntry{"uk_acre", M::Area, 4046.8564224, 0, 0},
    UnitEntry{"us_acre", M::Area, 43560 * kSurveyFoot * kSurveyFoot, 0, 0},
    UnitEntry{"ang2", M::Area, 1e-20, 0, 2},
    UnitEntry{"ang^2", M::Area, 1e-20, 0, 2},
    UnitEntry{"ar", M::Area, 100, 0, 1},
    UnitEntry{"ft2", M::Area, kFoot * kFoot, 0, 0},
    UnitEntry{"ft^2", M::Area, kFoot * kFoot, 0, 0},
    UnitEntry{"ha", M::Area, 10000, 0, 0},
    UnitEntry{"in2", M::Area, kInch * kInch, 0, 0},
    UnitEntry{"in^2", M::Area, kInch * kInch, 0, 0},
    UnitEntry{"ly2", M::Area, kLightYear * kLightYear, 0, 0},
    UnitEntry{"ly^2", M::Area, kLightYear * kLightYear, 0, 0},
    UnitEntry{"m2", M::Area, 1, 0, 2},
    UnitEntry{"m^2", M::Area, 1, 0, 2},
    UnitEntry{"Morgen", M::Area, 2500, 0, 0},
    UnitEntry{"mi2", M::Area, kMile * kMile, 0, 0},
    UnitEntry{"mi^2", M::Area, kMile * kMile, 0, 0},
    UnitEntry{"Nmi2", M::Area, kNauticalMile * kNauticalMile, 0, 0},
    UnitEntry{"Nmi^2", M::Area, kNauticalMile * kNauticalMile, 0, 0},
    UnitEntry{"Picapt2", M::Area, kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Picapt^2", M::Area, kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Pica2", M::Area, kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"Pica^2", M::Area, kPicaPoint * kPicaPoint, 0, 0},
    UnitEntry{"yd2", M::Area, kYard * kYard, 0, 0},
    UnitEntry{"yd^2", M::Area, kYard * kYard, 0, 0},

    UnitEntry{"bit", M::Information, 1, 0, 1},
    UnitEntry{"byte", M::Information, 8, 0, 1},

    // Per hour: a knot is exactly a nautical mile an hour.
    UnitEntry{"admkn", M::Speed, 1853.184, 0, 0},
    UnitEntry{"kn", M::Speed, kNauticalMile, 0, 0},
    UnitEntry{"m/h", M::Speed, 1, 0, 1},
    UnitEntry{"m/hr", M::Speed, 1, 0, 1},
    UnitEntry{"m/s", M::Speed, 3600, 0, 1},
    UnitEntry{"m/sec", M::Speed, 3600, 0, 1},
    UnitEntry{"mph", M::Speed, kMile, 0, 1},
};

// A prefix as written at the start of a unit name, and the multiplier it stands for.
struct Prefix {
    std::string_view text;
    double factor;
};

// "da" before "d": "dam" is ten metres. "e" is ten too, the application's
// other spelling of deka.
constexpr std::array kDecimalPrefixes = {
    Prefix{"da", 1e1},  Prefix{"Y", 1e24},  Prefix{"Z", 1e21},  Prefix{"E", 1e18},  Prefix{"P", 1e15},
    Prefix{"T", 1e12},  Prefix{"G", 1e9},   Prefix{"M", 1e6},   Prefix{"k", 1e3},   Prefix{"h", 1e2},
    Prefix{"e", 1e1},   Prefix{"d", 1e-1},  Prefix{"c", 1e-2},  Prefix{"m", 1e-3},  Prefix{"u", 1e-6},
    Prefix{"n", 1e-9},  Prefix{"p", 1e-12}, Prefix{"f", 1e-15}, Prefix{"a", 1e-18}, Prefix{"z", 1e-21},
    Prefix{"y", 1e-24},
};

// Powers of two, for bits and bytes only.
constexpr std::array kBinaryPrefixes = {
    Prefix{"ki", 0x1p10}, Prefix{"Mi", 0x1p20}, Prefix{"Gi", 0x1p30}, Prefix{"Ti", 0x1p40},
    Prefix{"Pi", 0x1p50}, Prefix{"Ei", 0x1p60}, Prefix{"Zi", 0x1p70}, Prefix{"Yi", 0x1p80},
};

// Linear scan of kUnits for the first entry spelled exactly `name`. With no measure any measure
// matches, so a lookup without one takes whichever such entry comes first.
const UnitEntry* find_entry(std::string_view name, std::optional<UnitMeasure> measure) {
    for (const UnitEntry& entry : kUnits)
        if (entry.name == name && (!measure || entry.measure == *measure)) return &entry;
    return nullptr;
}

}  // namespace

// Tries the whole name first, then a decimal prefix, then a binary one, and the first step that
// finds an entry wins. The whole name coming first is what makes "pc" a parsec when no measure is
// given. Only when energy is asked for does that direct lookup fail, and then "p" + "c" gives a
// picocalorie.
std::optional<Unit> find_unit(std::string_view name, std::optional<UnitMeasure> measure) {
    if (const UnitEntry* entry = find_entry(name, measure)) return Unit{entry->measure, entry->factor, entry->offset};
    // Prefixes are tried in kDecimalPrefixes order, and a miss moves on to the next, so "dam"
    // reaches "da" before "d". For example, "km2" strips "k" and finds "m2" with power 2, giving 1
    // × (1e3)² = 1e6 square metres.
    for (const Prefix& prefix : kDecimalPrefixes) {
        if (!name.starts_with(prefix.text)) continue;
        const UnitEntry* entry = find_entry(name.substr(prefix.text.size()), measure);
        // An entry with prefix_power 0 rejects every prefix, so "kft" is not a unit. On a miss the
        // loop keeps trying other prefixes instead of failing at once.
        if (!entry || entry->prefix_power == 0) continue;
        // The offset passes through unchanged, so a prefix scales only a temperature's factor:
        // "mK" is 1e-3 kelvin.
        return Unit{entry->measure, entry->factor * std::pow(prefix.factor, entry->prefix_power), entry->offset};
    }
    // Binary prefixes belong to information alone, so a request for any other measure stops here.
    if (measure && *measure != UnitMeasure::Information) return std::nullopt;
    for (const Prefix& prefix : kBinaryPrefixes) {
        if (!name.starts_with(prefix.text)) continue;
        // The remainder is looked up as information whatever measure was asked for, and the prefix
        // multiplies once regardless of prefix_power. For example, "kibyte" is 8 × 1024 = 8192
        // bits.
        const UnitEntry* entry = find_entry(name.substr(prefix.text.size()), UnitMeasure::Information);
        // The offset is zero because every information entry in the table has offset 0.
        if (entry) return Unit{entry->measure, entry->factor * prefix.factor, 0};
    }
    // Nothing matched in any of the three steps.
    return std::nullopt;
}

}  // namespace cellvet
