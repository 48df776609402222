// The state of conditional assembly: the levels that `if`, `else` and
// `endif` open, switch and close. Level 0, the outside of every `if`, is
// always active; up to 9 more nest inside it. An `if` met while the
// innermost level is inactive opens no level and is only counted
// (cond_skip_depth), so that its `else` and `endif` are recognised and
// change nothing. The driver owns it: its directives change it and the
// statement loop asks active() before each statement. The source reader
// marks it when a macro expansion starts and, when the expansion ends,
// closes the levels the expansion left open.
#pragma once

#include <cassert>
#include <cstdint>

#include "core/error_code.h"

namespace qz05 {

// Levels of conditional assembly: the outside of every `if` and 9 nested.
constexpr int kCondLevels = 10;

class Conditionals {
public:
    // The levels open where a macro expansion started.
    struct Mark {
        int16_t depth = 0;
        int16_t skip_depth = 0;
    };

    // Whether the statements of the innermost level are assembled.
    bool active() const { return active_[depth_] != 0; }
    // The innermost open level (0: no `if` is open).
    int16_t cond_depth() const { return depth_; }
    // The `if`s met inside an inactive level and not yet closed.
    int16_t cond_skip_depth() const { return skip_depth_; }

    // An `if` with its condition: 0, or ErrStackOverflow when 9 levels are
    // open already (no level is opened then).
    int open(bool condition) {
        if (skip_depth_ > 0 || !active()) {
            skip_depth_ = int16_t(skip_depth_ + 1);
            return 0;
        }
        if (depth_ >= kCondLevels - 1) return ErrStackOverflow;
        depth_ = int16_t(depth_ + 1);
        assert(depth_ < kCondLevels);
        active_[depth_] = condition ? 1 : 0;
        return 0;
    }
    // An `else`: 0, or ErrElseWithoutIf when no level is open. The `else`
    // of a level that is only counted changes nothing.
    int invert() {
        if (depth_ == 0) return ErrElseWithoutIf;
        if (skip_depth_ == 0) active_[depth_] = active_[depth_] ? 0 : 1;
        return 0;
    }
    // An `endif`: 0, or ErrElseWithoutIf when no level is open.
    int close() {
        if (depth_ == 0) return ErrElseWithoutIf;
        if (skip_depth_ > 0) skip_depth_ = int16_t(skip_depth_ - 1);
        else depth_ = int16_t(depth_ - 1);
        return 0;
    }

    Mark mark() const { return {depth_, skip_depth_}; }
    // The end of a macro expansion: the levels opened since `m` close,
    // counted ones too; levels the expansion closed stay closed.
    void close_to(const Mark& m) {
        if (depth_ > m.depth) depth_ = m.depth;
        if (skip_depth_ > m.skip_depth) skip_depth_ = m.skip_depth;
    }

    // The start of a pass: no level open.
    void begin_pass() {
        depth_ = 0;
        skip_depth_ = 0;
    }

private:
    int16_t active_[kCondLevels] = {1};
    int16_t depth_ = 0;
    int16_t skip_depth_ = 0;
};

}  // namespace qz05
