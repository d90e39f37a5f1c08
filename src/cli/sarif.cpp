/*
 * Turns a list of findings into a SARIF 2.1.0 log with a single run. Three constant tables give
 * the known categories of the audit, recalc and diff subcommands an id, a default level and two
 * descriptions. sarif_log picks one table and lists as rules only the categories the results use:
 * table order first, then categories missing from the table in first-seen order. It then writes
 * each result with the index its rule has in that list. Each result points at the workbook through
 * sarif_uri and, when it has a sheet, at a sheet or cell through qualified_cell; all JSON goes
 * through one JsonWriter in pretty style.
 */
#include "cli/sarif.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>
#include <unordered_map>

#include "cli/version.h"
#include "util/json_writer.h"

namespace cellvet {
namespace {

// One rule as the log describes it. The views point at string literals in the tables below, or,
// for categories absent from a table, at the results' own category strings, so a RuleText built
// from a result must not outlive that result.
struct RuleText {
    std::string_view id;
    Severity level;  // the most severe level the category reports
    std::string_view short_text;
    std::string_view full_text;
};

// Ids are matched byte for byte against SarifResult::category, so a category spelled differently
// here falls through to the generic unknown rule. The order of entries is the order the rules take
// in the log.
constexpr RuleText kAuditRules[] = {
    {"parse_warning", Severity::Warning, "The reader met something it had to skip or guess",
     "A part of the workbook could not be read as written; the report describes the workbook as it was read."},
    {"structure", Severity::Warning, "Calculation settings or hidden sheets to look at",
     "The workbook recalculates on load or is in manual calculation mode (cached values may be stale), or a "
     "hidden sheet holds formulas."},
    {"unparsable_formula", Severity::Error, "A formula that cannot be parsed",
     "The formula text is not valid formula syntax, so neither the application nor an agent can rely on it."},
    {"broken_ref", Severity::Error, "A reference to a deleted cell, a missing sheet or an undefined name",
     "The formula contains #REF! or names a sheet or defined name the workbook does not have."},
    {"external_link", Severity::Warning, "A reference to another workbook",
     "The formula or workbook reads another file; only its cached values were read, and they may be missing "
     "or out of date."},
    {"volatile_function", Severity::Warning, "A volatile function such as NOW, RAND or OFFSET",
     "Volatile functions recalculate on every pass, so the cached value goes stale silently."},
    {"cached_error", Severity::Error, "A formula whose cached value is an error",
     "The last calculation of this formula gave an error value such as #DIV/0! or #N/A."},
    {"unsupported_formula", Severity::Info, "An array or data-table formula the limited recalculation skips",
     "Array formulas are recalculated at their top-left cell only; data-table formulas are not evaluated."},
    {"long_formula", Severity::Info, "A formula long enough to be hard to review",
     "Long formulas hide mistakes; consider splitting them into helper cells."},
    {"empty_ref", Severity::Warning, "Arithmetic on a blank cell",
     "The application treats a blank cell as 0 in arithmetic; usually an input is missing."},
    {"circular_ref", Severity::Error, "A circular reference",
     "The formula depends on itself through the listed cells, so its value depends on iteration settings."},
    {"inconsistent_formula", Severity::Warning, "A formula that breaks its column's pattern",
     "The other formulas of this column run share one relative pattern; this one differs."},
    {"stale_cached_value", Severity::Warning, "A cached value that disagrees with a recalculation",
     "Recalculating the formula gives another value than the one saved in the file."},
    {"defined_name", Severity::Error, "A defined name that is broken, unusual or unused",
     "The name refers to a missing sheet, has an unusual target, or is never used by a formula."},
    {"work_budget", Severity::Info, "Checks cut short by the work budget",
     "The workbook asked for more work than one run may spend; the named passes were not fully done."},
    {"region_outlier", Severity::Warning, "A formula that reads other cells than its block",
     "Every neighbour shares one set of relative references; this formula's differ."},
    {"inconsistent_formula_row", Severity::Warning, "A formula that breaks its row's pattern",
     "The other formulas of this row run share one relative pattern; this one differs."},
    {"hardcoded_in_formulas", Severity::Warning, "A number typed over copied formulas",
     "The same formula is copied on both sides of this cell, which holds a constant instead."},
    {"range_omits_adjacent", Severity::Warning, "A range one cell short of its block",
     "The neighbouring rows or columns take in the next cell, which this range leaves out."},
    {"number_as_text", Severity::Info, "A number stored as text among numbers",
     "Text that reads as a number is ignored by SUM and most arithmetic."},
    {"security", Severity::Warning, "Something that runs code or reaches outside the file",
     "Macros, external data connections, embedded objects, or formulas and names that fetch from the web, call "
     "code or start programs; cellvet reports them and never runs them."},
    {"no_cached_values", Severity::Info, "Values no calculation engine computed",
     "The program that wrote the workbook does not calculate, so every value read from the file is missing or "
     "stale until the workbook is recalculated."},
    {"assertion", Severity::Error, "An expected value that does not hold",
     "A value pinned with --expect, checked against the cached and the recomputed value of its cell or name."},
    {"edit_damage", Severity::Error, "Something an edit broke",
     "Compared with the older version: a formula whose references did not move with the rows and columns it "
     "reads, a total that leaves out lines inserted at its edge, a formula replaced by a value, or cached "
     "values dropped by a writer that does not calculate."},
};

// One category per outcome of a recalculated cell; "ok" is Info, so confirmed cells appear in the
// log at level note.
constexpr RuleText kRecalcRules[] = {
    {"mismatch", Severity::Error, "A cached value that disagrees with the recalculation",
     "Recalculating the formula gives another value than the one saved in the file."},
    {"error", Severity::Error, "A formula whose recalculation gives an error",
     "The formula's recalculation ends in an error value."},
    {"circular", Severity::Error, "A formula in a circular reference",
     "The formula depends on itself and was not recalculated."},
    {"unsupported", Severity::Warning, "A formula outside the recalculated subset",
     "The formula uses something the limited recalculation does not evaluate."},
    {"ok", Severity::Info, "A formula whose cached value is confirmed", "The recalculation agrees with the cached value."},
};

// Every change is a Warning except knock_on, a value that changed only because of other changes.
constexpr RuleText kDiffRules[] = {
    {"added", Severity::Warning, "A cell added", "The cell holds something in the second workbook only."},
    {"removed", Severity::Warning, "A cell removed", "The cell holds something in the first workbook only."},
    {"value", Severity::Warning, "A value changed", "The cell's value differs between the workbooks."},
    {"formula", Severity::Warning, "A formula changed", "The cell's formula differs between the workbooks."},
    {"value+formula", Severity::Warning, "A value and formula changed",
     "The cell's formula and its value both differ between the workbooks."},
    {"input", Severity::Warning, "An input changed", "A constant was added, removed or edited."},
    {"knock_on", Severity::Info, "A value changed as a consequence",
     "The formula is the same; its value changed because of other changes."},
};

// The empty span is reached only for a value outside the three enumerators; with it, every
// category sarif_log meets becomes an unknown rule.
std::span<const RuleText> rule_table(SarifRules rules) {
    switch (rules) {
        case SarifRules::Audit: return kAuditRules;
        case SarifRules::Recalc: return kRecalcRules;
        case SarifRules::Diff: return kDiffRules;
    }
    return {};
}

// SARIF's levels here are error, warning and note, so Info maps to note; the last return covers
// values outside the enum.
const char* sarif_level(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: return "note";
    }
    return "note";
}

// Sheet1!B7, or 'My sheet'!B7 when the name needs quotes, as in formulas.
std::string qualified_cell(const std::string& sheet, const std::optional<std::string>& cell) {
    // A name stays unquoted only if it is non-empty, does not start with a digit, and every byte
    // is a letter, a digit, '_', '.' or a byte of 0x80 and up (part of a multi-byte character).
    // For example Sheet1 with B7 gives Sheet1!B7, while "Q1 totals" gives 'Q1 totals'!B7 and 3Q
    // gives '3Q'!B7.
    bool plain = !sheet.empty() && !(sheet[0] >= '0' && sheet[0] <= '9');
    // Bytes are read as unsigned char because std::isalnum has undefined behaviour for negative
    // values other than EOF.
    for (unsigned char c : sheet)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80)) plain = false;
    std::string out;
    if (plain) {
        out = sheet;
    } else {
        out = "'";
        // A quote inside the name is doubled, so Q1's becomes 'Q1''s'.
        for (char c : sheet) out += c == '\'' ? std::string("''") : std::string(1, c);
        out += '\'';
    }
    // Without a cell the sheet name alone is returned, as for a finding about a whole sheet.
    if (cell) out += '!' + *cell;
    return out;
}

