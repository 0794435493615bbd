# GoogleTest: the host's package for native builds, the distro's source built
# with the cross compiler for the Windows build.
if(QUELMO_FUZZ)
  return()
endif()
if(WIN32 AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest's sources are not ours: build them with the plain charset,
  # and for a quick build, as the tests' own code is (tests/CMakeLists.txt).
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -fexec-charset=UTF-8 -w $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# quelmo_add_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [SERIAL])
# One test executable registered as one CTest test (under Wine in the Windows build).
# SERIAL: the test runs alone (ctest -j starts nothing beside it).
function(quelmo_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gtest)
  if(TARGET quelmo_test_headers)
    target_precompile_headers(${name} REUSE_FROM quelmo_test_headers)
  endif()
  if(WIN32)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(WIN32)
    quelmo_isolate_wine_tests_here()
  endif()
endfunction()

# Under Wine every test of a directory that registers one through
# quelmo_add_test (also those it adds with plain add_test, such as a second
# entry for one test program) runs in a Wine prefix of its own,
# build/FORM/wineprefixes/TEST (copied from the build's template prefix by
# cmake/wine-run.sh), and on a private X display of its own, so no test sees
# another's windows, clipboard or registry and `ctest -j` runs them side by
# side. A test that names its WINEPREFIX in its ENVIRONMENT keeps it. A
# test's RESOURCE_LOCKs hold across every ctest run that the test command
# starts (both forms' suites at once): cmake/wine-run.sh takes them as file
# locks (QUELMO_WINE_LOCKS). Set at the end of the directory, after every
# set_tests_properties(... ENVIRONMENT).
function(quelmo_isolate_wine_tests_here)
  get_property(scheduled DIRECTORY PROPERTY QUELMO_WINE_TESTS_ISOLATED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY QUELMO_WINE_TESTS_ISOLATED TRUE)
    cmake_language(DEFER CALL quelmo_isolate_wine_tests)
  endif()
endfunction()

function(quelmo_isolate_wine_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} ENVIRONMENT environment)
    set(own QUELMO_DISPLAY=private)
    if(NOT environment MATCHES "(^|;)WINEPREFIX=")
      list(APPEND own "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefixes/${test}")
    endif()
    get_test_property(${test} RESOURCE_LOCK locks)
    if(locks)
      list(JOIN locks "," locks)
      list(APPEND own "QUELMO_WINE_LOCKS=${locks}")
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${own})
  endforeach()
endfunction()
