" The QZ05 sources: *.a05; .asm, .s and .inc files are left to their own
" file types unless a modeline or the user says otherwise.
autocmd BufNewFile,BufRead *.a05 setfiletype qz05
