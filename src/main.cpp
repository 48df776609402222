// The program's entry: runs one assembly and returns its exit code.
#include "driver/assembler.h"

int main(int argc, char** argv) {
    qz05::prepare_process();
    qz05::Assembler assembler;
    return assembler.run(argc, argv);
}
