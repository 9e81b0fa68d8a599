# Shared part of the mingw-w64 toolchain files; QUORVEL_MINGW_TRIPLET and
# QUORVEL_WINE_NAMES are set by the file that includes this one.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${QUORVEL_MINGW_TRIPLET})

set(CMAKE_C_COMPILER ${QUORVEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVEL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORVEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs to ship or to find under wine: the C and C++ runtimes and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian keeps wine64 out of PATH, in /usr/lib/wine.
find_program(QUORVEL_WINE NAMES ${QUORVEL_WINE_NAMES}
             PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(QUORVEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_WINE})
endif()
# Under wine the host's root is drive Z:, so a test that starts a built
# program names it Z:/path/to/quorvel.exe.
set(QUORVEL_TARGET_ROOT "Z:")

# GCC 12 for mingw-w64 inlines std::string differently from the Linux
# compiler and then raises two known false alarms: members of aggregates in
# test tables "maybe uninitialized", and "literal" + string "may overlap".
set(CMAKE_CXX_FLAGS_INIT "-Wno-maybe-uninitialized -Wno-restrict")
