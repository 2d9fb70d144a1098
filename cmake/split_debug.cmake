# Run by `cmake --install`: strips an installed program and keeps its debug symbols apart, where gdb finds them by the
# program's build id (lib/debug/.build-id/ below the prefix, as Debian's debug packages lay them out).
# usage: cmake -DPROGRAM=FILE -DDEBUG_ROOT=DIR -DOBJCOPY=objcopy -DREADELF=readelf -P split_debug.cmake
execute_process(COMMAND ${READELF} --notes ${PROGRAM} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${PROGRAM} has no build id")
endif()
set(debug ${DEBUG_ROOT}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
# `cmake --install --strip` has stripped the program already: its symbols are gone, and an empty file would only hide
# that from gdb.
execute_process(COMMAND ${READELF} --section-headers ${PROGRAM} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
if(NOT sections MATCHES "\\.debug_info")
    message(STATUS "Stripped without debug symbols: ${PROGRAM} (installed with --strip; install without it to keep them)")
    return()
endif()
get_filename_component(folder ${debug} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug --compress-debug-sections ${PROGRAM} ${debug}
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${debug} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${OBJCOPY} --strip-unneeded --remove-section=.comment --add-gnu-debuglink=${debug} ${PROGRAM}
                COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Stripped: ${PROGRAM}, its debug symbols in ${debug}")
