// The units CONVERT knows: their names as the application spells them,
// what each measures, its size in the base unit of that measure, and which
// take a prefix (k, M, m, u, ... and, for bits and bytes, ki, Mi, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cellvet {

enum class UnitMeasure : uint8_t {
    Mass, Distance, Time, Pressure, Force, Energy, Power, Magnetism, Temperature, Volume, Area, Information, Speed
};

// A unit with its prefix applied: a value x in it is (x + offset) * factor
// base units (grams, metres, seconds, pascals, newtons, joules, watts,
// teslas, kelvins, cubic metres, square metres, bits, metres per hour).
// Only temperatures have an offset.
struct Unit {
    UnitMeasure measure;
    double factor;
    double offset;
};

// The unit a CONVERT argument names, letter case significant, of `measure`
// when given; nullopt for a name the application does not know (CONVERT
// gives "#N/A"). A name can mean two units: "pc" is a parsec, or a
// picocalorie where energy is wanted.
std::optional<Unit> find_unit(std::string_view name, std::optional<UnitMeasure> measure = std::nullopt);

}  // namespace cellvet
