/*
 * Finds what in a workbook fetches from the web, calls out to other programs or hides from its
 * user, and turns each of these into a security finding without running or fetching anything.
 * HazardFinder walks one parsed formula tree, dispatches each function call on its name with the
 * saved prefixes removed, and collects hazards with no repeated message. check_formula_security
 * runs it on one cell formula; check_workbook_security reports package contents, then runs it over
 * defined names, then scans cell formulas. DDE formulas are found in the raw formula text by a '|'
 * outside literals and quotes, so they are reported even when the text does not parse. Cell
 * look-ups for INDIRECT and FILTERXML resolve sheet names through the run's binding.
 */
#include "audit/security_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "formula/expr_walk.h"
#include "formula/ident_chars.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

// Every finding this file makes carries this category.
constexpr const char* kCategory = "security";
// Texts quoted from the file are cut to this many bytes in messages.
constexpr size_t kQuoteBytes = 80;
// Functions that run code from outside the workbook (the last only works on
// a macro sheet or in a name).
constexpr std::array<std::string_view, 4> kCodeCalls = {"CALL", "REGISTER", "REGISTER.ID", "EXEC"};

// Texts of up to kQuoteBytes bytes come back whole; longer ones are cut at a UTF-8 character
// boundary at or before byte 80 and end with an ellipsis, so a multi-byte character is never
// split.
std::string quoted(std::string_view text) {
    if (text.size() <= kQuoteBytes) return std::string(text);
    size_t cut = kQuoteBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    return std::string(text.substr(0, cut)) + "\u2026";
}

// A function's name without the prefixes newer functions are saved with.
std::string_view plain_function(std::string_view name) {
    // The longest prefix is tried first: "_XLFN._XLWS.FILTER" becomes "FILTER", where trying
    // "_XLFN." first would leave "_XLWS.FILTER".
    for (std::string_view prefix : {"_XLFN._XLWS.", "_XLFN.", "_XLWS."})
        if (name.starts_with(prefix)) return name.substr(prefix.size());
    return name;
}

// True only for a call node whose unprefixed name equals `function` exactly, case included; any
// other kind of node gives false.
bool is_call_of(const Expr& e, std::string_view function) {
    const auto call = e.get<Expr::Call>();
    return call && plain_function(call->name) == function;
}

// Only a text literal node yields text; a reference or an expression that would compute a text
// gives none, and the messages below then fall back to generic wording.
std::optional<std::string_view> literal_text(const Expr& e) {
    if (const auto t = e.get<Expr::Text>()) return t->text;
    return std::nullopt;
}

// The scheme of a link target ("https" of "https://x"), lower case; none for
// a place in the workbook, a relative path or a drive letter ("C:\").
std::optional<std::string> link_scheme(std::string_view target) {
    size_t colon = target.find(':');
    // A scheme needs at least two characters before the colon: "C:\x" has one and is read as a
    // drive letter, ":x" has none.
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        // The first character must be a letter, and digits, '+', '-' and '.' are allowed after it,
        // so "1x:" or "a b:" give no scheme.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return std::nullopt;
    }
    // Lower case, so that "HTTPS:" and "https:" compare equal in check_link.
    return ascii_lower(target.substr(0, colon));
}

bool is_network_path(std::string_view path) {
    std::string lower = ascii_lower(path);
    std::string_view p = lower;
    if (p.starts_with("file:")) {
        p.remove_prefix(5);
        if (p.starts_with("///")) {
            p.remove_prefix(3);  // file:///\\server\share or file:///C:/...
        } else if (p.starts_with("//")) {
            p.remove_prefix(2);  // file://server/share, unless the host is empty or local
            return !p.empty() && p.front() != '/' && !p.starts_with("localhost/");
        }
    }
    return p.starts_with("\\\\") || p.starts_with("//");
}

// One finding of a formula not yet placed at a cell or name; its message is also what add compares
// to drop repeats.
struct Hazard {
    Severity severity;
    std::string message;
};

