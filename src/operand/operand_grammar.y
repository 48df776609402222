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
 * semantic action and its argument as ACT(name, argument), the argument an
 * enumerator of operand/operators.h where the action takes one; gen_tables.py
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
    : "<expression>" expression                 { ACT(set_addr_form, FormPlain) }
    | "<bytelist>" byte_list
    | "<address>" address_operand
    | "<wordlist>" word_list
    | "<immoraddr>" "#" expression              { ACT(set_addr_form, FormImmediate) }
    | "<immoraddr>" address_operand
    | "<optexpr>"                               { ACT(set_addr_form, FormNoOperand) }
    | "<optexpr>" expression                    { ACT(set_addr_form, FormOneOperand) }
    | "<text>" "<string>"
    | "<cmap>"                                  { ACT(set_addr_form, FormNoOperand) }
    | "<cmap>" expression                       { ACT(set_addr_form, FormOneOperand) }
    | "<cmap>" expression "," byte_list         { ACT(set_addr_form, FormPositionAndList) }
    | "<blank>"
    | "<struct>" struct_head "<newline2>" member_lines struct_end "struct"
    | "<bitset>" optional_hash expression "," expression
    | "<bittest>" optional_hash expression "," expression "," expression
    ;

/* Addresses. */
address_operand
    : size_prefix expression                    { ACT(set_addr_form, FormPlain) }
    | "," "x"                                   { ACT(set_addr_form, FormIndexNoOffset) }
    | size_prefix expression "," "x"            { ACT(set_addr_form, FormIndexOffset) }
    ;

size_prefix
    : %empty                                    { ACT(set_operand_size, SizeAuto) }
    | "<"                                       { ACT(set_operand_size, SizeShort) }
    | "<<"                                      { ACT(set_operand_size, SizeNoOffset) }
    | ">"                                       { ACT(set_operand_size, SizeLong) }
    | ">>"                                      { ACT(set_operand_size, SizeLonger) }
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
    | "label" "<identifier>"                    { ACT(define_member, MemberLabel) }
    | "db" "<identifier>"                       { ACT(define_member, MemberByte) }
    | "dw" "<identifier>"                       { ACT(define_member, MemberWord) }
    | "ds" "<identifier>" "," expression        { ACT(define_member, MemberSpace) }
    | "dd" "<identifier>"                       { ACT(define_member, MemberLong) }
    | "align"                                   { ACT(reserve_member_space, SpaceAlignEven) }
    | "align" expression                        { ACT(reserve_member_space, SpaceAlign) }
    | "ds" expression                           { ACT(reserve_member_space, SpaceSkip) }
    ;

/* Reduced with "struct" as look-ahead, still in struct mode; the action
 * ends struct mode so that the line's newline comes as <newline>. */
struct_end
    : "end"                                     { ACT(end_struct_body, 0) }
    ;

/* Expressions, weakest binding first; every binary level is
 * left-associative.  gen_tables.py reads the levels of the binary
 * operators from this cascade for the direct reader, so they are written
 * here only. */
expression
    : or_expr
    | "hi" or_expr                              { ACT(apply_unary, UnHigh) }
    | "lo" or_expr                              { ACT(apply_unary, UnLow) }
    ;

or_expr
    : and_expr
    | or_expr "||" and_expr                     { ACT(apply_binary, BinLogicalOr) }
    ;

and_expr
    : bitor_expr
    | and_expr "&&" bitor_expr                  { ACT(apply_binary, BinLogicalAnd) }
    ;

bitor_expr
    : xor_expr
    | bitor_expr "|" xor_expr                   { ACT(apply_binary, BinOr) }
    ;

xor_expr
    : bitand_expr
    | xor_expr "^" bitand_expr                  { ACT(apply_binary, BinXor) }
    ;

bitand_expr
    : equality_expr
    | bitand_expr "&" equality_expr             { ACT(apply_binary, BinAnd) }
    ;

equality_expr
    : relational_expr
    | equality_expr "=" relational_expr         { ACT(apply_binary, BinEqual) }
    | equality_expr "!=" relational_expr        { ACT(apply_binary, BinNotEqual) }
    ;

relational_expr
    : shift_expr
    | relational_expr "<" shift_expr            { ACT(apply_binary, BinLess) }
    | relational_expr ">" shift_expr            { ACT(apply_binary, BinGreater) }
    | relational_expr "<=" shift_expr           { ACT(apply_binary, BinLessEqual) }
    | relational_expr ">=" shift_expr           { ACT(apply_binary, BinGreaterEqual) }
    ;

shift_expr
    : additive_expr
    | shift_expr "<<" additive_expr             { ACT(apply_binary, BinShiftLeft) }
    | shift_expr ">>" additive_expr             { ACT(apply_binary, BinShiftRight) }
    ;

additive_expr
    : multiplicative_expr
    | additive_expr "+" multiplicative_expr     { ACT(apply_binary, BinAdd) }
    | additive_expr "-" multiplicative_expr     { ACT(apply_binary, BinSubtract) }
    ;

multiplicative_expr
    : unary_expr
    | multiplicative_expr "*" unary_expr        { ACT(apply_binary, BinMultiply) }
    | multiplicative_expr "/" unary_expr        { ACT(apply_binary, BinDivide) }
    | multiplicative_expr "%" unary_expr        { ACT(apply_binary, BinRemainder) }
    ;

/* Unary "+" and "-" take a primary only; "!" and "~" nest. */
unary_expr
    : primary
    | "+" primary
    | "-" primary                               { ACT(apply_unary, UnNegate) }
    | "!" unary_expr                            { ACT(apply_unary, UnNot) }
    | "~" unary_expr                            { ACT(apply_unary, UnInvert) }
    ;

primary
    : "<number>"
    | "(" expression ")"
    | "<string>"                                { ACT(string_to_number, 0) }
    | "*"                                       { ACT(push_location, 0) }
    | "$"                                       { ACT(push_location, 0) }
    ;
