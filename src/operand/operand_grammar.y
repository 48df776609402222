/* The operand grammar of QZ05.
 *
 * One grammar covers every operand shape: the statement loop hands the
 * instruction table entry's syntax class to the lexer as the first token,
 * and that start token selects the operand field.  Token numbers are the
 * lexer's token codes (enum Token in src/core/token.h).
 *
 * Only Bison's tables are used: gen_tables.py turns them into
 * operand_tables.h and parser.cpp drives them with its own loop, which reads
 * the next token right after every shift.  Each action block names one
 * semantic action and its argument as ACT(name, argument); gen_tables.py
 * reads these markers from Bison's output, so the C code in the blocks is
 * never compiled.
 *
 * The string in a byte list: byte_item -> <string> stands before
 * primary -> <string>, so on "," and <newline> the string stays a String
 * entry, and on any other look-ahead it becomes a number.  These are the two
 * expected reduce/reduce conflicts.  Bison itself enforces %expect-rr only
 * for GLR parsers; gen_tables.py checks the counts against it.
 */

%expect-rr 2

%token TokNumber        1  "<number>"
%token TokString        2  "<string>"
%token TokNewline       3  "<newline>"
%token TokNewline2      4  "<newline2>"
%token TokIdentifier    5  "<identifier>"
%token TokStruct        6  "<struct>"
%token TokCmap          7  "<cmap>"
%token TokExpression    8  "<expression>"
%token TokBytelist      9  "<bytelist>"
%token TokAddress      10  "<address>"
%token TokWordlist     11  "<wordlist>"
%token TokImmOrAddr    12  "<immoraddr>"
%token TokOptExpr      13  "<optexpr>"
%token TokText         14  "<text>"
%token TokBlank        15  "<blank>"
%token TokBitset       16  "<bitset>"
%token TokBittest      17  "<bittest>"
%token TokNot          18  "!"
%token TokNotEqual     19  "!="
%token TokHash         20  "#"
%token TokDollar       21  "$"
%token TokPercent      22  "%"
%token TokAmp          23  "&"
%token TokAndAnd       24  "&&"
%token TokLParen       25  "("
%token TokRParen       26  ")"
%token TokStar         27  "*"
%token TokPlus         28  "+"
%token TokComma        29  ","
%token TokMinus        30  "-"
%token TokSlash        31  "/"
%token TokColon        32  ":"
%token TokSemicolon    33  ";"
%token TokLess         34  "<"
%token TokShiftLeft    35  "<<"
%token TokLessEqual    36  "<="
%token TokEqual        37  "="
%token TokGreater      38  ">"
%token TokGreaterEqual 39  ">="
%token TokShiftRight   40  ">>"
%token TokCaret        41  "^"
%token TokAlign        42  "align"
%token TokDb           43  "db"
%token TokDd           44  "dd"
%token TokDs           45  "ds"
%token TokDw           46  "dw"
%token TokEnd          47  "end"
%token TokHi           48  "hi"
%token TokLabel        49  "label"
%token TokLo           50  "lo"
%token TokStructKw     51  "struct"
%token TokX            52  "x"
%token TokBar          53  "|"
%token TokOrOr         54  "||"
%token TokTilde        55  "~"

%start statement_operands

%%

/* Accepted when this rule is reduced: the repeated newline of the line has
 * then been read as look-ahead, and it is dropped. */
statement_operands
    : operand_field "<newline>"
    ;

/* Operand fields by start token. */
operand_field
    : "<expression>" expression                 { ACT(set_addr_form, 0) }
    | "<bytelist>" byte_list
    | "<address>" address_operand
    | "<wordlist>" word_list
    | "<immoraddr>" "#" expression              { ACT(set_addr_form, -1) }
    | "<immoraddr>" address_operand
    | "<optexpr>"                               { ACT(set_addr_form, 0) }
    | "<optexpr>" expression                    { ACT(set_addr_form, 1) }
    | "<text>" "<string>"
    | "<cmap>"                                  { ACT(set_addr_form, 0) }
    | "<cmap>" expression                       { ACT(set_addr_form, 1) }
    | "<cmap>" expression "," byte_list         { ACT(set_addr_form, 2) }
    | "<blank>"
    | "<struct>" struct_head "<newline2>" member_lines struct_end "struct"
    | "<bitset>" optional_hash expression "," expression
    | "<bittest>" optional_hash expression "," expression "," expression
    ;

/* Addresses. */
address_operand
    : size_prefix expression                    { ACT(set_addr_form, 0) }
    | "," "x"                                   { ACT(set_addr_form, 1) }
    | size_prefix expression "," "x"            { ACT(set_addr_form, 2) }
    ;

