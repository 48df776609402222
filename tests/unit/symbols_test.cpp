// Symbol table: collation order, the results of define across the two
// passes, references to unknown names, node blocks, sorted input at scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "symbols/symbol_table.h"
#include "test_support.h"

namespace qz05 {
namespace {

// The table alone, with a reporter that records what it is told.
struct SymbolTableTest : ::testing::Test {
    test::RecordingReporter reporter;
    SymbolTable t{reporter};

    std::vector<std::string> names_in_order() {
        std::vector<std::string> v;
        for (Symbol* s : t.in_order()) v.push_back(s->name);
        return v;
    }
};

TEST_F(SymbolTableTest, UpperCaseSortsJustBeforeLowerCase) {
    for (const char* n : {"a", "B", "A", "b"}) EXPECT_EQ(t.define(n, 0, SymFixed, 0), 0);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"A", "a", "B", "b"}));
}

TEST_F(SymbolTableTest, CollationOfNameCharacters) {
    struct Case {
        const char* first;
        const char* second;
    };
    // Each pair in collation order: '.' before letters, letters before
    // digits, digits before '?', '?' before '_', a prefix before the longer name.
    // clang-format off
    const Case cases[] = {
        {".L", "A"}, {"Z9", "_X"}, {"aa", "a1"}, {"z", "0"},   {"9", "?"},
        {"?", "_"},  {"ab", "abc"}, {"Abc", "abc"}, {"azz", "B"}, {"a_", "b"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_LT(SymbolTable::compare(c.first, c.second), 0) << c.first << " " << c.second;
        EXPECT_GT(SymbolTable::compare(c.second, c.first), 0) << c.first << " " << c.second;
    }
    EXPECT_EQ(SymbolTable::compare("abc", "abc"), 0);
    // Weights are compared as ints: 0xFF (weight 255) sorts after 'a'
    // (weight 49), where a signed 8-bit difference would flip the sign.
    EXPECT_GT(SymbolTable::compare("\xff", "a"), 0);
    EXPECT_LT(SymbolTable::compare("a", "\xff"), 0);

    for (const char* n : {"_X", "a1", "Z9", "aa", ".L", "A", "?q", "abc", "Abc"}) t.define(n, 0, SymFixed, 0);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{".L", "A", "Abc", "aa", "abc", "a1", "Z9", "?q", "_X"}));
}

TEST_F(SymbolTableTest, NamesDifferingInCaseAreDifferentSymbols) {
    EXPECT_EQ(t.define("Abc", 1, SymFixed, 0), 0);
    EXPECT_EQ(t.define("abc", 2, SymFixed, 0), 0);
    ASSERT_NE(t.find("Abc"), nullptr);
    ASSERT_NE(t.find("abc"), nullptr);
    EXPECT_EQ(t.find("Abc")->value, 1);
    EXPECT_EQ(t.find("abc")->value, 2);
    EXPECT_EQ(t.find("ABC"), nullptr);
}

TEST_F(SymbolTableTest, NamesDifferingOnlyInControlCharactersAreOneSymbol) {
    // The collation weighs every control character alike (a -D name may
    // hold one), so these are one name, found under any of the spellings.
    EXPECT_EQ(t.define("a\x01"
                       "b",
                       1, SymFixed, 0),
              0);
    EXPECT_EQ(t.define("a\x1f"
                       "b",
                       1, SymFixed, 0),
              DefineExists);  // the same name again
    ASSERT_NE(t.find("a\x07"
                     "b"),
              nullptr);
    EXPECT_EQ(t.find("a\x07"
                     "b"),
              t.find("a\x01"
                     "b"));
    EXPECT_EQ(t.find("a b"), nullptr);
    EXPECT_EQ(t.find("ab"), nullptr);
    EXPECT_EQ(names_in_order().size(), 1u);
    // Long ones too: the hash takes a word at a time.
    EXPECT_EQ(t.define("long_name_with\x02"
                       "control",
                       2, SymFixed, 0),
              0);
    EXPECT_EQ(t.find("long_name_with\x1e"
                     "control"),
              t.find("long_name_with\x02"
                     "control"));
}

