# Run by CPack after its DEB generator, before the package is copied out: packs the staged
# installation again with dpkg-deb, in place of CPack's archive, with the control files that
# CPack wrote. CPack's archive gives its ar members and every directory the modes that the umask
# left them; this one is the same bytes from the same commit under any umask: modes normalised
# (0755 for directories and programs, 0644 for the rest), owners root, entries sorted, and every
# time stamp SOURCE_DATE_EPOCH, which dpkg-deb honours.
get_filename_component(parent ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY)
set(root ${parent}/dpkg-deb-root)
set(package ${CPACK_PACKAGE_FILES})

file(REMOVE ${package})
file(REMOVE_RECURSE ${root})
file(MAKE_DIRECTORY ${root}/DEBIAN)
set(installed ${root}${CPACK_PACKAGING_INSTALL_PREFIX})
get_filename_component(installed_parent ${installed} DIRECTORY)
file(MAKE_DIRECTORY ${installed_parent})
file(RENAME ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX} ${installed})
foreach(control_file control md5sums)
  file(COPY_FILE ${CPACK_TEMPORARY_DIRECTORY}/${control_file} ${root}/DEBIAN/${control_file})
endforeach()

# The control file names no Depends: the tool is linked statically, and must stay so.
file(GLOB programs ${installed}/bin/*)
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${programs}
     RESOLVED_DEPENDENCIES_VAR libraries UNRESOLVED_DEPENDENCIES_VAR libraries_not_found)
if(libraries OR libraries_not_found)
  message(FATAL_ERROR "The package names no dependencies, but ${programs} need: "
          "${libraries} ${libraries_not_found}")
endif()

execute_process(COMMAND chmod -R u=rwX,go=rX ${root} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb --root-owner-group -Z${CPACK_DEBIAN_COMPRESSION_TYPE}
                        --build ${root} ${package}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
