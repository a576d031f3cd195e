# Installs a text file compressed as Debian's policy asks of documentation: gzip -9n puts no name
# or time in the header, so the same text gives the same bytes. It is compressed when
# configuring, so that installing works after any build; a changed file configures again.
find_program(ENVPEEK_GZIP gzip REQUIRED)

function(envpeek_install_gzipped file destination)
  get_filename_component(name ${file} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  execute_process(COMMAND ${ENVPEEK_GZIP} -9n -c ${file} OUTPUT_FILE ${compressed}
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()
