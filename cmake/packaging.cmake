# What a Windows user gets: envpeek.exe, which needs nothing beyond the system's own DLLs, and
# the README, installed by `cmake --install` and packed into a ZIP archive by CPack
# (envpeek-<version>-win32.zip).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VENDOR envpeek)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