// Walks one formula (of a cell or a defined name) for the calls the pack
// reports, each kind once per formula.
class HazardFinder {
public:
    // `own_sheet`: where unqualified references point; none in a name.
    HazardFinder(const AuditRun& run, std::optional<uint32_t> own_sheet) : run_(run), own_sheet_(own_sheet) {}

    // Pre-order over every node: a call is checked before its arguments, so each call nested in
    // another is seen as well.
    void walk(const Expr& e) {
        if (const auto call = e.get<Expr::Call>()) check_call(*call);
        for_each_child(e, [&](const Expr& child) { walk(child); });
    }

    // Hazards in the order first met, no two with the same message.
    std::vector<Hazard> found;

private:
    // Repeats are judged by the whole message text, so two WEBSERVICE calls with the same literal
    // address add one hazard, while two different addresses add two.
    void add(Severity severity, std::string message) {
        for (const Hazard& h : found)
            if (h.message == message) return;
        found.push_back({severity, std::move(message)});
    }

    void check_call(const Expr::Call& call) {
        const std::string_view name = plain_function(call.name);
        // A call with no arguments has none here, so every branch below then uses generic wording
        // or reports nothing.
        const std::optional<Expr> first = call.args.size() > 0 ? std::optional<Expr>(call.args[0]) : std::nullopt;
        if (name == "WEBSERVICE") {
            std::optional<std::string_view> url = first ? literal_text(*first) : std::nullopt;
            add(Severity::Warning, url ? fmt::format("calls WEBSERVICE, which fetches '{}' when recalculated", quoted(*url))
                                       : std::string("calls WEBSERVICE, which fetches a web address when recalculated"));
        } else if (name == "FILTERXML") {
            // FILTERXML(WEBSERVICE(...)) is already said by the WEBSERVICE finding.
            if (first && !is_call_of(*first, "WEBSERVICE") && reads_web(*first))
                add(Severity::Warning, "calls FILTERXML on content fetched from the web by WEBSERVICE");
        } else if (name == "RTD") {
            // A server given by anything but a text literal is shown as "?".
            std::optional<std::string_view> server = first ? literal_text(*first) : std::nullopt;
            add(Severity::Warning,
                fmt::format("calls RTD, which takes live values from the real-time data server '{}'",
                            server ? quoted(*server) : std::string("?")));
        } else if (std::find(kCodeCalls.begin(), kCodeCalls.end(), name) != kCodeCalls.end()) {
            add(Severity::Warning, fmt::format("calls {}, which runs code from outside the workbook", name));
        } else if (name == "HYPERLINK") {
            // A HYPERLINK whose target is computed is not judged.
            if (std::optional<std::string_view> target = first ? literal_text(*first) : std::nullopt)
                check_link(*target);
        } else if (name == "INDIRECT") {
            if (first) check_indirect(*first);
        }
    }

    void check_link(std::string_view target) {
        std::optional<std::string> scheme = link_scheme(target);
        if (is_network_path(target)) {
            add(Severity::Warning, fmt::format("HYPERLINK to the network path '{}': opening it connects to that "
                                               "server",
                                               quoted(target)));
        } else if (!scheme || *scheme == "file") {
            return;
        } else if (*scheme == "http" || *scheme == "https" || *scheme == "mailto" || *scheme == "ftp") {
            add(Severity::Info, fmt::format("HYPERLINK to '{}' leaves the workbook when clicked", quoted(target)));
        } else {
            add(Severity::Warning,
                fmt::format("HYPERLINK with the '{}:' scheme ('{}') hands the click to another program", *scheme,
                            quoted(target)));
        }
    }

