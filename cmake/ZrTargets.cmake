# zr_add_subfolders(<root>): add_subdirectory for each folder below <root> with a CMakeLists.txt.
function(zr_add_subfolders root)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${root}
       ${CMAKE_CURRENT_SOURCE_DIR}/${root}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${root}/${child}/CMakeLists.txt)
      add_subdirectory(${root}/${child})
    endif()
  endforeach()
endfunction()

# Helpers that keep every folder's CMakeLists.txt a few lines long.

# zr_glob_sources(<out-var> <dir>): the .cpp/.c files below <dir>, re-globbed on each build.
function(zr_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# zr_platform_library(<folder> [WINDOWS] [LIBS ...]): the stand-in library zr_platform_<folder>
# from the sources of platform/<folder>, registered for shared/ and the tests. A WINDOWS stand-in
# (one that needs Qt Widgets) is left out of that list: only the window programs link it.
function(zr_platform_library folder)
  cmake_parse_arguments(ARG "WINDOWS" "" "LIBS" ${ARGN})
  zr_glob_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  set(target zr_platform_${folder})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${ZR_SOURCE_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  if(NOT ARG_WINDOWS)
    set_property(GLOBAL APPEND PROPERTY ZR_PLATFORM_LIBS ${target})
  endif()
endfunction()

# zr_test_suite(<name> [LIBS ...] [ENV k=v ...] [FIRST test ...]): one GoogleTest executable from
# every .cpp below the calling folder, each test registered with CTest. The FIRST tests take minutes
# of real time: CTest starts them before the rest, so that they run beside the others, not after.
function(zr_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;ENV;FIRST" ${ARGN})
  zr_glob_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  list(FILTER sources EXCLUDE REGEX "/bench/")
  # fixtures/ folders build their own libraries (zr_media_fixtures).
  list(FILTER sources EXCLUDE REGEX "/fixtures/")
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${ZR_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  # A folder whose tests need an application object or global set-up brings its own main.cpp.
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    ZR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZR_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # The environment is set from a file CTest reads after the discovered tests: passed through
  # gtest_discover_tests' PROPERTIES, a list of variables loses all but its first.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # No test may switch the machine off: the power-off runs a command that does nothing instead.
  set(environment "QT_QPA_PLATFORM=offscreen;GST_PLUGIN_FEATURE_RANK=dfbvideosink:NONE;ZR_POWER_OFF_COMMAND=true")
  list(APPEND environment "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp" ${ARG_ENV})
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  set(first "")
  foreach(test ${ARG_FIRST})
    string(APPEND first "  set_tests_properties(${test} PROPERTIES COST 100000)\n")
  endforeach()
  file(WRITE ${environment_file}
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n${first}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# zr_benchmarks(LIBS ...): every bench/<name>.cpp below the calling folder becomes the program
# <name> (Google Benchmark or a timed main of its own). Benchmarks are built, never run by CTest.
function(zr_benchmarks)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  find_package(benchmark REQUIRED)
  foreach(bench ${benches})
    get_filename_component(bench_name ${bench} NAME_WE)
    add_executable(${bench_name} ${bench})
    target_include_directories(${bench_name} PRIVATE ${ZR_SOURCE_ROOT})
    target_link_libraries(${bench_name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
    target_compile_definitions(${bench_name} PRIVATE ZR_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

# zr_tool(<name> [LIBS ...]): the program <name> from the sources of the calling folder.
function(zr_tool name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  zr_glob_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${ZR_SOURCE_ROOT})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
endfunction()
