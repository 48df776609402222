// The command line: turns the argument list into AsmOptions, builds the
// banner, the sorted help table and the usage text, and ends the run with
// exit code 1 when the command line asks for help or is wrong. Each option
// letter is one row of a table that names the operation taking it. The
// driver owns it and calls it once, before any file is opened; -D names go
// straight into the symbol table.
#pragma once

#include <cstdio>

#include "core/records.h"
#include "symbols/symbol_table.h"

namespace qz05 {

class CommandLine {
public:
    // Messages, help and usage go to `out`; with --error-format=gnu an
    // unknown option is named on `err`.
    CommandLine(AsmOptions& options, SymbolTable& symbols, FILE* out, FILE* err);
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Fills the options from the arguments, or ends the run: help and
    // command-line errors with exit code 1, --help and --version with 0.
    void parse_command_line(int argc, const char* const* argv);

    // The banner: product, description and version.
    const char* banner() const { return banner_; }
    // The copyright line beside the banner.
    static const char* copyright();

private:
    // One row of the option table: the letter and the operation that takes
    // it, given the rest of the argument after the letter (an option with a
    // value takes all of it).
    struct OptionRow {
        char letter;
        void (CommandLine::*take)(const char*& rest);
    };

    void build_help_table();
    void print_banner_line();
    void print_usage_line();
    void print_option_list();
    // The banner line, usage line and option list; ends the run (exit
    // code 1).
    [[noreturn]] void show_help();
    // "Unknown option" for the letter after `sign` ('-' or '+'), or with
    // --error-format=gnu "qz05: error: unknown option '...'" naming it (a
    // long one whole); ends the run (exit code 1).
    [[noreturn]] void unknown_option(char sign, char letter);
    // Whether the command line asks for --error-format=gnu (the last
    // --error-format before any "--" decides), so that an unknown option
    // before it is named in that form too.
    static bool asks_for_gnu_errors(int argc, const char* const* argv);
    // One of --help, --version, --depfile=FILE, --error-format=...,
    // --max-errors=N, --cycles=..., --symbols=FILE, --noice=FILE: true once
    // taken (help and version end the run); false for anything else, which
    // is then read as a group of option letters.
    bool long_option(const char* arg);
    // --max-errors= and its count `digits`: true when they are one.
    bool max_errors(const char* digits);
    // A group of letters after "-", or after "+".
    void take_letters(const char* letters);
    void take_plus_letters(const char* letters);
    // Appends directories (one, or several separated by ';') to the
    // include path: -I, then INCLUDE.
    void add_include_directory(const char* directories);

    // The operations of the option table.
    void option_help(const char*& rest);
    void option_cycles(const char*& rest);
    void option_define(const char*& rest);
    void option_height(const char*& rest);
    void option_include(const char*& rest);
    void option_listing(const char*& rest);
    void option_no_optimization(const char*& rest);
    void option_output(const char*& rest);
    void option_pass1_listing(const char*& rest);
    void option_format(const char*& rest);
    void option_width(const char*& rest);
    void option_extension(const char*& rest);
    void option_zero_fill(const char*& rest);
    // An option that turns one flag on.
    template <bool AsmOptions::*Flag>
    void option_flag(const char*&) {
        opt_.*Flag = true;
    }

    static const OptionRow kOptionRows[];

    AsmOptions& opt_;
    SymbolTable& symbols_;
    FILE* out_;
    FILE* err_;
    const char* arg_ = "";  // the argument being read
    char banner_[64] = "";
    const char* help_lines_[kHelpLines] = {};
    int help_count_ = 0;
    char option_letters_[80] = "";
};

}  // namespace qz05
