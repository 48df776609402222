// The out-of-line reports of the modules' hot paths (see reporter.h).
#include "core/reporter.h"

#include "core/error_code.h"

namespace qz05 {

int report_range(Reporter& reporter, int item, int64_t value, int32_t low, int32_t high, const char* what,
                 const char* more) {
    ErrorDetail d = out_of_range(item, value, low, high, what);
    if (more) d.name = more;
    return reporter.error(ErrRange, d);
}

int report_at(Reporter& reporter, int code, Where where, const char* why, int item) {
    return reporter.error(code, why ? because(where, why, item) : at(where, item));
}

int report_value(Reporter& reporter, int code, Where where, int64_t value, const char* why, int32_t limit) {
    ErrorDetail d = why ? because(where, why) : at(where);
    d.has_value = true;
    d.value = value;
    d.high = limit;
    return reporter.error(code, d);
}

int report_about(Reporter& reporter, int code, Where where, const char* name) {
    return reporter.error(code, about(where, name));
}

void report_no_memory(Reporter& reporter) { reporter.fatal(ErrNoMemory, 4, at(Where::Line)); }

}  // namespace qz05
