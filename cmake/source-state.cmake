# What a build is made from, read at every build (not only when CMake
# configures), so that it is never stale: the commit, the build id that the
# program reports as program.build (the commit's first 12 hex digits, with
# "-modified" when the sources are not exactly the commit's) and the commit's
# time, which the download's entries carry.
#
# The commit is taken only from the repository whose top is SOURCE_DIR
# itself: sources unpacked from an archive into a folder of some other
# repository are not that repository's commit. Otherwise, and outside any
# repository: "unknown", and the time SOURCE_DATE_EPOCH gives (else
# 1980-01-01, the first time a zip entry can hold).
#
# "-modified": a tracked file changed (staged or not), or a file that git does
# not track and does not ignore, anywhere in the tree: the build may read it
# (a header where a quoted include finds it first, a source a glob picks up).
# Ignored files (the build folder) take no part.
#
# cmake -DSOURCE_DIR=... -DGIT_EXECUTABLE=... -DTEMPLATE=build_info.h.in -DHEADER=...
#       -DSTATE=... -DQUELMO_VERSION_TEXT=1.0 -DQUELMO_FORM=win32
#       -P source-state.cmake
# Writes HEADER from TEMPLATE and STATE (set() lines for package-zip.cmake),
# each only when its content changes, so that nothing is rebuilt needlessly.
foreach(var SOURCE_DIR TEMPLATE HEADER STATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "source-state: ${var} is not set")
  endif()
endforeach()

set(QUELMO_COMMIT unknown)
set(QUELMO_BUILD_COMMIT unknown)
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(QUELMO_COMMIT_TIME $ENV{SOURCE_DATE_EPOCH})
else()
  set(QUELMO_COMMIT_TIME 315532800)
endif()
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(own_repository OFF)
  if(status EQUAL 0 AND NOT top STREQUAL "")
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source_top)
    if(top STREQUAL source_top)
      set(own_repository ON)
    endif()
  endif()
  if(own_repository)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%H%n%ct HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(own_repository AND status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(QUELMO_COMMIT ${CMAKE_MATCH_1})
    set(QUELMO_COMMIT_TIME ${CMAKE_MATCH_2})
    string(SUBSTRING ${QUELMO_COMMIT} 0 12 QUELMO_BUILD_COMMIT)
    # --no-optional-locks: reading only, the index is not rewritten under a
    # developer's feet.
    execute_process(COMMAND ${GIT_EXECUTABLE} --no-optional-locks -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=all
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT changes STREQUAL "")
      string(APPEND QUELMO_BUILD_COMMIT -modified)
    endif()
  endif()
endif()

configure_file(${TEMPLATE} ${HEADER} @ONLY)
set(state "# Made by source-state.cmake at every build.
set(QUELMO_COMMIT \"${QUELMO_COMMIT}\")
set(QUELMO_BUILD_COMMIT \"${QUELMO_BUILD_COMMIT}\")
set(QUELMO_COMMIT_TIME \"${QUELMO_COMMIT_TIME}\")
")
set(old_state "")
if(EXISTS ${STATE})
  file(READ ${STATE} old_state)
endif()
if(NOT old_state STREQUAL state)
  file(WRITE ${STATE} "${state}")
endif()
