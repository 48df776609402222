# The operand parser's tables, src/operand/operand_tables.h, are generated
# from src/operand/operand_grammar.y by src/operand/gen_tables.py, which runs
# GNU Bison. The header is committed, so building needs neither Bison nor
# the generator. After a change to the grammar:
#   cmake --build build --target regen-tables
# tests/tables_fresh.sh fails while the committed header is stale.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  set(QZ05_TABLES_PYTHON "${Python3_EXECUTABLE}")
else()
  set(QZ05_TABLES_PYTHON python3)
endif()

# Bison is looked up when the target runs, so installing it later needs no
# new configure; the generator says how to install it when it is missing.
add_custom_target(regen-tables
  COMMAND "${QZ05_TABLES_PYTHON}" "${CMAKE_SOURCE_DIR}/src/operand/gen_tables.py"
          -o "${CMAKE_SOURCE_DIR}/src/operand/operand_tables.h"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
  COMMENT "Regenerating src/operand/operand_tables.h from src/operand/operand_grammar.y"
  VERBATIM)
