# Cross-build for 32-bit Windows with Debian's i686 MinGW-w64 toolchain.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# tests run the executables under Wine
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
