file(REMOVE_RECURSE
  "CMakeFiles/qz05.dir/src/main.cpp.o"
  "CMakeFiles/qz05.dir/src/main.cpp.o.d"
  "qz05"
  "qz05.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/qz05.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
