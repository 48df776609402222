file(REMOVE_RECURSE
  "CMakeFiles/regen-tables"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/regen-tables.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
