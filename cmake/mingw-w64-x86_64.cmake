# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
# Programs and tests are static .exe files; tests run under wine64.
set(QUORVEL_MINGW_TRIPLET x86_64-w64-mingw32)
set(QUORVEL_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