    // INDIRECT(A1 & "!B2"): the text of an input cell picks the reference.
    void check_indirect(const Expr& argument) {
        // Cell references are looked up; any other node recurses into the children of `argument`.
        // Only a cell that holds typed text, with no formula, is reported.
        argument.visit([&](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Expr::CellRef>) {
                if (const Cell* cell = lookup(node.sheet, CellAddr{node.row, node.col});
                    cell && !cell->formula && cell->value.is_text()) {
                    // Written as the reference names it, e.g. "Inputs!B2", or just "B2" when it is
                    // unqualified.
                    std::string where = node.sheet ? fmt::format("{}!{}", *node.sheet, a1_text({node.row, node.col}))
                                                   : a1_text({node.row, node.col});
                    add(Severity::Info, fmt::format("INDIRECT builds its reference from the text typed in {}: "
                                                    "whoever edits that cell can point it anywhere",
                                                    where));
                }
            } else {
                for_each_child(argument, [&](const Expr& child) { check_indirect(child); });
            }
        });
    }

    // Whether `e` is a text fetched from the web: a WEBSERVICE call, or a
    // cell whose formula makes one.
    bool reads_web(const Expr& e) const {
        // A direct WEBSERVICE call counts; otherwise only a single cell reference is followed, one
        // level deep.
        if (is_call_of(e, "WEBSERVICE")) return true;
        const auto ref = e.get<Expr::CellRef>();
        if (!ref) return false;
        const Cell* cell = lookup(ref->sheet, CellAddr{ref->row, ref->col});
        // The cell's formula text is upper-cased before the search, so "webservice(" written in
        // lower case matches as well.
        return cell && cell->formula && ascii_upper(cell->formula.view()).find("WEBSERVICE(") != std::string::npos;
    }

    const Cell* lookup(const std::optional<std::string_view>& sheet, CellAddr addr) const {
        // A named sheet is resolved through the binding; an unqualified reference uses own_sheet_,
        // which is none inside a defined name, so there it finds no cell. An unknown sheet gives
        // nullptr.
        std::optional<uint32_t> index = sheet ? run_.binding.find_sheet(*sheet) : own_sheet_;
        if (!index) return nullptr;
        return run_.workbook.sheets[*index].cells.find(addr);
    }

    // Held by reference: the finder must not outlive the run.
    const AuditRun& run_;
    std::optional<uint32_t> own_sheet_;
};

// The `service|topic` of a DDE formula (cmd|'/c calc'!A0): a '|' outside
// text literals. Sheet names may hold '|' only inside quotes.
std::optional<std::string_view> dde_link_text(std::string_view formula) {
    // '"' toggles text only outside quoted sheet names, and '\'' toggles a quote only outside
    // text. A doubled quote toggles twice and leaves the state unchanged.
    bool in_text = false, in_quote = false;
    for (size_t i = 0; i < formula.size(); ++i) {
        char c = formula[i];
        if (c == '"' && !in_quote) in_text = !in_text;
        else if (c == '\'' && !in_text) in_quote = !in_quote;
        else if (c == '|' && !in_text && !in_quote) {
            size_t begin = i;
            while (begin > 0 && is_ident_continue_ascii(formula[begin - 1])) --begin;
            size_t end = formula.find('!', i);
            // With no '!' after the bar, the text runs to the end of the formula.
            return formula.substr(begin, (end == std::string_view::npos ? formula.size() : end) - begin);
        }
    }
    return std::nullopt;
}

// Works on the stored formula text rather than parse trees, so formulas that fail to parse are
// covered too.
void report_dde_formulas(AuditRun& run) {
    for (const Sheet& sheet : run.workbook.sheets) {
        for (const auto& [addr, cell] : sheet.cells) {
            if (!cell.formula) continue;
            const std::string_view text = cell.formula.view();
            // A cheap byte scan skips every formula without a '|' before the quote-aware scan
            // runs.
            if (!std::memchr(text.data(), '|', text.size())) continue;
            if (std::optional<std::string_view> link = dde_link_text(text)) {
                Finding f;
                f.category = kCategory;
                f.message = fmt::format("formula is a DDE link to '{}': updating it starts or talks to another program",
                                        quoted(*link));
                f.sheet = sheet.name;
                f.cell = a1_text(addr);
                f.severity = Severity::Warning;
                run.findings.push_back(std::move(f));
            }
        }
    }
}

