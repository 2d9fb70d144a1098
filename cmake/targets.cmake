# How a folder becomes a library, a test program, a benchmark or a fuzz target.
# Sources are found by pattern, so a new file needs no entry anywhere.

# The files that ship with the programs, laid out as they are in a data root.
set(QX5_SHARE_DIR ${CMAKE_BINARY_DIR}/share/qx5)

# The folders of src/, lowest floor first.
function(qx5_folders_by_floor result)
    set(table ${CMAKE_SOURCE_DIR}/src/floors.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(STRINGS ${table} floors REGEX "^[a-z]")
    string(REPLACE " " ";" folders "${floors}")
    set(${result} ${folders} PARENT_SCOPE)
endfunction()

function(qx5_add_if_present folder)
    file(GLOB present CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    if(present)
        add_subdirectory(${folder})
    endif()
endfunction()

# qx5_library(NAME [USES folder...] [PACKAGES pkg-config-name...])
# The library qx5_NAME, from every source below the current folder. Headers of PACKAGES stay private to it.
function(qx5_library name)
    cmake_parse_arguments(arg "" "" "USES;PACKAGES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp)
    add_library(qx5_${name} STATIC ${sources})
    target_include_directories(qx5_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_precompile_headers(qx5_${name} REUSE_FROM qx5_pch)
    list(TRANSFORM arg_USES PREPEND qx5_)
    target_link_libraries(qx5_${name} PUBLIC ${arg_USES})
    foreach(package IN LISTS arg_PACKAGES)
        string(MAKE_C_IDENTIFIER ${package} id)
        pkg_check_modules(${id} REQUIRED QUIET IMPORTED_TARGET GLOBAL ${package})
        target_link_libraries(qx5_${name} PRIVATE PkgConfig::${id})
    endforeach()
endfunction()

# qx5_tests(NAME [USES folder...] [SUPPORT folder...])
# The program NAME_tests, from every *_test.cpp below the current folder; its tests carry the label NAME.
# Whatever lies in support/ becomes qx5_NAME_test_support, which other folders' tests name under SUPPORT.
function(qx5_tests name)
    cmake_parse_arguments(arg "" "" "USES;SUPPORT" ${ARGN})
    if(TARGET qx5_${name})
        list(APPEND arg_USES ${name})
    endif()
    list(TRANSFORM arg_USES PREPEND qx5_)
    list(TRANSFORM arg_SUPPORT REPLACE "(.+)" "qx5_\\1_test_support")

    set(support qx5_${name}_test_support)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS support/*.cpp)
    if(sources)
        add_library(${support} STATIC ${sources})
        target_precompile_headers(${support} REUSE_FROM qx5_test_pch)
        target_link_libraries(${support} PUBLIC qx5_test_support ${arg_USES} ${arg_SUPPORT})
    else()
        add_library(${support} INTERFACE)
        target_link_libraries(${support} INTERFACE qx5_test_support ${arg_USES} ${arg_SUPPORT})
    endif()

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *_test.cpp)
    add_executable(${name}_tests ${sources})
    set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
    target_precompile_headers(${name}_tests REUSE_FROM qx5_test_pch)
    target_link_libraries(${name}_tests PRIVATE ${support} GTest::gmock_main)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
        TEST_PREFIX ${name}. PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()

# qx5_bench(NAME library...): the program bench_NAME, from bench/NAME.cpp. scripts/bench runs it.
function(qx5_bench name)
    add_executable(bench_${name} ${CMAKE_SOURCE_DIR}/bench/${name}.cpp)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
    target_precompile_headers(bench_${name} REUSE_FROM qx5_pch)
    target_link_libraries(bench_${name} PRIVATE qx5_bench_support ${ARGN})
endfunction()

# qx5_fuzz(NAME LABEL library...): the program fuzz_NAME, from fuzz/NAME.cpp. scripts/fuzz runs it under libFuzzer;
# in every other build it is a test, labelled LABEL, that replays fuzz/corpus/NAME.
function(qx5_fuzz name label)
    add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp)
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz-bin)
    target_precompile_headers(fuzz_${name} REUSE_FROM qx5_pch)
    target_link_libraries(fuzz_${name} PRIVATE qx5_test_support ${ARGN})
    if(QX5_LIBFUZZER)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_link_libraries(fuzz_${name} PRIVATE qx5_fuzz_replay)
        add_test(NAME ${label}.Corpus.${name} COMMAND fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
        set_tests_properties(${label}.Corpus.${name} PROPERTIES LABELS ${label} TIMEOUT 300)
        add_dependencies(${label}_tests fuzz_${name})
    endif()
endfunction()
