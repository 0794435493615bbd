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
# "-modified": any file the build can read that is not the commit's: a
# tracked file changed (staged or not, also one git was told to overlook
# with --assume-unchanged or --skip-worktree), or a file that the commit's
# own .gitignore files do not ignore (a header where a quoted include finds
# it first, a source a glob picks up), also one that .git/info/exclude or a
# global excludes file hides, and a .gitignore the commit does not have.
# Every tracked file is compared by content, through an index of the
# commit's own made afresh, so that no flag or time stamp of the working
# index can hide a change. Ignored files of the commit's rules (the build
# folder) take no part.
#
# The repository is found from SOURCE_DIR alone: GIT_DIR, GIT_WORK_TREE and
# the like in the environment are not heeded, nor are replacement objects.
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
  # git as it finds the repository from SOURCE_DIR itself.
  set(git ${CMAKE_COMMAND} -E env --unset=GIT_DIR --unset=GIT_WORK_TREE --unset=GIT_INDEX_FILE
      --unset=GIT_OBJECT_DIRECTORY --unset=GIT_ALTERNATE_OBJECT_DIRECTORIES --unset=GIT_COMMON_DIR
      --unset=GIT_NAMESPACE GIT_NO_REPLACE_OBJECTS=1 GIT_OPTIONAL_LOCKS=0
      ${GIT_EXECUTABLE} -C ${SOURCE_DIR})
  execute_process(COMMAND ${git} rev-parse --show-toplevel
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
    execute_process(COMMAND ${git} log -1 --format=%H%n%ct HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(own_repository AND status EQUAL 0 AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
    set(QUELMO_COMMIT ${CMAKE_MATCH_1})
    set(QUELMO_COMMIT_TIME ${CMAKE_MATCH_2})
    string(SUBSTRING ${QUELMO_COMMIT} 0 12 QUELMO_BUILD_COMMIT)
    # An index of the commit alone, beside STATE: no flag, no time stamp, no
    # sparse pattern of the working index; every file is read and compared.
    # The working index is not touched.
    set(index ${STATE}.index)
    set(fresh ${CMAKE_COMMAND} -E env GIT_INDEX_FILE=${index} ${git} -c core.fsmonitor=false
        -c core.sparseCheckout=false -c core.untrackedCache=false -c index.sparse=false)
    file(REMOVE ${index})
    execute_process(COMMAND ${fresh} read-tree ${QUELMO_COMMIT} RESULT_VARIABLE read_status ERROR_QUIET)
    # Tracked files whose content is not the commit's.
    execute_process(COMMAND ${fresh} status --porcelain --untracked-files=no --ignore-submodules=none
                    OUTPUT_VARIABLE changed RESULT_VARIABLE changed_status ERROR_QUIET)
    # Files the commit does not have and its own .gitignore files do not
    # ignore (info/exclude and a global excludes file play no part).
    execute_process(COMMAND ${fresh} ls-files --others --exclude-per-directory=.gitignore
                    OUTPUT_VARIABLE untracked RESULT_VARIABLE untracked_status ERROR_QUIET)
    # A .gitignore or .gitattributes the commit does not have, hidden by a
    # rule of its own (".gitignore" in itself).
    execute_process(COMMAND ${fresh} ls-files --others --ignored --exclude-per-directory=.gitignore --directory
                    OUTPUT_VARIABLE ignored RESULT_VARIABLE ignored_status ERROR_QUIET)
    file(REMOVE ${index})
    string(REGEX MATCH "(^|[\n/])\\.git(ignore|attributes)/?(\n|$)" hidden_rules "${ignored}")
    if(NOT read_status EQUAL 0 OR NOT changed_status EQUAL 0 OR NOT untracked_status EQUAL 0
       OR NOT ignored_status EQUAL 0 OR NOT changed STREQUAL "" OR NOT untracked STREQUAL ""
       OR NOT hidden_rules STREQUAL "")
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
