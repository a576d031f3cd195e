# What a Debian or Ubuntu user gets: the deb preset's `cpack -G DEB` packs the tool, its man page,
# its copyright file and its changelog, as installed under /usr, into
# envpeek_<version>_<architecture>.deb, the same bytes from the same commit
# (cmake/deb-package.cmake). The binary goes in stripped, as Debian's policy asks.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/install-gzipped.cmake)

# The licence in the machine-readable form that Debian reads, made from LICENSE: its copyright
# line, and its terms as the form's continuation lines (a lone "." for a blank line). This text
# of the MIT licence is the one that the form calls Expat.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.+)")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line followed by its terms")
endif()
set(ENVPEEK_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " ENVPEEK_LICENSE_TERMS " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog is written by hand, newest entry first; that entry must be this version's, and
# whoever signed it maintains the package.
set(changelog ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(READ ${changelog} entries)
if(NOT entries MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${changelog}: its first entry is not for ${PROJECT_NAME} ${PROJECT_VERSION}")
endif()
if(NOT entries MATCHES "\n -- ([^\n<]+ <[^\n>]+>)  ")
  message(FATAL_ERROR "${changelog}: no \" -- name <address>  date\" line ends its first entry")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CMAKE_MATCH_1}")
envpeek_install_gzipped(${changelog} ${CMAKE_INSTALL_DOCDIR})

# The package is labelled for the machine that its binary runs on. CPack's own choice is this
# machine's (dpkg --print-architecture); a cross build takes the compiler's target, as Debian
# names it (dpkg-architecture: aarch64-linux-gnu is arm64, i686-linux-gnu is i386).
if(CMAKE_CROSSCOMPILING)
  find_program(DPKG_ARCHITECTURE_PROGRAM dpkg-architecture)
  if(NOT DPKG_ARCHITECTURE_PROGRAM)
    message(FATAL_ERROR "A cross build names its Debian package's architecture with "
            "dpkg-architecture, which is not found (Debian: dpkg-dev)")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE target OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${DPKG_ARCHITECTURE_PROGRAM} -t${target} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-package.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/source-date-epoch.cmake)
set(CPACK_ENVPEEK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Debian files Wine, and the tools that read Windows' registry files, under otherosfs. There is
# no Depends field: the binary is static, with no interpreter and no shared library to load
# (cmake/deb-package.cmake checks).
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "show how a Wine prefix's registry stores the user's TEMP setting")
set(CPACK_PACKAGE_DESCRIPTION [=[
envpeek reads the value TEMP under HKEY_CURRENT_USER\Environment in the
registry of the user's Wine prefix ($WINEPREFIX/user.reg, or ~/.wine/user.reg)
without running Wine, and prints one line that names the key, the value, its
type and the text exactly as it is stored. It prints the same bytes as its
Windows build, envpeek.exe, prints under Wine for the same prefix and locale.]=])
include(CPack)
