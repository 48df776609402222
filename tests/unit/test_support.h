// Small helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <string>

namespace qz05::test {

// Everything written to a stream so far, read back from its start.
inline std::string read_all(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace qz05::test
