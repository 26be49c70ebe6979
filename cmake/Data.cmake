# The shipped data folder is copied beside the programs at every build, so a build tree runs as
# an unpacked installation would.
add_custom_target(velmora_data ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/data
    COMMENT "Copying shipped data")