// Writes one reportingDescriptor: the rule id, both texts, and the rule's level as its
// defaultConfiguration.
void write_rule(JsonWriter& out, const RuleText& rule) {
    out.begin_object();
    out.member("id", rule.id);
    out.key("shortDescription");
    out.begin_object();
    out.member("text", rule.short_text);
    out.end_object();
    out.key("fullDescription");
    out.begin_object();
    out.member("text", rule.full_text);
    out.end_object();
    out.key("defaultConfiguration");
    out.begin_object();
    out.member("level", sarif_level(rule.level));
    out.end_object();
    out.end_object();
}

// rule_index must be the position, in the rules array sarif_log writes, of the rule for
// result.category, so that ruleId and ruleIndex name the same rule. The physical location names
// only the workbook file; the sheet and cell go in logicalLocations, which is left out when the
// result has no sheet, so a cell given without a sheet is not written.
void write_result(JsonWriter& out, const SarifResult& result, size_t rule_index) {
    out.begin_object();
    out.member("ruleId", result.category);
    out.member("ruleIndex", uint64_t(rule_index));
    out.member("level", sarif_level(result.severity));
    out.key("message");
    out.begin_object();
    out.member("text", result.message);
    out.end_object();
    out.key("locations");
    out.begin_array();
    out.begin_object();
    out.key("physicalLocation");
    out.begin_object();
    out.key("artifactLocation");
    out.begin_object();
    out.member("uri", sarif_uri(result.path));
    out.end_object();
    out.end_object();
    // logicalLocations sits inside the same location object as physicalLocation, after it.
    if (result.sheet) {
        out.key("logicalLocations");
        out.begin_array();
        out.begin_object();
        out.member("fullyQualifiedName", qualified_cell(*result.sheet, result.cell));
        out.member("kind", result.cell ? "cell" : "sheet");
        out.end_object();
        out.end_array();
    }
    out.end_object();
    out.end_array();
    out.key("partialFingerprints");
    out.begin_object();
    // The fingerprint is written as given, even when empty, under the versioned key from sarif.h.
    out.member(kSarifFingerprintKey, result.fingerprint);
    out.end_object();
    out.end_object();
}

}  // namespace

