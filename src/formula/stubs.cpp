// Placeholders until the formula language lands; they let dependents link.
#include "formula/parser.h"
#include "formula/tokenizer.h"
#include "formula/translate.h"

namespace cellvet {

// Equality compares kind, number and text, but not space_before.
bool operator==(const FormulaToken& a, const FormulaToken& b) {
    return a.kind == b.kind && a.num == b.num && a.text == b.text;
}
// Every parse and translate entry point fails with the same message.
Result<std::vector<FormulaToken>> tokenize(std::string_view) { return Error{"formula language not built"}; }
std::string token_debug_text(const FormulaToken&) { return ""; }
std::string token_debug_text(const FormulaToken*) { return "None"; }
Result<Expr> parse_formula(std::string_view) { return Error{"formula language not built"}; }
// No text is recognised as a reference.
std::optional<A1Ref> parse_a1_ref(std::string_view) { return std::nullopt; }
// Depth 1 is what a single leaf counts.
size_t expr_depth(const Expr&) { return 1; }
std::vector<std::string> call_names(const Expr&) { return {}; }
Result<std::string> translate_shared_formula(std::string_view, uint32_t, uint32_t, uint32_t, uint32_t) {
    return Error{"formula language not built"};
}
// Every formula gets the same empty key.
std::string pattern_key(const Expr&, uint32_t, uint32_t) { return ""; }

}  // namespace cellvet
