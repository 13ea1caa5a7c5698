# Cross-build for 64-bit Windows with Debian's x86_64 MinGW-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# tests run the executables under 64-bit Wine, whose loader Debian keeps off the PATH
find_program(ORVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin)
if(ORVANE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
