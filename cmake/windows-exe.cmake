# envpeek.exe and the Windows programs that tests run under Wine beside it.
#
# A Windows build (the `windows` preset) defines the programs, built only when asked for by name.
# A native build cross-builds the exe and them through that preset into <build>/windows and
# imports each as an executable whose path tests and the benchmark ask for: envpeek::exe for the
# tool, envpeek::<name> for a program ($<TARGET_FILE:envpeek::codepage_dump>); or, with
# ENVPEEK_WINDOWS_BUILT, imports them from another build's folder. Where they cannot
# be built, ENVPEEK_WINDOWS_SKIP_REASON says why and there are no such targets;
# ENVPEEK_WINE_SKIP_REASON is empty where they can run under Wine, and says why not elsewhere.

# Each program is named after its source: a check of the Windows primitives, Windows' own
# conversion of every unit of every code page, and its registry calls on the hive tables' hives.
set(ENVPEEK_WINDOWS_TEST_PROGRAMS
  tests/windows/platform_win32_probe.cpp
  tests/twins/codepage_dump.cpp
  tests/registry/registry_probe.cpp)

set(windows_test_programs "")
foreach(source ${ENVPEEK_WINDOWS_TEST_PROGRAMS})
  get_filename_component(name ${source} NAME_WE)
  list(APPEND windows_test_programs ${name})
endforeach()
set(windows_targets exe ${windows_test_programs})

if(ENVPEEK_PLATFORM STREQUAL win32)
  foreach(name source IN ZIP_LISTS windows_test_programs ENVPEEK_WINDOWS_TEST_PROGRAMS)
    add_executable(${name} EXCLUDE_FROM_ALL ${source})
    # Unlike the exe, they use the C++ runtime: linked in, it needs no DLL of the toolchain.
    target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++)
  endforeach()
  target_link_libraries(platform_win32_probe PRIVATE envpeek_platform)
else()
  find_program(ENVPEEK_MINGW_CXX NAMES i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++)
  find_program(ENVPEEK_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  find_program(ENVPEEK_MINGW_WINDRES i686-w64-mingw32-windres)

  # Where the exe and its programs are: cross-built here, or built elsewhere by the `windows`
  # preset of the same commit (CI's Debian 13 root, which has Wine but no mingw-w64, takes the
  # host's) and imported as they stand.
  if(ENVPEEK_WINDOWS_BUILT)
    set(windows_build ${ENVPEEK_WINDOWS_BUILT})
  else()
    set(windows_build ${CMAKE_BINARY_DIR}/windows)
  endif()
  set(windows_files ${windows_build}/envpeek/envpeek.exe)
  foreach(name ${windows_test_programs})
    list(APPEND windows_files ${windows_build}/${name}.exe)
  endforeach()

  if(NOT ENVPEEK_WINDOWS_LEG)
    set(ENVPEEK_WINDOWS_SKIP_REASON "envpeek.exe not built: ENVPEEK_WINDOWS_LEG is OFF")
  elseif(ENVPEEK_WINDOWS_BUILT)
    foreach(file ${windows_files})
      if(NOT EXISTS ${file})
        message(FATAL_ERROR "ENVPEEK_WINDOWS_BUILT names no windows build: ${file} is missing")
      endif()
    endforeach()
    set(ENVPEEK_WINDOWS_SKIP_REASON "")
  elseif(NOT ENVPEEK_MINGW_CXX OR NOT ENVPEEK_MINGW_OBJDUMP OR NOT ENVPEEK_MINGW_WINDRES)
    set(ENVPEEK_WINDOWS_SKIP_REASON "envpeek.exe not built: i686-w64-mingw32-g++, -objdump or \
-windres missing (Debian: apt-get install g++-mingw-w64-i686)")
  else()
    set(ENVPEEK_WINDOWS_SKIP_REASON "")
    include(ExternalProject)
    ExternalProject_Add(envpeek_exe_build
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${windows_build}
      CONFIGURE_COMMAND ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> --preset windows
      # Configured again first: make, asked for several targets, builds them by the rules it had
      # before the configure that a changed CMakeLists.txt sets off, and fails on a new one.
      BUILD_COMMAND ${CMAKE_COMMAND} <BINARY_DIR>
            COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target envpeek ${windows_test_programs}
      BUILD_ALWAYS TRUE
      BUILD_BYPRODUCTS ${windows_files}
      INSTALL_COMMAND "")
  endif()
  if(NOT ENVPEEK_WINDOWS_SKIP_REASON)
    foreach(name file IN ZIP_LISTS windows_targets windows_files)
      add_executable(envpeek::${name} IMPORTED GLOBAL)
      set_target_properties(envpeek::${name} PROPERTIES IMPORTED_LOCATION ${file})
      if(TARGET envpeek_exe_build)
        add_dependencies(envpeek::${name} envpeek_exe_build)
      endif()
    endforeach()
  endif()

  # Wine, to run them. Only a Windows leg that is switched off may skip under CI.
  find_program(WINE_PROGRAM wine)
  find_program(WINEBOOT_PROGRAM wineboot)
  find_program(WINESERVER_PROGRAM wineserver)
  if(ENVPEEK_WINDOWS_SKIP_REASON)
    set(ENVPEEK_WINE_SKIP_REASON "${ENVPEEK_WINDOWS_SKIP_REASON}")
  elseif(NOT WINE_PROGRAM OR NOT WINEBOOT_PROGRAM OR NOT WINESERVER_PROGRAM)
    set(ENVPEEK_WINE_SKIP_REASON "wine, wineboot or wineserver not found (Debian: apt-get install wine wine32)")
  else()
    set(ENVPEEK_WINE_SKIP_REASON "")
  endif()
  if(ENVPEEK_WINE_SKIP_REASON AND ENVPEEK_WINDOWS_LEG)
    envpeek_report_missing("${ENVPEEK_WINE_SKIP_REASON}" "the tests under Wine are skipped")
  elseif(ENVPEEK_WINE_SKIP_REASON)
    message(STATUS "${ENVPEEK_WINE_SKIP_REASON}: the tests under Wine are skipped")
  endif()
endif()