// Two names of one hash, short ones (their packed keys differ) and long
// ones (only their bytes do): each keeps its own symbol whichever was
// entered first, and one not yet entered is not found though its hash is.
// The pairs were found by a search over numbered names.
TEST_F(SymbolTableTest, NamesOfOneHashStayApart) {
    const std::pair<std::string, std::string> pairs[] = {{"c821860", "c2100947"},
                                                         {"a_long_name_048444", "a_long_name_092818"}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first + " " + second);
        ASSERT_EQ(SymbolTable::hash_name(first.data(), first.size()),
                  SymbolTable::hash_name(second.data(), second.size()))
            << "the hash changed: search for another pair";
        for (int order = 0; order < 2; ++order) {
            SymbolTable table{reporter};
            const std::string& a = order == 0 ? first : second;
            const std::string& b = order == 0 ? second : first;
            EXPECT_EQ(table.define(a.c_str(), 1, SymFixed, 0), DefineOk);
            EXPECT_EQ(table.find(b.c_str()), nullptr);
            EXPECT_EQ(table.define(b.c_str(), 2, SymFixed, 0), DefineOk);
            ASSERT_NE(table.find(a.c_str()), nullptr);
            ASSERT_NE(table.find(b.c_str()), nullptr);
            EXPECT_EQ(table.find(a.c_str())->value, 1);
            EXPECT_EQ(table.find(b.c_str())->value, 2);
            EXPECT_EQ(table.find(b.c_str())->name, b);
            int32_t value = 0;
            EXPECT_EQ(table.reference(b.c_str(), value, false, 9), SymFixed);
            EXPECT_EQ(value, 2);
        }
    }
}

TEST_F(SymbolTableTest, TheLexersHashIsTheHashOfTheName) {
    // The lexer hashes its copy of a name a word at a time, whatever
    // follows the name in its buffer; the table must find the name so.
    const std::string chars = "abcXYZ_.?0189";
    char buffer[64];
    for (size_t length = 1; length <= 31; ++length) {
        std::string name;
        for (size_t i = 0; i < length; ++i) name += chars[(i * 7 + length) % chars.size()];
        std::memset(buffer, 'q', sizeof buffer);
        std::memcpy(buffer, name.data(), length);
        EXPECT_EQ(SymbolTable::hash_plain_name(buffer, length), SymbolTable::hash_name(name.c_str(), length)) << name;
        ASSERT_EQ(t.define(name.c_str(), int32_t(length), SymFixed, 0), 0);
        const Symbol* found = t.find(buffer, length, SymbolTable::hash_plain_name(buffer, length));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(found->value, int32_t(length));
    }
}

TEST_F(SymbolTableTest, DefineResultsInPassOne) {
    t.begin_pass(0);
    // A label twice: the second is a redefinition and the first value stays.
    EXPECT_EQ(t.define("lbl", 0x100, SymFixed, 0x05), 0);
    EXPECT_EQ(t.define("lbl", 0x200, SymFixed, 0x05), 4);
    EXPECT_EQ(t.find("lbl")->value, 0x100);

    // set twice, then equ, then set again.
    EXPECT_EQ(t.define("v", 1, SymVariable, 0x50), 0);
    EXPECT_EQ(t.define("v", 2, SymVariable, 0x50), 0);
    EXPECT_EQ(t.find("v")->type, SymVariable);
    EXPECT_EQ(t.define("v", 3, SymFixed, 0x50), 0);
    EXPECT_EQ(t.find("v")->type, SymFixed);
    EXPECT_TRUE(t.find("v")->fixed_from_variable);
    EXPECT_EQ(t.define("v", 4, SymVariable, 0x50), 4);
    EXPECT_EQ(t.find("v")->value, 3);

    // A use before the definition is overwritten by it, flags included.
    int32_t value = 0;
    EXPECT_EQ(t.reference("fwd", value, false, 12), SymUnresolved);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(t.define("fwd", 0x300, SymFixed, 0x15), 0);
    Symbol* fwd = t.find("fwd");
    EXPECT_EQ(fwd->type, SymFixed);
    EXPECT_EQ(fwd->value, 0x300);
    EXPECT_EQ(fwd->flags, 0x15);
    EXPECT_FALSE(fwd->fixed_from_variable);

    // A later label overwrites a macro entry.
    EXPECT_EQ(t.define("m", 0, SymMacro, 0), 0);
    EXPECT_EQ(t.define("m", 0x10, SymFixed, 0), 0);
    EXPECT_EQ(t.find("m")->type, SymFixed);
}

TEST_F(SymbolTableTest, DefineResultsInPassTwo) {
    t.define("lbl", 0x100, SymFixed, 0);
    t.begin_pass(1);
    EXPECT_EQ(t.define("lbl", 0x100, SymFixed, 0), 0);
    EXPECT_EQ(t.define("lbl", 0x102, SymFixed, 0), 18);
    EXPECT_EQ(t.find("lbl")->value, 0x100);
    // A set on a plain constant is still checked against pass 1.
    EXPECT_EQ(t.define("lbl", 0x103, SymVariable, 0x50), 18);
    EXPECT_EQ(t.find("lbl")->type, SymFixed);
    // A name pass 1 never met is added.
    EXPECT_EQ(t.define("late", 7, SymFixed, 0), 0);
    EXPECT_EQ(t.find("late")->value, 7);
}

