// What pass 1 made of each statement, and pass 2 against it (see
// phase_tracker.h).
#include "driver/phase_tracker.h"

namespace qz05 {

// Must run before each pass's statements: pass 0 discards the old record and its index, while pass
// 1 keeps both and compares from the first entry again.
void PhaseTracker::begin_pass(int pass) {
    pass_ = pass;
    if (pass == 0) {
        pass1_.clear();
        index_.clear();
    }
    cursor_ = 0;
    drift_ = drift_at_last_ = 0;
    last_ = StatementKey{-1, -1, 0};
}

// Counts on from the key last given to statement(), so each key must be passed there before the
// next is asked for.
StatementKey PhaseTracker::key(int32_t file, int32_t line) const {
    const bool same_line = file == last_.file && line == last_.line;
    return {file, line, same_line ? last_.seq + 1 : 0};
}

int64_t PhaseTracker::find(const StatementKey& key) {
    // Built at the first mismatch of pass 2, when pass1_ has stopped growing.
    if (index_.empty())
        for (size_t i = 0; i < pass1_.size(); ++i) index_.emplace(pass1_[i].key, i);
    const auto it = index_.find(key);
    // Matching only goes forward: an entry behind the cursor counts as not found.
    if (it == index_.end() || it->second < cursor_) return -1;
    return int64_t(it->second);
}

StatementChange PhaseTracker::statement(const StatementFacts& facts) {
    last_ = facts.key;
    StatementChange change;
    if (pass_ == 0) {
        pass1_.push_back(facts);
        return change;
    }
    // Most statements come in the same order as in pass 1.
    const int64_t at = cursor_ < pass1_.size() && pass1_[cursor_].key == facts.key ? int64_t(cursor_) : find(facts.key);
    drift_at_last_ = drift_;
    if (at < 0) {
        // A statement pass 1 did not assemble (an expansion grew).
        change.length_changed = facts.length != 0;
        // The cursor stays, and what follows is expected further on by this whole length.
        drift_ += facts.length;
        return change;
    }
    const StatementFacts& before = pass1_[size_t(at)];
    cursor_ = size_t(at) + 1;
    change.found = true;
    change.index = size_t(at);
    change.before = before;
    // Addresses wrap at 16 bits.
    const auto now = int32_t(int16_t(uint16_t(facts.location - before.location)));
    change.moved = now != drift_;
    drift_at_last_ = now;
    change.length_changed = facts.length != before.length;
    change.condition_changed = facts.is_if && before.is_if && facts.condition != before.condition;
    change.body_changed = facts.body && before.body && facts.body != before.body;
    // A statement at drift 0 that grows from 2 bytes to 3 leaves drift 1; the next, placed 1
    // higher, is then not reported as moved.
    drift_ = now + facts.length - before.length;
    return change;
}

}  // namespace qz05
