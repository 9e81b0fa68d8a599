# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads).
# These are the programs to ship: they run on every Windows. Tests run
# under wine (Debian's wine32:i386).
set(QUORVEL_MINGW_TRIPLET i686-w64-mingw32)
set(QUORVEL_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
