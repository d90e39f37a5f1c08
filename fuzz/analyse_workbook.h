// What the package fuzz targets do with a workbook once it loads: every
// analysis the front ends run, with their reports rendered, and the
// properties that hold for any workbook: it does not differ from itself, and
// neither its load nor its audit depends on the number of threads.
#pragma once

#include <cstdlib>
#include <string>

#include "audit/run_audit.h"
#include "audit/audit_json.h"
#include "diff/diff_json.h"
#include "diff/run_diff.h"
#include "recalc/recalc_json.h"
#include "workbook/load.h"

namespace cellvet::fuzz {

// Sheets read side by side must give exactly the sequential load: the same
// error, or the same warnings, tables and cells.
inline void check_side_by_side_load(std::string bytes, const Result<Workbook>& sequential) {
    LoadLimits limits;
    limits.threads = 3;
    Result<Workbook> parallel = load_workbook_bytes(std::move(bytes), "fuzz.xlsx", limits);
    if (bool(parallel) != bool(sequential)) std::abort();
    if (!sequential) {
        if (parallel.error() != sequential.error()) std::abort();
        return;
    }
    if (parallel->parse_warnings != sequential->parse_warnings) std::abort();
    if (parallel->tables.size() != sequential->tables.size()) std::abort();
    if (run_diff(*sequential, "a.xlsx", *parallel, "b.xlsx").summary.total_changes != 0) std::abort();
}

// Formulas audited in small chunks on three threads must give exactly the
// report of one pass over them.
inline void check_chunked_audit(const Workbook& book, const std::string& sequential) {
    const AuditParallelism chunked{.threads = 3, .chunk_cells = 3};
    const AuditReport report = run_audit(book, "fuzz.xlsx", AuditDepth::Standard, kDefaultWorkUnits, chunked);
    if (audit_report_json(report, JsonStyle::CompactSorted) != sequential) std::abort();
}

inline void analyse_package(std::string bytes) {
    Result<Workbook> loaded = load_workbook_bytes(bytes, "fuzz.xlsx");
    check_side_by_side_load(std::move(bytes), loaded);
    if (!loaded) return;
    const Workbook& book = *loaded;
    check_chunked_audit(book, audit_report_json(run_audit(book, "fuzz.xlsx"), JsonStyle::CompactSorted));
    (void)recalc_report_json(run_recalc(book, "fuzz.xlsx", 1e-9), JsonStyle::CompactSorted);
    DiffReport self = run_diff(book, "a.xlsx", book, "b.xlsx");
    if (self.summary.total_changes != 0) std::abort();
    (void)diff_report_json(self, JsonStyle::Pretty);
}

}  // namespace cellvet::fuzz
