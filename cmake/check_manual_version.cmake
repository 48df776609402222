# Fails when the manual page's .TH line does not carry the project's version.
#   cmake -DPAGE=docs/qz05.1 -DVERSION=1.32 -P cmake/check_manual_version.cmake
file(STRINGS "${PAGE}" th REGEX "^\\.TH ")
if(NOT th MATCHES "^\\.TH QZ05 1 [^ ]+ \"QZ05 ([^\"]*)\"")
  message(FATAL_ERROR "${PAGE}: no .TH line of the form .TH QZ05 1 DATE \"QZ05 VERSION\" ...: ${th}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${PAGE}: the .TH line says version ${CMAKE_MATCH_1}, "
                      "project() in CMakeLists.txt says ${VERSION}")
endif()
message(STATUS "${PAGE}: version ${VERSION}, as project() says")
