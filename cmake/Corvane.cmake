# Helpers every module's CMakeLists.txt uses, so a folder adds itself without touching the top level.

# With CORVANE_LENIENT on (plain configures, for work in progress beside half-written folders;
# ./dev always turns it off), a target whose sources are not all there yet is left out with a
# message instead of failing the configure.
option(CORVANE_LENIENT "Skip targets whose source files are missing" ON)
macro(corvane_sources_present name out)
  set(${out} TRUE)
  if(CORVANE_LENIENT)
    foreach(_src IN LISTS A_SOURCES)
      if(NOT IS_ABSOLUTE "${_src}")
        set(_src "${CMAKE_CURRENT_SOURCE_DIR}/${_src}")
      endif()
      if(NOT EXISTS "${_src}")
        message(STATUS "corvane: leaving out ${name}: ${_src} is missing")
        set(${out} FALSE)
        break()
      endif()
    endforeach()
    if(NOT A_SOURCES)
      set(${out} FALSE)
    endif()
  endif()
endmacro()

# A stand-in framework: always a shared library, so plug-ins opened with dlopen share the host's
# application, run loop, class registry and notification centres.
#   corvane_framework(Foundation SOURCES a.cpp b.cpp DEPS Dispatch PKGS PkgConfig::XML2)
function(corvane_framework name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKGS" ${ARGN})
  corvane_sources_present(${name} _ok)
  if(NOT _ok)
    return()
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CORVANE_ROOT}/macos ${CORVANE_ROOT}/macos/${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_PKGS} Threads::Threads)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME "corvane_${name}")
endfunction()

# A product module (src/<Module>): a static library with position-independent code, so the
# Dock-tile plug-in can carry the same sources in its shared object.
#   corvane_module(Platform SOURCES Tuning.cpp DEPS Foundation)
function(corvane_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKGS" ${ARGN})
  corvane_sources_present(${name} _ok)
  if(NOT _ok)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON OUTPUT_NAME "corvane_mod_${name}")
  target_include_directories(${name} PUBLIC ${CORVANE_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS} ${A_PKGS} Threads::Threads)
endfunction()

# One GoogleTest program per module; every test becomes its own CTest case so tests that
# install process-wide state (the test clock, a hidden symbol) never see each other.
#   corvane_test(FoundationTest SOURCES ValueTest.cpp DEPS Foundation)
function(corvane_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKGS;PROPERTIES" ${ARGN})
  corvane_sources_present(${name} _ok)
  if(NOT _ok)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CORVANE_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_PKGS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CORVANE_ROOT}" CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 ${A_PROPERTIES})
endfunction()

# A Google Benchmark program under bench/; `./dev bench` runs every one of them.
function(corvane_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKGS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_PKGS} benchmark::benchmark Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY CORVANE_BENCHES ${name})
endfunction()

# In lenient configures a target may have been left out; its folder's later add_dependencies
# and set_tests_properties calls must not fail the whole configure for that.
if(CORVANE_LENIENT)
  function(add_dependencies target)
    if(TARGET ${target})
      _add_dependencies(${target} ${ARGN})
    endif()
  endfunction()
endif()
