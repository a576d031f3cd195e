# Run by CPack after its ZIP generator, before the package is copied out and its checksum taken:
# packs the staged installation again, in place of CPack's archive, as one folder named after the
# package that holds the entries in their listed order. CPack's archive (as `cmake -E tar`'s)
# records each file's access and change times, and its times in the local time zone; this one is
# the same bytes from the same commit on any machine: Info-ZIP without extra fields, every entry
# dated SOURCE_DATE_EPOCH (cmake/source-date-epoch.cmake), in UTC.
if(NOT CPACK_ENVPEEK_ZIP)
  message(FATAL_ERROR "zip not found: the package needs Info-ZIP (Debian: apt-get install zip)")
endif()

get_filename_component(folder ${CPACK_TEMPORARY_DIRECTORY} NAME)
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
set(archive ${CPACK_PACKAGE_FILES})
set(entries "")
foreach(entry IN LISTS CPACK_ENVPEEK_ENTRIES)
  list(APPEND entries ${folder}/${entry})
endforeach()

file(REMOVE ${archive})
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${entries}
                WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CPACK_ENVPEEK_ZIP} -X -D -q ${archive} ${entries}
                WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