TEST_F(SymbolTableTest, SetThenEquRunsTheSameInBothPasses) {
    // "v set 1 / v set 2 / v equ 5" in both passes.
    for (int16_t pass : {int16_t(0), int16_t(1)}) {
        t.begin_pass(pass);
        EXPECT_EQ(t.define("v", 1, SymVariable, 0x50), 0) << pass;
        EXPECT_EQ(t.find("v")->type, SymVariable) << pass;
        EXPECT_EQ(t.find("v")->value, 1) << pass;
        EXPECT_EQ(t.define("v", 2, SymVariable, 0x50), 0) << pass;
        EXPECT_EQ(t.define("v", 5, SymFixed, 0x50), 0) << pass;
        EXPECT_EQ(t.find("v")->type, SymFixed) << pass;
        EXPECT_EQ(t.find("v")->value, 5) << pass;
    }
    // A name that was never a set stays fixed against a pass-2 set.
    t.begin_pass(0);
    t.define("k", 5, SymFixed, 0x50);
    t.begin_pass(1);
    EXPECT_EQ(t.define("k", 1, SymVariable, 0x50), 18);
    EXPECT_EQ(t.find("k")->type, SymFixed);
}

TEST_F(SymbolTableTest, ReferenceToUnknownNames) {
    int32_t value = -1;
    t.define("known", 42, SymVariable, 0x50);
    EXPECT_EQ(t.reference("known", value, false, 1), SymVariable);
    EXPECT_EQ(value, 42);

    // In a condition an unknown name reads as 0 and is not entered.
    EXPECT_EQ(t.reference("nowhere", value, true, 1), SymFixed);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.find("nowhere"), nullptr);

    // Elsewhere it is entered with the line given (the main file's).
    EXPECT_EQ(t.reference("later", value, false, 30), SymUnresolved);
    EXPECT_EQ(value, 30);
    Symbol* s = t.find("later");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SymUnresolved);
    EXPECT_EQ(s->value, 30);
    EXPECT_EQ(s->flags, 0);
    // The second use keeps the line of the first.
    EXPECT_EQ(t.reference("later", value, false, 40), SymUnresolved);
    EXPECT_EQ(value, 30);
}

TEST_F(SymbolTableTest, NodesComeInBlocksOfHundredAndNeverMove) {
    char name[16];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        t.define(name, i, SymFixed, 0);
    }
    EXPECT_EQ(t.block_count(), 1u);
    EXPECT_EQ(t.free_in_block(), 0);
    Symbol* first = t.find("n0");
    t.define("n100", 100, SymFixed, 0);
    EXPECT_EQ(t.block_count(), 2u);
    EXPECT_EQ(t.free_in_block(), 99);
    for (int i = 101; i < 5000; ++i) {
        std::snprintf(name, sizeof name, "n%d", i);
        t.define(name, i, SymFixed, 0);
    }
    EXPECT_EQ(t.find("n0"), first);
    EXPECT_EQ(first->name, "n0");
    for (int i = 0; i < 5000; i += 97) {
        std::snprintf(name, sizeof name, "n%d", i);
        ASSERT_NE(t.find(name), nullptr) << name;
        EXPECT_EQ(t.find(name)->value, i);
    }
    EXPECT_EQ(t.in_order().size(), 5000u);
}

// The order is the one a comparison sort by the collation gives: for names
// over a small alphabet (many share all but their last characters, many
// are prefixes of others), for pairs and threes that share their first 8
// characters, and with bytes above 0x7F.
TEST_F(SymbolTableTest, OrderIsTheCollationOrderOfRandomNames) {
    std::mt19937 random(20261225u);
    auto word = [&](const std::string& letters, size_t length) {
        std::string w;
        while (w.size() < length) w += letters[random() % letters.size()];
        return w;
    };
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (!t.find(name.c_str())) names.push_back(name);
        t.define(name.c_str(), 0, SymFixed, 0);
    };
    for (int i = 0; i < 2000; ++i) add(word("aB0", 1 + random() % 10));
    for (int i = 0; i < 300; ++i) {
        const std::string head = word("xY_.?\x7f\x80\xff", 8);
        for (int k = 0, n = 2 + int(random() % 2); k < n; ++k) add(head + word("cD9", 1 + random() % 3));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return SymbolTable::compare(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(names_in_order(), names);
}

TEST_F(SymbolTableTest, FiftyThousandSortedNamesStayLinear) {
    constexpr int kCount = 50000;
    char name[16];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof name, "L%05d", i);
        ASSERT_EQ(t.define(name, i, SymFixed, 0), 0);
    }
    int32_t value = 0;
    for (int i = 0; i < kCount; ++i) {
        std::snprintf(name, sizeof name, "L%05d", i);
        ASSERT_EQ(t.reference(name, value, false, 1), SymFixed);
        ASSERT_EQ(value, i);
    }
    std::vector<Symbol*> in_order = t.in_order();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(in_order.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(in_order[i]->value, i);
    // A chain of 50,000 nodes needs over a billion comparisons.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

}  // namespace
}  // namespace qz05
