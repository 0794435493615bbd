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

# In a Windows build a test's name starts with the form ("win32/e2e_about"):
# the test command runs both forms' tests in one ctest run, which takes in
# both build folders (scripts/test.sh), and there every name must be one
# test's. QUELMO_TEST_PREFIX is "win32/" or "win64/" there, empty in a native
# build: a test added with add_test, and every test that
# set_tests_properties names, carries it (quelmo_add_test adds it itself).
# The configure step stops on a test of a Windows build without it.
if(WIN32)
  set(QUELMO_TEST_PREFIX ${QUELMO_FORM}/)
else()
  set(QUELMO_TEST_PREFIX "")
endif()

# quelmo_add_test(name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [SERIAL])
# One test executable, NAME, registered as one CTest test,
# ${QUELMO_TEST_PREFIX}NAME (under Wine in the Windows build).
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
  set(test ${QUELMO_TEST_PREFIX}${name})
  add_test(NAME ${test} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(WIN32)
    quelmo_schedule_windows_tests_here()
  endif()
endfunction()

# In a Windows build every test of a directory that registers one through
# quelmo_add_test (also those it adds with plain add_test, such as a second
# entry for one test program), or that calls quelmo_schedule_windows_tests_here:
# - runs at a lower priority, QUELMO_NICE (applied by cmake/wine-run.sh and
#   by the checks that build the program again, to themselves and all they
#   start), unless it holds the processor lock (RESOURCE_LOCK processor: the
#   tests that keep the processors busy, which take turns and start first);
# - unless labelled outside (it reads the program's files without running
#   it), is labelled wine-FORM, so that a run can leave out a form that this
#   machine cannot run, and runs in a Wine prefix of its own,
#   build/FORM/wineprefixes/TEST (TEST without the form; copied from the
#   template prefix by cmake/wine-run.sh), and on a private X display of its
#   own, so no test sees another's windows, clipboard or registry and
#   `ctest -j` runs them side by side, and is run once more when Wine itself
#   crashes (cmake/wine-run.sh says so in its output). A test that names its
#   WINEPREFIX in its ENVIRONMENT keeps it.
# Set at the end of the directory, after every set_tests_properties.
function(quelmo_schedule_windows_tests_here)
  get_property(scheduled DIRECTORY PROPERTY QUELMO_WINDOWS_TESTS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY QUELMO_WINDOWS_TESTS_SCHEDULED TRUE)
    cmake_language(DEFER CALL quelmo_schedule_windows_tests)
  endif()
endfunction()

function(quelmo_schedule_windows_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} RESOURCE_LOCK locks)
    if(NOT "processor" IN_LIST locks)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT QUELMO_NICE=5)
    endif()
    get_test_property(${test} LABELS labels)
    if("outside" IN_LIST labels)
      continue()
    endif()
    set_property(TEST ${test} APPEND PROPERTY LABELS wine-${QUELMO_FORM})
    get_test_property(${test} ENVIRONMENT environment)
    set(own QUELMO_DISPLAY=private QUELMO_WINE_AGAIN_ON_CRASH=1)
    if(NOT environment MATCHES "(^|;)WINEPREFIX=")
      string(REPLACE "${QUELMO_TEST_PREFIX}" "" prefix_name "${test}")
      list(APPEND own "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefixes/${prefix_name}")
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${own})
  endforeach()
endfunction()

# Every test of a Windows build carries the form in its name (checked once
# every folder has added its tests).
function(quelmo_check_test_names)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
    foreach(test IN LISTS tests)
      string(FIND "${test}" "${QUELMO_TEST_PREFIX}" at)
      if(NOT at EQUAL 0)
        message(FATAL_ERROR "The test ${test} (${dir}) has no \"${QUELMO_TEST_PREFIX}\" before its name: "
                            "name it \${QUELMO_TEST_PREFIX}${test}, so that it stays apart from the other form's.")
      endif()
    endforeach()
  endwhile()
endfunction()
if(WIN32)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quelmo_check_test_names)
endif()
