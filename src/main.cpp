// The program's entry: runs one assembly and returns its exit code, or
// with --lsp serves the language server over standard input and output.
#include <cstdio>
#include <cstring>

#include "driver/assembler.h"
#if defined(QZ05_HAVE_LSP)
#include "lsp/server.h"
#endif

int main(int argc, char** argv) {
    qz05::prepare_process();
    if (argc >= 2 && std::strcmp(argv[1], "--lsp") == 0) {
        // What follows (--stdio, as some clients add) changes nothing.
#if defined(QZ05_HAVE_LSP)
        return qz05::lsp::run_language_server();
#else
        std::fputs("qz05: this qz05 was built without its language server (nlohmann/json was not found)\n", stderr);
        return 1;
#endif
    }
    qz05::Assembler assembler;
    return assembler.run(argc, argv);
}
