# Makes the download of one form of the program: a zip named
# quelmo-eval-VERSION-FORM.zip holding one folder with the program, the README,
# the page that shows a folder of results (quelmo-fleet.html), BUILDINFO.txt
# (the commit, the version and the toolchain that made it) and SHA256SUMS
# (checked with `sha256sum -c SHA256SUMS` in that folder).
#
# The zip is the same byte for byte wherever and whenever one commit is built
# with the same toolchain: its entries come in a fixed order, each with the
# commit's time (as UTC) and fixed permissions (0755 the program and the
# folder, 0644 the rest), without the owner's ids or the access times
# (Info-ZIP's zip -X), so that the builder's folder, clock, time zone, umask
# and account leave no trace.
#
# cmake -DPROGRAM=... -DREADME=... -DPAGE=... -DFORM=win32|win64 -DVERSION=1.0 -DOUT_DIR=...
#       -DSTATE=.../source-state.cmake -DZIP=/usr/bin/zip -DCXX_COMPILER=... -P package-zip.cmake
foreach(var PROGRAM README PAGE FORM VERSION OUT_DIR STATE ZIP CXX_COMPILER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package-zip: ${var} is not set")
  endif()
endforeach()
if(NOT ZIP OR NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "package-zip: Info-ZIP's zip is needed to make the download (apt-get install zip; MSYS2: pacman -S zip)")
endif()
# QUELMO_COMMIT, QUELMO_BUILD_COMMIT, QUELMO_COMMIT_TIME of this very build.
include(${STATE})

# first_line(OUT COMMAND...): the first line the command prints, or "".
function(first_line out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE status)
  string(REGEX REPLACE "\n.*" "" text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# owner_package(OUT FILE): "package version" of the system package that holds
# FILE (Debian's dpkg, MSYS2's pacman), or "unknown".
function(owner_package out file)
  set(result unknown)
  if(file AND EXISTS "${file}")
    file(REAL_PATH "${file}" real)
    find_program(DPKG_QUERY dpkg-query)
    find_program(PACMAN pacman)
    if(DPKG_QUERY)
      execute_process(COMMAND ${DPKG_QUERY} -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE status)
      if(status EQUAL 0 AND owner MATCHES "^([^ ,]+): ")
        set(package ${CMAKE_MATCH_1})
        execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} ${package}
                        OUTPUT_VARIABLE version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(result "${package} ${version}")
      endif()
    elseif(PACMAN)
      execute_process(COMMAND ${PACMAN} -Qo ${real} OUTPUT_VARIABLE owner ERROR_QUIET)
      if(owner MATCHES "is owned by ([^ ]+) ([^ \n]+)")
        set(result "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The toolchain, as Debian's .buildinfo names it: the compiler, binutils and
# the MinGW-w64 runtime (headers and C runtime libraries), each with its
# package where the system knows it, and the zip program that made the zip.
get_filename_component(compiler_name ${CXX_COMPILER} NAME)
first_line(compiler_says ${CXX_COMPILER} --version)
first_line(cc1plus ${CXX_COMPILER} -print-prog-name=cc1plus)
owner_package(compiler_package "${cc1plus}")
first_line(libssp ${CXX_COMPILER} -print-file-name=libssp.a)
owner_package(compiler_runtime_package "${libssp}")
first_line(ld ${CXX_COMPILER} -print-prog-name=ld)
if(NOT IS_ABSOLUTE "${ld}")
  find_program(ld_path NAMES ${ld})
  set(ld "${ld_path}")
endif()
first_line(binutils_says ${ld} --version)
owner_package(binutils_package "${ld}")
set(probe ${OUT_DIR}/mingw-version-probe.c)
file(WRITE ${probe} "#include <_mingw.h>\n")
execute_process(COMMAND ${CXX_COMPILER} -E -x c ${probe} OUTPUT_VARIABLE preprocessed ERROR_QUIET)
execute_process(COMMAND ${CXX_COMPILER} -E -dM -x c ${probe} OUTPUT_VARIABLE macros ERROR_QUIET)
file(REMOVE ${probe})
set(mingw_version "")
foreach(part MAJOR MINOR BUGFIX)
  if(macros MATCHES "#define __MINGW64_VERSION_${part} ([0-9]+)")
    string(APPEND mingw_version ".${CMAKE_MATCH_1}")
  else()
    set(mingw_version ".unknown")
    break()
  endif()
endforeach()
string(SUBSTRING "${mingw_version}" 1 -1 mingw_version)
set(mingw_header "")
if(preprocessed MATCHES "# [0-9]+ \"([^\"]*_mingw\\.h)\"")
  set(mingw_header ${CMAKE_MATCH_1})
endif()
owner_package(mingw_headers_package "${mingw_header}")
first_line(mingwex ${CXX_COMPILER} -print-file-name=libmingwex.a)
owner_package(mingw_crt_package "${mingwex}")
execute_process(COMMAND ${ZIP} -v OUTPUT_VARIABLE zip_says ERROR_QUIET)
set(zip_version unknown)
if(zip_says MATCHES "This is (Zip [^,\n]*)")
  set(zip_version "${CMAKE_MATCH_1}")
endif()
owner_package(zip_package "${ZIP}")

set(name quelmo-eval-${VERSION}-${FORM})
set(stage ${OUT_DIR}/${name})
file(REMOVE_RECURSE ${stage})
file(REMOVE ${OUT_DIR}/${name}.zip)
file(MAKE_DIRECTORY ${stage})
file(COPY ${PROGRAM} ${README} ${PAGE} DESTINATION ${stage})
get_filename_component(program_name ${PROGRAM} NAME)
get_filename_component(readme_name ${README} NAME)
get_filename_component(page_name ${PAGE} NAME)

# string(TIMESTAMP) gives the time SOURCE_DATE_EPOCH names: the commit's.
set(ENV{SOURCE_DATE_EPOCH} ${QUELMO_COMMIT_TIME})
string(TIMESTAMP commit_time "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${stage}/BUILDINFO.txt "\
Format: quelmo-eval buildinfo 1
Source: quelmo-eval
Version: ${VERSION}
Form: ${FORM}
Preset: ${FORM}
Commit: ${QUELMO_COMMIT}
Build: ${QUELMO_BUILD_COMMIT}
Commit-Time: ${commit_time}
Compiler: ${compiler_says}
Compiler-Package: ${compiler_package}
Compiler-Runtime-Package: ${compiler_runtime_package}
Binutils: ${binutils_says}
Binutils-Package: ${binutils_package}
MinGW-w64-Runtime: ${mingw_version}
MinGW-w64-Headers-Package: ${mingw_headers_package}
MinGW-w64-CRT-Package: ${mingw_crt_package}
Zip: ${zip_version}
Zip-Package: ${zip_package}
Check: in a clone of the sources, bash scripts/verify-download.sh ${name}.zip
")
file(SHA256 ${stage}/${program_name} program_hash)
file(SHA256 ${stage}/${readme_name} readme_hash)
file(SHA256 ${stage}/${page_name} page_hash)
file(SHA256 ${stage}/BUILDINFO.txt buildinfo_hash)
file(WRITE ${stage}/SHA256SUMS "\
${program_hash}  ${program_name}
${readme_hash}  ${readme_name}
${page_hash}  ${page_name}
${buildinfo_hash}  BUILDINFO.txt
")

set(entries ${name}/${program_name} ${name}/${readme_name} ${name}/${page_name} ${name}/SHA256SUMS ${name}/BUILDINFO.txt)
file(CHMOD ${stage} ${stage}/${program_name}
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${stage}/${readme_name} ${stage}/${page_name} ${stage}/SHA256SUMS ${stage}/BUILDINFO.txt
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The commit's time on every entry, the folder last (touching a file inside
# it would change it again). zip writes local (MS-DOS) times: it runs in UTC.
foreach(path ${entries} ${name})
  execute_process(COMMAND touch -d @${QUELMO_COMMIT_TIME} ${path} WORKING_DIRECTORY ${OUT_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "package-zip: could not set the time of ${path} (GNU touch is needed)")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -q -X -9 ${name}.zip ${name}/ ${entries}
  WORKING_DIRECTORY ${OUT_DIR}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "package-zip: could not write ${OUT_DIR}/${name}.zip")
endif()
file(REMOVE_RECURSE ${stage})
message(STATUS "package: ${OUT_DIR}/${name}.zip")