std::string sarif_uri(const std::string& path) {
    if (path == "-") return "stdin";
    std::string out = path.starts_with('/') ? "file://" : "";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
            out += char(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Lists the rules before writing any JSON, because each result needs the index its rule has in the
// final list. For example, with the audit table and results of categories cached_error,
// broken_ref, custom, cached_error, the rules are broken_ref (0), cached_error (1) and custom (2),
// and the results get indexes 1, 0, 2, 1.
std::string sarif_log(const std::vector<SarifResult>& results, SarifRules rules) {
    // Rules in table order for the categories that occur, then unknown ones.
    const std::span<const RuleText> table = rule_table(rules);
    // Maps each table id to its row; the views point into the static table.
    std::unordered_map<std::string_view, size_t> table_index;
    for (size_t i = 0; i < table.size(); ++i) table_index.emplace(table[i].id, i);
    // Marks the table rows some result carries, so the log lists only those.
    std::vector<bool> used(table.size(), false);
    std::vector<std::string_view> unknown;
    for (const SarifResult& result : results) {
        auto found = table_index.find(result.category);
        if (found != table_index.end()) {
            used[found->second] = true;
        } else if (std::find(unknown.begin(), unknown.end(), result.category) == unknown.end()) {
            unknown.push_back(result.category);
        }
    }
    std::vector<RuleText> listed;
    for (size_t i = 0; i < table.size(); ++i)
        if (used[i]) listed.push_back(table[i]);
    for (std::string_view id : unknown)
        listed.push_back({id, Severity::Warning, "A cellvet finding", "A finding of this category."});
    // Built from `listed`, which holds every category some result carries, so the at() below finds
    // each one.
    std::unordered_map<std::string_view, size_t> rule_index;
    for (size_t i = 0; i < listed.size(); ++i) rule_index.emplace(listed[i].id, i);

    return json_text(JsonStyle::Pretty, [&](JsonWriter& out) {
        out.begin_object();
        out.member("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
        out.member("version", "2.1.0");
        out.key("runs");
        out.begin_array();
        out.begin_object();
        out.key("tool");
        out.begin_object();
        out.key("driver");
        out.begin_object();
        out.member("name", "cellvet");
        out.member("version", kCellvetVersion);
        out.member("informationUri", kCellvetHomepage);
        out.key("rules");
        out.begin_array();
        for (const RuleText& rule : listed) write_rule(out, rule);
        out.end_array();
        out.end_object();
        out.end_object();
        out.key("results");
        out.begin_array();
        // Results are written in input order, not grouped by rule.
        for (const SarifResult& result : results) write_result(out, result, rule_index.at(result.category));
        out.end_array();
        out.end_object();
        out.end_array();
        out.end_object();
    });
}

}  // namespace cellvet
