# envpeek.exe, cross-built from this source tree by the `windows` preset into <build>/windows,
# as an imported executable `envpeek::exe` that tests and the benchmark ask for its path
# ($<TARGET_FILE:envpeek::exe>). Where it cannot be built, ENVPEEK_WINDOWS_SKIP_REASON says why
# and there is no such target.
find_program(ENVPEEK_MINGW_CXX NAMES i686-w64-mingw32-g++-win32 i686-w64-mingw32-g++)
find_program(ENVPEEK_MINGW_OBJDUMP i686-w64-mingw32-objdump)
find_program(ENVPEEK_MINGW_WINDRES i686-w64-mingw32-windres)

if(NOT ENVPEEK_WINDOWS_LEG)
  set(ENVPEEK_WINDOWS_SKIP_REASON "envpeek.exe not built: ENVPEEK_WINDOWS_LEG is OFF")
elseif(NOT ENVPEEK_MINGW_CXX OR NOT ENVPEEK_MINGW_OBJDUMP OR NOT ENVPEEK_MINGW_WINDRES)
  set(ENVPEEK_WINDOWS_SKIP_REASON "envpeek.exe not built: i686-w64-mingw32-g++, -objdump or \
-windres missing (Debian: apt-get install g++-mingw-w64-i686)")
else()
  set(ENVPEEK_WINDOWS_SKIP_REASON "")
  include(ExternalProject)
  set(windows_build ${CMAKE_BINARY_DIR}/windows)
  ExternalProject_Add(envpeek_exe_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${windows_build}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> --preset windows
    # Configured again first: make, asked for several targets, builds them by the rules it had
    # before the configure that a changed CMakeLists.txt sets off, and fails on a new one.
    BUILD_COMMAND ${CMAKE_COMMAND} <BINARY_DIR>
          COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target envpeek platform_win32_probe codepage_dump
    BUILD_ALWAYS TRUE
    BUILD_BYPRODUCTS ${windows_build}/envpeek/envpeek.exe ${windows_build}/platform_win32_probe.exe
                     ${windows_build}/codepage_dump.exe
    INSTALL_COMMAND "")
  # The exe, and the programs that tests run under Wine beside it.
  function(import_windows_program name file)
    add_executable(envpeek::${name} IMPORTED GLOBAL)
    set_target_properties(envpeek::${name} PROPERTIES IMPORTED_LOCATION ${windows_build}/${file})
    add_dependencies(envpeek::${name} envpeek_exe_build)
  endfunction()
  import_windows_program(exe envpeek/envpeek.exe)
  import_windows_program(platform_win32_probe platform_win32_probe.exe)
  import_windows_program(codepage_dump codepage_dump.exe)
endif()

# Wine, to run it: ENVPEEK_WINE_SKIP_REASON is empty where envpeek.exe can run under Wine, and
# says why not elsewhere. Under CI (CI=true) the Wine leg must run: its absence is an error.
find_program(WINE_PROGRAM wine)
find_program(WINEBOOT_PROGRAM wineboot)
find_program(WINESERVER_PROGRAM wineserver)
if(NOT TARGET envpeek::exe)
  set(ENVPEEK_WINE_SKIP_REASON "${ENVPEEK_WINDOWS_SKIP_REASON}")
elseif(NOT WINE_PROGRAM OR NOT WINEBOOT_PROGRAM OR NOT WINESERVER_PROGRAM)
  set(ENVPEEK_WINE_SKIP_REASON "wine, wineboot or wineserver not found (Debian: apt-get install wine wine32)")
else()
  set(ENVPEEK_WINE_SKIP_REASON "")
endif()
if(ENVPEEK_WINE_SKIP_REASON)
  if("$ENV{CI}" STREQUAL "true" AND ENVPEEK_WINDOWS_LEG)
    message(FATAL_ERROR "CI runs the tests under Wine, but: ${ENVPEEK_WINE_SKIP_REASON}")
  endif()
  message(STATUS "Tests under Wine skipped: ${ENVPEEK_WINE_SKIP_REASON}")
endif()