// The index i goes both into defined_names and into binding.name_tree, so the binding's names must
// be in the same order. One name can produce a DDE finding and hazard findings both.
void report_names(AuditRun& run) {
    const auto& names = run.workbook.defined_names;
    for (size_t i = 0; i < names.size(); ++i) {
        const DefinedName& name = names[i];
        if (std::optional<std::string_view> link = dde_link_text(name.refers_to))
            run.add(Severity::Warning, kCategory,
                    fmt::format("defined name '{}' is a DDE link to '{}': using it starts or talks to another program",
                                name.name, quoted(*link)));
        std::optional<Expr> tree = run.binding.name_tree(i);
        // A name with no tree gets only the DDE test above.
        if (!tree) continue;
        HazardFinder finder(run, std::nullopt);
        finder.walk(*tree);
        for (Hazard& h : finder.found)
            run.add(h.severity, kCategory, fmt::format("defined name '{}': {}", name.name, h.message));
    }
}

// Names the application keeps hidden for itself: filters, print areas and
// the like (_xlnm.), data model connections (_xlcn.) and custom views
// (Z_…_.wvu.…).
bool application_name(std::string_view name) {
    return name.starts_with("_xlnm.") || name.starts_with("_xlcn.") || name.find(".wvu.") != std::string_view::npos;
}

// Up to three quoted items, then how many more.
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    // Example: five items give "'a', 'b', 'c' and 2 more", each item cut by quoted.
    for (size_t i = 0; i < items.size() && i < 3; ++i) out += fmt::format("{}'{}'", i ? ", " : "", quoted(items[i]));
    if (items.size() > 3) out += fmt::format(" and {} more", items.size() - 3);
    return out;
}

// One finding per kind of content present, independent of the formulas.
void report_package(AuditRun& run) {
    const PackageContents& p = run.workbook.package;
    if (p.vba_project)
        run.add(Severity::Warning, kCategory,
                "workbook contains a VBA project: its macros run once a user enables them");
    if (!p.connections.empty()) {
        std::vector<std::string> named;
        for (const std::string& c : p.connections)
            if (!c.empty()) named.push_back(c);
        // The count covers every connection, but only the non-empty names are listed: three
        // connections, one of them unnamed, give "3 … 'A', 'B'".
        run.add(Severity::Warning, kCategory,
                fmt::format("workbook has {} external data connection(s){}{}: refreshing reads data from outside the "
                            "file",
                            p.connections.size(), named.empty() ? "" : " ", named.empty() ? "" : listed(named)));
    }
    if (p.query_tables)
        run.add(Severity::Info, kCategory,
                fmt::format("workbook has {} query table(s) filled from a data connection", p.query_tables));
    if (p.ole_objects)
        run.add(Severity::Warning, kCategory,
                fmt::format("workbook embeds {} object(s): opening one starts the program that made it",
                            p.ole_objects));
    if (p.activex_controls)
        run.add(Severity::Warning, kCategory,
                fmt::format("workbook holds {} ActiveX control(s): their code runs once a user enables it",
                            p.activex_controls));
    // Hidden names the application keeps for itself are left out.
    std::vector<std::string> hidden;
    for (const DefinedName& name : run.workbook.defined_names)
        if (name.hidden && !application_name(name.name)) hidden.push_back(name.name);
    if (!hidden.empty())
        run.add(Severity::Info, kCategory,
                fmt::format("{} defined name(s) hidden from the user: {}", hidden.size(), listed(hidden)));
}

}  // namespace

void check_formula_security(const AuditRun& run, const FormulaEntry& entry, const Expr& tree,
                            std::vector<Finding>& out) {
    // The formula's own sheet resolves its unqualified references. The run is only read; findings
    // go to `out`, each placed at the entry's cell by run.at.
    HazardFinder finder(run, entry.sheet);
    finder.walk(tree);
    for (Hazard& h : finder.found) out.push_back(run.at(h.severity, kCategory, entry, std::move(h.message)));
}

// Findings are added in this order: package contents, defined names, then DDE cell formulas.
void check_workbook_security(AuditRun& run) {
    report_package(run);
    report_names(run);
    report_dde_formulas(run);
}

}  // namespace cellvet::audit
