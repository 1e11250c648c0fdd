# Small helpers shared by every folder's CMakeLists: sanitizer flags, test and fuzz registration.

if(VT_SANITIZE AND VT_TSAN)
    message(FATAL_ERROR "VT_SANITIZE and VT_TSAN cannot be combined: ThreadSanitizer excludes AddressSanitizer")
endif()
if(VT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VT_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Warnings that are always bugs stop the build; the rest stay warnings.
# (Flow-dependent ones such as maybe-uninitialized or array-bounds are left out: GCC reports them falsely.)
add_compile_options(-Werror=return-type -Werror=uninitialized -Werror=init-self -Werror=sequence-point
    -Werror=address -Werror=format-security -Werror=delete-non-virtual-dtor -Werror=shift-count-overflow
    $<$<CXX_COMPILER_ID:GNU>:-Werror=return-local-addr>)
# clang counts a C-linkage function returning a C++ type (the fuzz targets' seed hook) under return-type.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-Wno-return-type-c-linkage)
endif()
if(VT_FUZZ)
    # Instrument every library for coverage, not just the fuzz programs, or libFuzzer runs blind.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds every direct subfolder of DIR that holds a CMakeLists.txt, in name order.
function(vt_add_subdirs dir)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# Targets every headless test depends on, so the sanitizer build compiles only those; likewise the tests that
# carry the threads label, for the ThreadSanitizer build.
if(NOT TARGET vt_headless_tests)
    add_custom_target(vt_headless_tests)
endif()
if(NOT TARGET vt_threaded_tests)
    add_custom_target(vt_threaded_tests)
endif()

# vt_tests: every program outside bench/ plus the data set, i.e. all that `ctest` runs in a plain build.
# vt_benches: the benchmark programs under bench/, which the test command builds (never runs), so a change that
# breaks one cannot land. Both filled by vt_collect_tests() once every folder is added.
if(NOT TARGET vt_tests)
    add_custom_target(vt_tests)
endif()
if(NOT TARGET vt_benches)
    add_custom_target(vt_benches)
endif()
function(vt_collect_tests dir)
    set(collector vt_tests)
    if(dir MATCHES "^${PROJECT_SOURCE_DIR}/bench(/|$)")
        set(collector vt_benches)
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE" OR (t STREQUAL "vt_data" AND collector STREQUAL "vt_tests"))
            add_dependencies(${collector} ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        vt_collect_tests(${sub})
    endforeach()
endfunction()

# GoogleTest's header costs each test file seconds of parsing; with GCC every test reuses one precompiled
# copy of it (clang rejects a reused one whose flags differ at all, so there each file parses it).
# GCC uses the header only where these flags match: Qt puts -fPIC on the tests that link it and SDL's flags
# bring the two defines, so every test and the header take them all.
function(vt_gtest_pch_flags target)
    target_compile_definitions(${target} PRIVATE _GNU_SOURCE=1 _REENTRANT)
    target_compile_options(${target} PRIVATE -fPIC)
endfunction()
function(vt_use_gtest_pch name)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR VT_NO_PCH)
        return()
    endif()
    if(NOT TARGET vt_gtest_pch)
        file(WRITE ${CMAKE_BINARY_DIR}/vt_gtest_pch.cpp "// Holds the precompiled GoogleTest header the tests reuse.\n")
        add_library(vt_gtest_pch STATIC ${CMAKE_BINARY_DIR}/vt_gtest_pch.cpp)
        target_link_libraries(vt_gtest_pch PRIVATE GTest::gtest)
        target_precompile_headers(vt_gtest_pch PRIVATE <gtest/gtest.h>)
        vt_gtest_pch_flags(vt_gtest_pch)
    endif()
    target_precompile_headers(${name} REUSE_FROM vt_gtest_pch)
    vt_gtest_pch_flags(${name})
endfunction()

# vt_add_test(NAME SOURCES ... LIBS ... [GUI] [DATA])
#   GUI  : needs a display, GL or a sound device; runs on an X server of its own (vt_own_display, 1024x768),
#          skipped by the sanitizer pass.
#   DATA : needs the generated data/ folder of the build.
# Every test has one hang guard, which only a hung program reaches: beside builds and other work (load 85-90),
# sanitized programs that take 10-15 s alone ran 290-310 s, and at load 150 the menu machine's ThreadSanitizer
# run took 880 s; CTest's guard of a test outranks the stage's.
set(VT_TEST_HANG_GUARD 1800)
# Every test runs in its own scratch folder under the build, with the data folder's path in VT_DATA_DIR.
# While several people change the tree at once, a developer build may set VT_TOLERANT to skip tests
# whose sources are not written yet instead of failing to configure. CI never sets it.
option(VT_TOLERANT "Skip tests and fuzzers whose sources are missing (work-in-progress trees)" OFF)
function(vt_sources_present out)
    set(ok TRUE)
    foreach(src ${ARGN})
        if(NOT IS_ABSOLUTE ${src})
            set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        endif()
        if(NOT EXISTS ${src})
            set(ok FALSE)
        endif()
    endforeach()
    set(${out} ${ok} PARENT_SCOPE)
endfunction()

# Every test program's main: it exits with VT_SKIP_EXIT_CODE when all its tests were skipped, which CTest then
# reports as skipped by name (a skip regular expression on GoogleTest's output would also mark a program that
# skips one case and fails another as skipped, hiding its failure).
set(VT_SKIP_EXIT_CODE 77)
function(vt_add_test name)
    cmake_parse_arguments(T "GUI;DATA" "SHARDS" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    vt_sources_present(present ${T_SOURCES})
    if(VT_TOLERANT AND NOT present)
        message(WARNING "skipping ${name}: sources missing")
        return()
    endif()
    if(NOT TARGET vt_gtest_main)
        add_library(vt_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/gtest_main/skip_aware_main.cpp)
        target_link_libraries(vt_gtest_main PUBLIC GTest::gtest)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest vt_gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    vt_use_gtest_pch(${name})
    set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
    file(MAKE_DIRECTORY ${workdir})
    # SHARDS n runs the program as n tests, each with every n-th case (GoogleTest's own sharding), so that a
    # program of many slow cases gets n hang guards and runs on n cores, not one.
    set(command ${name})
    if(T_GUI)
        set(command vt_own_display 1024x768 -- $<TARGET_FILE:${name}>)
    endif()
    set(tests ${name})
    if(T_SHARDS)
        set(tests "")
        math(EXPR last "${T_SHARDS} - 1")
        foreach(i RANGE ${last})
            math(EXPR n "${i} + 1")
            list(APPEND tests ${name}_${n}of${T_SHARDS})
            add_test(NAME ${name}_${n}of${T_SHARDS} COMMAND ${command} WORKING_DIRECTORY ${workdir}/${n})
            file(MAKE_DIRECTORY ${workdir}/${n})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${command} WORKING_DIRECTORY ${workdir})
    endif()
    if(T_GUI)
        set(labels gui)
    else()
        set(labels headless)
        add_dependencies(vt_headless_tests ${name})
    endif()
    if(T_DATA)
        list(APPEND labels data)
        if(TARGET vt_data)
            add_dependencies(${name} vt_data)
        endif()
    endif()
    set(env "VT_DATA_DIR=${VT_DATA_DIR};VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ALSOFT_DRIVERS=null;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1" ${T_ENVIRONMENT})
    set(i 0)
    foreach(test ${tests})
        set(testEnv ${env})
        if(T_SHARDS)
            list(APPEND testEnv GTEST_TOTAL_SHARDS=${T_SHARDS} GTEST_SHARD_INDEX=${i})
            math(EXPR i "${i} + 1")
        endif()
        set_tests_properties(${test} PROPERTIES LABELS "${labels}" TIMEOUT ${VT_TEST_HANG_GUARD}
            SKIP_RETURN_CODE ${VT_SKIP_EXIT_CODE} ENVIRONMENT "${testEnv}")
    endforeach()
endfunction()

# vt_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir] [MAX_LEN bytes] [RSS_MB mb])
# With VT_FUZZ (clang) it is a libFuzzer program, registered as a test labelled "fuzzrun" that fuzzes it for
# VT_FUZZ_SECONDS from the seeds the target generates and from fuzz/corpus/<name>/ (MAX_LEN: the largest
# input tried, fitted to the format and at least the largest seed, which the run checks; RSS_MB: memory above
# this is a finding). Otherwise it is built with a small driver that replays the seeds and the committed
# corpus plus deterministic mutations of them, and registered as a headless test, so every parser's fuzz
# entry point is exercised in each test run (under the sanitizers in that pass).
set(VT_FUZZ_SECONDS 25 CACHE STRING "Seconds each libFuzzer target runs in the fuzz stage")
# Where a clean fuzz run leaves the inputs that found new coverage, one folder per target. Point it at
# the source's fuzz/corpus to grow the committed corpus in place, then review and commit the new files.
set(VT_FUZZ_KEEP ${CMAKE_BINARY_DIR}/fuzz-new CACHE PATH "Folder receiving new coverage found by fuzz runs")
if(NOT TARGET vt_fuzzers)
    add_custom_target(vt_fuzzers)
endif()
function(vt_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS;MAX_LEN;RSS_MB" "SOURCES;LIBS" ${ARGN})
    if(NOT F_MAX_LEN)
        set(F_MAX_LEN 4096)
    endif()
    if(NOT F_RSS_MB)
        set(F_RSS_MB 1024)
    endif()
    vt_sources_present(present ${F_SOURCES})
    if(VT_TOLERANT AND NOT present)
        message(WARNING "skipping ${name}: sources missing")
        return()
    endif()
    if(VT_FUZZ)
        add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay/seed_export.cpp)
    else()
        add_executable(${name} ${F_SOURCES})
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(VT_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE ${F_LIBS})
        add_dependencies(vt_fuzzers ${name})
        add_test(NAME ${name}_run
            COMMAND sh ${PROJECT_SOURCE_DIR}/fuzz/run_fuzzer.sh $<TARGET_FILE:${name}>
                    ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz-findings/${name}
                    ${VT_FUZZ_SECONDS} ${F_MAX_LEN} ${F_RSS_MB} ${VT_FUZZ_KEEP}/${name})
        math(EXPR limit "${VT_FUZZ_SECONDS} * 3 + 120")
        set_tests_properties(${name}_run PROPERTIES LABELS "fuzzrun" TIMEOUT ${limit}
            ENVIRONMENT "VT_DATA_DIR=${VT_DATA_DIR};VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;ALSOFT_DRIVERS=null;QT_QPA_PLATFORM=offscreen")
    else()
        target_link_libraries(${name} PRIVATE ${F_LIBS} vt_fuzz_replay)
        set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
        file(MAKE_DIRECTORY ${workdir})
        # The committed corpus is replayed too: each input kept from a fuzz run stays a regression case.
        set(inputs ${F_CORPUS})
        if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
            list(APPEND inputs ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
        endif()
        add_test(NAME ${name} COMMAND ${name} ${inputs} WORKING_DIRECTORY ${workdir})
        set_tests_properties(${name} PROPERTIES LABELS "headless;fuzz" TIMEOUT ${VT_TEST_HANG_GUARD}
            ENVIRONMENT "VT_DATA_DIR=${VT_DATA_DIR};VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
        add_dependencies(vt_headless_tests ${name})
    endif()
endfunction()
