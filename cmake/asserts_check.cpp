// Built with the project's flags when QZ05_ASSERTS is on: fails to build
// when the build type's NDEBUG is still in force, or the C++ library's
// assertions are not.
#include <cassert>
#include <vector>

#ifdef NDEBUG
#error "QZ05_ASSERTS: NDEBUG is still defined"
#endif
#ifndef _GLIBCXX_ASSERTIONS
#error "QZ05_ASSERTS: _GLIBCXX_ASSERTIONS is not defined"
#endif

int qz05_asserts_check(const std::vector<int>& v) {
    assert(!v.empty());
    return v[0];
}
