# Cross-builds the native tool and its tests for another Linux with Debian's cross compiler
# g++-<triple>: ENVPEEK_CROSS_TRIPLE names the target (aarch64-linux-gnu, arm-linux-gnueabihf,
# i686-linux-gnu; the presets arm64, armhf and i386 set it). Libraries for the target, such as
# GoogleTest (libgtest-dev:arm64), come from Debian's multiarch folders, where the compiler
# and CMake look for them; the tests run where the machine runs the target's programs
# (qemu-user-binfmt, and the target's libc6 and libstdc++6).
if(NOT ENVPEEK_CROSS_TRIPLE)
  message(FATAL_ERROR "cmake/linux-cross.cmake: set ENVPEEK_CROSS_TRIPLE, such as aarch64-linux-gnu")
endif()
# The checks that CMake compiles read this file again, and need the triple too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ENVPEEK_CROSS_TRIPLE)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${ENVPEEK_CROSS_TRIPLE}")
set(CMAKE_CXX_COMPILER ${ENVPEEK_CROSS_TRIPLE}-g++)