size_prefix
    : %empty                                    { ACT(set_operand_size, 0) }
    | "<"                                       { ACT(set_operand_size, -1) }
    | "<<"                                      { ACT(set_operand_size, -2) }
    | ">"                                       { ACT(set_operand_size, 1) }
    | ">>"                                      { ACT(set_operand_size, 2) }
    ;

/* The "#" of bit operands is optional and has no effect. */
optional_hash
    : %empty
    | "#"
    ;

/* Lists. */
byte_list
    : byte_item
    | byte_list "," byte_item
    ;

byte_item
    : expression
    | "<string>"
    ;

word_list
    : expression
    | word_list "," expression
    ;

/* Structure definitions: the lexer is in struct mode, so lines end in
 * <newline2> and the member keywords are tokens. */
struct_head
    : "<identifier>"                            { ACT(begin_struct, 0) }
    | "<identifier>" "," expression             { ACT(begin_struct, 1) }
    ;

member_lines
    : member_line "<newline2>"
    | member_lines member_line "<newline2>"
    ;

member_line
    : %empty
    | "label" "<identifier>"                    { ACT(define_member, 0) }
    | "db" "<identifier>"                       { ACT(define_member, 1) }
    | "dw" "<identifier>"                       { ACT(define_member, 2) }
    | "ds" "<identifier>" "," expression        { ACT(define_member, 3) }
    | "dd" "<identifier>"                       { ACT(define_member, 4) }
    | "align"                                   { ACT(reserve_member_space, 0) }
    | "align" expression                        { ACT(reserve_member_space, 1) }
    | "ds" expression                           { ACT(reserve_member_space, 2) }
    ;

/* Reduced with "struct" as look-ahead, still in struct mode; the action
 * ends struct mode so that the line's newline comes as <newline>. */
struct_end
    : "end"                                     { ACT(end_struct_body, 0) }
    ;

/* Expressions, weakest binding first; every binary level is
 * left-associative. */
expression
    : or_expr
    | "hi" or_expr                              { ACT(apply_unary, 3) }
    | "lo" or_expr                              { ACT(apply_unary, 4) }
    ;

or_expr
    : and_expr
    | or_expr "||" and_expr                     { ACT(apply_binary, 16) }
    ;

and_expr
    : bitor_expr
    | and_expr "&&" bitor_expr                  { ACT(apply_binary, 17) }
    ;

bitor_expr
    : xor_expr
    | bitor_expr "|" xor_expr                   { ACT(apply_binary, 0) }
    ;

xor_expr
    : bitand_expr
    | xor_expr "^" bitand_expr                  { ACT(apply_binary, 1) }
    ;

bitand_expr
    : equality_expr
    | bitand_expr "&" equality_expr             { ACT(apply_binary, 2) }
    ;

equality_expr
    : relational_expr
    | equality_expr "=" relational_expr         { ACT(apply_binary, 3) }
    | equality_expr "!=" relational_expr        { ACT(apply_binary, 4) }
    ;

relational_expr
    : shift_expr
    | relational_expr "<" shift_expr            { ACT(apply_binary, 5) }
    | relational_expr ">" shift_expr            { ACT(apply_binary, 6) }
    | relational_expr "<=" shift_expr           { ACT(apply_binary, 7) }
    | relational_expr ">=" shift_expr           { ACT(apply_binary, 8) }
    ;

shift_expr
    : additive_expr
    | shift_expr "<<" additive_expr             { ACT(apply_binary, 9) }
    | shift_expr ">>" additive_expr             { ACT(apply_binary, 10) }
    ;

additive_expr
    : multiplicative_expr
    | additive_expr "+" multiplicative_expr     { ACT(apply_binary, 11) }
    | additive_expr "-" multiplicative_expr     { ACT(apply_binary, 12) }
    ;

multiplicative_expr
    : unary_expr
    | multiplicative_expr "*" unary_expr        { ACT(apply_binary, 13) }
    | multiplicative_expr "/" unary_expr        { ACT(apply_binary, 14) }
    | multiplicative_expr "%" unary_expr        { ACT(apply_binary, 15) }
    ;

/* Unary "+" and "-" take a primary only; "!" and "~" nest. */
unary_expr
    : primary
    | "+" primary
    | "-" primary                               { ACT(apply_unary, 0) }
    | "!" unary_expr                            { ACT(apply_unary, 1) }
    | "~" unary_expr                            { ACT(apply_unary, 2) }
    ;

primary
    : "<number>"
    | "(" expression ")"
    | "<string>"                                { ACT(string_to_number, 0) }
    | "*"                                       { ACT(push_location, 0) }
    | "$"                                       { ACT(push_location, 0) }
    ;
