#include "audit/report.h"

namespace cellvet {

const char* severity_text(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: return "info";
    }
    return "info";
}

}  // namespace cellvet
