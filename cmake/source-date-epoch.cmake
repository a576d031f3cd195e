# CPack's project configuration file for both packages (CPACK_PROJECT_CONFIG_FILE), read when
# cpack starts: sets SOURCE_DATE_EPOCH, where the environment leaves it unset, to the last
# commit's time (in a tree without its history, the time of its CMakeLists.txt), so that every
# time stamp in a package comes from the commit and the same commit gives the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${CPACK_ENVPEEK_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CPACK_ENVPEEK_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
