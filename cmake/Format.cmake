# "cmake --build --preset default --target format" runs clang-format (.clang-format: WebKit base,
# 100 columns) over the sources of the tree, in place.
find_program(VELMORA_CLANG_FORMAT NAMES clang-format clang-format-14)
if(VELMORA_CLANG_FORMAT)
    file(GLOB_RECURSE VELMORA_FORMAT_SOURCES CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
        ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
        ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h
        ${CMAKE_SOURCE_DIR}/fuzz/*.cpp ${CMAKE_SOURCE_DIR}/fuzz/*.h
        ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.h)
    add_custom_target(format
        COMMAND ${VELMORA_CLANG_FORMAT} -i --style=file ${VELMORA_FORMAT_SOURCES}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        COMMENT "clang-format over src, tests, bench, fuzz and tools"
        VERBATIM)
endif()
