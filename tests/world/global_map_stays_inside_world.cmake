# Fails, naming file:line, when a source outside world/ names the global map, or when product code (every folder
# but world/, tests/, bench/ and fuzz/) includes the header that hands the map to tests: callers go through
# world/world.h. Run as cmake -DROOT=<source folder> -P <this file>.
cmake_minimum_required(VERSION 3.16)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "global map check: ROOT must name the source folder (got '${ROOT}')")
endif()

set(test_folders tests bench fuzz)
set(names_map "(^|[^A-Za-z0-9_])g_world([^A-Za-z0-9_]|$)")
set(includes_test_header "#[ \t]*include[ \t]*[<\"]world/current_map_for_tests\\.h[\">]")

# Adds "file:line: what" to `found` for each line of `file` matching `pattern`.
function(report_lines file relative pattern what)
    file(READ "${file}" text)
    if(NOT text MATCHES "${pattern}")
        return()
    endif()
    # One list element per line; the characters a list would read as separators or brackets go first.
    string(REPLACE "\\" " " text "${text}")
    string(REPLACE ";" " " text "${text}")
    string(REPLACE "[" " " text "${text}")
    string(REPLACE "]" " " text "${text}")
    string(REPLACE "\n" " ;" lines "${text}")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(line MATCHES "${pattern}")
            list(APPEND found "${relative}:${number}: ${what}")
        endif()
    endforeach()
    set(found "${found}" PARENT_SCOPE)
endfunction()

set(found "")
set(scanned 0)
file(GLOB children RELATIVE "${ROOT}" "${ROOT}/*")
foreach(child IN LISTS children)
    # world/ owns the map; hidden folders and build trees are not sources.
    if(child STREQUAL "world" OR child MATCHES "^\\." OR NOT IS_DIRECTORY "${ROOT}/${child}"
       OR EXISTS "${ROOT}/${child}/CMakeCache.txt")
        continue()
    endif()
    file(GLOB_RECURSE sources RELATIVE "${ROOT}"
        "${ROOT}/${child}/*.h" "${ROOT}/${child}/*.hpp" "${ROOT}/${child}/*.inl"
        "${ROOT}/${child}/*.c" "${ROOT}/${child}/*.cc" "${ROOT}/${child}/*.cpp")
    list(FIND test_folders "${child}" test_folder)
    foreach(source IN LISTS sources)
        math(EXPR scanned "${scanned} + 1")
        if(test_folder EQUAL -1)
            report_lines("${ROOT}/${source}" "${source}" "${names_map}"
                "names g_world, where world/world.h (the face) should serve")
            report_lines("${ROOT}/${source}" "${source}" "${includes_test_header}"
                "includes the tests' door to the map, where world/world.h (the face) should serve")
        else()
            report_lines("${ROOT}/${source}" "${source}" "${names_map}"
                "names g_world, where world/world.h or, for the loader's fields, world/current_map_for_tests.h should serve")
        endif()
    endforeach()
endforeach()

if(scanned EQUAL 0)
    message(FATAL_ERROR "global map check: no source file found under ${ROOT}")
endif()
if(found)
    foreach(line IN LISTS found)
        message("${line}")
    endforeach()
    list(LENGTH found count)
    message(FATAL_ERROR "global map check: ${count} lines outside world/ reach the map around its face (above)")
endif()
message(STATUS "global map check: ${scanned} files outside world/ keep to the face")
