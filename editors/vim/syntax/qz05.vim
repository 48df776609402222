" Vim syntax file
" Language: QZ05 assembly for the M6805 family (qz05)
" Files:    *.a05 (and the includes, see ftdetect/qz05.vim)
"
" Labels stand in the first column, mnemonics and directives after them in
" lower case, comments start with ';' (or '*' in the first column).

if exists("b:current_syntax")
  finish
endif

syntax case match

syntax keyword qz05Instruction adc add and asl asla aslx asr asra asrx bcc bclr bcs beq bhcc bhcs bhi
syntax keyword qz05Instruction bhs bih bil bit blo bls bmc bmi bms bne bpl bra brclr brn brset bset
syntax keyword qz05Instruction bsr clc cli clr clra clrx cmp cmpx com coma comx cpx dec deca decx
syntax keyword qz05Instruction disable enable eor inc inca incx jmp jsr lda ldx lsl lsla lslx lsr
syntax keyword qz05Instruction lsra lsrx mul neg nega negx nop or ora rol rola rolx ror rora rorx rsp
syntax keyword qz05Instruction rti rts sbc sec sei sta stc sti stop stx sub swi tax tst tsta tstx txa
syntax keyword qz05Instruction wait

syntax keyword qz05Directive align bss cmap code data db dd ds dw else end endif endm equ exitm fcb
syntax keyword qz05Directive fcc fcw fdb if include list local macro memsize nolist noopt opt org
syntax keyword qz05Directive page rmb set struct title

syntax keyword qz05Register x
syntax keyword qz05Operator hi lo

" Numbers: $hex, 0x hex, %binary, 0b binary, @octal, N#digits, decimal.
syntax match qz05Number "\$\x\+\>"
syntax match qz05Number "\<0[xX]\x\+\>"
syntax match qz05Number "%[01]\+\>"
syntax match qz05Number "\<0[bB][01]\+\>"
syntax match qz05Number "@\o\+\>"
syntax match qz05Number "\<\d\+#\w\+\>"
syntax match qz05Number "\<\d\+\>"

syntax region qz05String start=+"+ end=+"+ end=+$+ oneline
syntax region qz05String start=+'+ end=+'+ end=+$+ oneline

" A label: a name in the first column.
syntax match qz05Label "^[A-Za-z_.?][A-Za-z0-9_.?]*:\="
" Macro escapes: parameters \1..\9, \0 (the count) and \? (the serial).
syntax match qz05Escape "\\[0-9?]"

syntax match qz05Comment ";.*$" contains=@Spell
syntax match qz05Comment "^\*.*$" contains=@Spell

highlight default link qz05Instruction Statement
highlight default link qz05Directive PreProc
highlight default link qz05Register Identifier
highlight default link qz05Operator Operator
highlight default link qz05Number Number
highlight default link qz05String String
highlight default link qz05Label Label
highlight default link qz05Escape Special
highlight default link qz05Comment Comment

let b:current_syntax = "qz05"
