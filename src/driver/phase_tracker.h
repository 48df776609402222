// What pass 1 made of each statement, for finding where pass 2 first
// departs from it: a phase error between the passes is reported on the
// labels it moves, and this says which statement moved them. Each statement
// is known by its place: the file (by number) and line of the innermost
// file and its count among the statements of that line (a macro call's
// expansion, the pieces of a cut line). Pass 1 records each statement's
// location, length and what it decided (an `if`'s condition, the body a
// call expanded); pass 2 finds the same statement again and compares. The
// driver keeps one while diagnostics want notes; the command line pays
// nothing for it otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qz05 {

struct StatementKey {
    int32_t file = 0;
    int32_t line = 0;
    int32_t seq = 0;
    bool operator==(const StatementKey& o) const { return file == o.file && line == o.line && seq == o.seq; }
};

// What a statement was, in either pass.
struct StatementFacts {
    StatementKey key;
    uint16_t location = 0;
    int32_t length = 0;
    bool is_if = false;
    bool condition = false;      // an `if`: whether its level is active
    const void* body = nullptr;  // a macro call: the body it expanded
};

// How a statement of pass 2 compares with pass 1.
struct StatementChange {
    bool found = false;           // pass 1 had the statement
    size_t index = 0;             // its place among pass 1's statements
    StatementFacts before;        // what it was in pass 1 (when found)
    bool moved = false;           // it is placed apart from the drift so far
    bool length_changed = false;  // it takes another number of bytes
    bool condition_changed = false;
    bool body_changed = false;
};

class PhaseTracker {
public:
    // The start of pass `pass` (0 or 1).
    void begin_pass(int pass);
    // The key of the next statement at `file` and `line`.
    StatementKey key(int32_t file, int32_t line) const;
    // A statement: recorded in pass 1, compared in pass 2.
    StatementChange statement(const StatementFacts& facts);
    // How many statements pass 1 has recorded so far (the place of the
    // next one).
    size_t recorded() const { return pass1_.size(); }
    // Pass 2's location minus pass 1's, for the statement that follows,
    // and for the last statement compared.
    int32_t drift() const { return drift_; }
    int32_t drift_at_last() const { return drift_at_last_; }

private:
    struct KeyHash {
        size_t operator()(const StatementKey& k) const {
            return size_t(k.file) * 0x9E3779B1u ^ size_t(k.line) * 0x85EBCA77u ^ size_t(k.seq);
        }
    };
    // The place of `key` among pass 1's statements from the cursor on, or
    // -1 (an index of them is made when first needed).
    int64_t find(const StatementKey& key);

    int pass_ = 0;
    std::vector<StatementFacts> pass1_;
    std::unordered_map<StatementKey, size_t, KeyHash> index_;
    size_t cursor_ = 0;
    int32_t drift_ = 0;
    int32_t drift_at_last_ = 0;
    StatementKey last_;
};

}  // namespace qz05
