# What a Windows user gets: envpeek.exe, which needs nothing beyond the system's own DLLs, with
# README.txt (for the person who runs it) and LICENSE.txt, both with Windows' CR LF line ends.
# `cmake --install` installs them; CPack packs them into envpeek-<version>-win32.zip with its
# .sha256, byte for byte the same from the same commit (cmake/zip-package.cmake). README.txt is
# UTF-8 and starts with a byte order mark, without which Notepad before Windows 10 takes it for
# the ANSI code page and garbles the Japanese messages.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS envpeek RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)

find_program(ENVPEEK_ZIP zip)
set(CPACK_GENERATOR ZIP)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip-package.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/source-date-epoch.cmake)
set(CPACK_ENVPEEK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ENVPEEK_ZIP ${ENVPEEK_ZIP})
# The entries in the order that a listing shows them.
set(CPACK_ENVPEEK_ENTRIES envpeek.exe README.txt LICENSE.txt)
set(CPACK_PACKAGE_VENDOR envpeek)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
