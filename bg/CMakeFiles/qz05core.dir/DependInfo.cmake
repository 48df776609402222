
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/src/core/host_file.cpp" "CMakeFiles/qz05core.dir/src/core/host_file.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/core/host_file.cpp.o.d"
  "/work/main/src/core/memory_image.cpp" "CMakeFiles/qz05core.dir/src/core/memory_image.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/core/memory_image.cpp.o.d"
  "/work/main/src/cpu6805/control_directives.cpp" "CMakeFiles/qz05core.dir/src/cpu6805/control_directives.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/cpu6805/control_directives.cpp.o.d"
  "/work/main/src/cpu6805/data_directives.cpp" "CMakeFiles/qz05core.dir/src/cpu6805/data_directives.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/cpu6805/data_directives.cpp.o.d"
  "/work/main/src/cpu6805/encoders.cpp" "CMakeFiles/qz05core.dir/src/cpu6805/encoders.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/cpu6805/encoders.cpp.o.d"
  "/work/main/src/cpu6805/instruction_table.cpp" "CMakeFiles/qz05core.dir/src/cpu6805/instruction_table.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/cpu6805/instruction_table.cpp.o.d"
  "/work/main/src/driver/assembler.cpp" "CMakeFiles/qz05core.dir/src/driver/assembler.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/driver/assembler.cpp.o.d"
  "/work/main/src/driver/command_line.cpp" "CMakeFiles/qz05core.dir/src/driver/command_line.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/driver/command_line.cpp.o.d"
  "/work/main/src/driver/diagnostics.cpp" "CMakeFiles/qz05core.dir/src/driver/diagnostics.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/driver/diagnostics.cpp.o.d"
  "/work/main/src/driver/include_directive.cpp" "CMakeFiles/qz05core.dir/src/driver/include_directive.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/driver/include_directive.cpp.o.d"
  "/work/main/src/driver/statement_loop.cpp" "CMakeFiles/qz05core.dir/src/driver/statement_loop.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/driver/statement_loop.cpp.o.d"
  "/work/main/src/listing/debug_info.cpp" "CMakeFiles/qz05core.dir/src/listing/debug_info.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/listing/debug_info.cpp.o.d"
  "/work/main/src/listing/listing.cpp" "CMakeFiles/qz05core.dir/src/listing/listing.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/listing/listing.cpp.o.d"
  "/work/main/src/listing/memory_map.cpp" "CMakeFiles/qz05core.dir/src/listing/memory_map.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/listing/memory_map.cpp.o.d"
  "/work/main/src/operand/expr_stack.cpp" "CMakeFiles/qz05core.dir/src/operand/expr_stack.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/operand/expr_stack.cpp.o.d"
  "/work/main/src/operand/lexer.cpp" "CMakeFiles/qz05core.dir/src/operand/lexer.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/operand/lexer.cpp.o.d"
  "/work/main/src/operand/parser.cpp" "CMakeFiles/qz05core.dir/src/operand/parser.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/operand/parser.cpp.o.d"
  "/work/main/src/operand/structures.cpp" "CMakeFiles/qz05core.dir/src/operand/structures.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/operand/structures.cpp.o.d"
  "/work/main/src/output/data_include.cpp" "CMakeFiles/qz05core.dir/src/output/data_include.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/output/data_include.cpp.o.d"
  "/work/main/src/output/object_writer.cpp" "CMakeFiles/qz05core.dir/src/output/object_writer.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/output/object_writer.cpp.o.d"
  "/work/main/src/source/conditionals.cpp" "CMakeFiles/qz05core.dir/src/source/conditionals.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/source/conditionals.cpp.o.d"
  "/work/main/src/source/macros.cpp" "CMakeFiles/qz05core.dir/src/source/macros.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/source/macros.cpp.o.d"
  "/work/main/src/source/source_reader.cpp" "CMakeFiles/qz05core.dir/src/source/source_reader.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/source/source_reader.cpp.o.d"
  "/work/main/src/symbols/symbol_report.cpp" "CMakeFiles/qz05core.dir/src/symbols/symbol_report.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/symbols/symbol_report.cpp.o.d"
  "/work/main/src/symbols/symbol_table.cpp" "CMakeFiles/qz05core.dir/src/symbols/symbol_table.cpp.o" "gcc" "CMakeFiles/qz05core.dir/src/symbols/symbol_table.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
