# The build's switches, and what running under CI changes. The settings that belong to one piece
# stay beside it: the hive differential's seed and count (tests/twins) and where Wine's nls
# files are (WINE_NLS_DIR, nls/gen).

option(ENVPEEK_WINDOWS_LEG "Cross-build envpeek.exe, check it and run the tests on it under Wine" ON)
set(ENVPEEK_WINDOWS_BUILT "" CACHE PATH
    "The folder of a windows build whose envpeek.exe and test programs the tests under Wine take")
option(ENVPEEK_STATIC "Link the native tool statically (static-pie where the toolchain links it)" ON)
option(ENVPEEK_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# Reports that `missing` is not at hand, so that `consequence` follows. Under CI (CI=true in the
# environment when configuring) every test must run: a missing tool or data file that elsewhere
# skips a test, or turns the tests off, stops the configure instead.
function(envpeek_report_missing missing consequence)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "CI runs every test, but ${missing}")
  endif()
  message(STATUS "${missing}: ${consequence}")
endfunction()
