# Small helpers shared by every folder's CMakeLists: sanitizer flags, test and fuzz registration.

if(VT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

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

# Targets every headless test depends on, so the sanitizer build compiles only those.
if(NOT TARGET vt_headless_tests)
    add_custom_target(vt_headless_tests)
endif()

# vt_add_test(NAME SOURCES ... LIBS ... [GUI] [DATA] [TIMEOUT s])
#   GUI  : needs a display, GL or a sound device; run under xvfb-run, skipped by the sanitizer pass.
#   DATA : needs the generated data/ folder of the build.
# Every test runs in its own scratch folder under the build, with the data folder's path in VT_DATA_DIR.
function(vt_add_test name)
    cmake_parse_arguments(T "GUI;DATA" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
    file(MAKE_DIRECTORY ${workdir})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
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
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "VT_DATA_DIR=${VT_DATA_DIR};VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ALSOFT_DRIVERS=null;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# vt_add_fuzzer(NAME SOURCES ... LIBS ... [CORPUS dir])
# With VT_FUZZ (clang) it is a libFuzzer program. Otherwise it is built with a small driver that replays
# the corpus files plus deterministic mutations of them, and registered as a headless test, so every
# parser's fuzz entry point is exercised in each test run (under the sanitizers in that pass).
function(vt_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    if(VT_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE ${F_LIBS})
    else()
        target_link_libraries(${name} PRIVATE ${F_LIBS} vt_fuzz_replay)
        set(workdir ${CMAKE_BINARY_DIR}/testrun/${name})
        file(MAKE_DIRECTORY ${workdir})
        if(F_CORPUS)
            add_test(NAME ${name} COMMAND ${name} ${F_CORPUS} WORKING_DIRECTORY ${workdir})
        else()
            add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${workdir})
        endif()
        set_tests_properties(${name} PROPERTIES LABELS "headless;fuzz" TIMEOUT 300
            ENVIRONMENT "VT_DATA_DIR=${VT_DATA_DIR};VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")
        add_dependencies(vt_headless_tests ${name})
    endif()
endfunction()
