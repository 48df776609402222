# The playground in the WebAssembly build (included by CMakeLists.txt when
# Emscripten configures the build, as make web does): qz05.js and
# qz05.wasm, the assembler behind the C entry points of src/web/exports.cpp,
# and beside them the page of web/ and examples.js, the files of examples/
# packed for the page's choice of examples. Everything the page loads is in
# this folder: it needs no server of its own and no network.
add_executable(qz05_playground "${CMAKE_SOURCE_DIR}/src/web/exports.cpp")
target_include_directories(qz05_playground PRIVATE "${QZ05_WEB_INCLUDE}")
target_link_libraries(qz05_playground PRIVATE qz05_web)
set(QZ05_WEB_EXPORTS
    _qz05_session_new _qz05_session_delete _qz05_session_clear _qz05_session_file
    _qz05_session_argument _qz05_session_run _malloc _free)
list(JOIN QZ05_WEB_EXPORTS "," QZ05_WEB_EXPORTS)
# A factory (createQz05) that the page and the Node test call; memory
# grows with the program; no file system (all files are the session's).
target_link_options(qz05_playground PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=createQz05 -sENVIRONMENT=web,node
    -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0
    "-sEXPORTED_FUNCTIONS=${QZ05_WEB_EXPORTS}"
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8)
set_target_properties(qz05_playground PROPERTIES OUTPUT_NAME qz05 SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY "$<1:${CMAKE_BINARY_DIR}>")

# The page's own files, copied as they are (a change reconfigures).
foreach(page_file index.html playground.js playground.css)
  configure_file("${CMAKE_SOURCE_DIR}/web/${page_file}" "${CMAKE_BINARY_DIR}/${page_file}" COPYONLY)
endforeach()

find_package(Python3 COMPONENTS Interpreter REQUIRED)
file(GLOB QZ05_EXAMPLES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/examples/*")
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/examples.js"
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/web/pack_examples.py"
          "${CMAKE_SOURCE_DIR}/examples" "${CMAKE_BINARY_DIR}/examples.js"
  DEPENDS "${CMAKE_SOURCE_DIR}/web/pack_examples.py" ${QZ05_EXAMPLES}
  COMMENT "Packing examples/ for the playground")
add_custom_target(qz05_playground_examples ALL DEPENDS "${CMAKE_BINARY_DIR}/examples.js")
