# Shared part of the toolchain files for Debian's Linux cross compilers;
# QUORVEL_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR, QUORVEL_QEMU_NAME and
# QUORVEL_CROSS_LOADER (the target's dynamic loader) are set by the file that
# includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUORVEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLET}-g++)

set(QUORVEL_CROSS_SYSROOT /usr/${QUORVEL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QUORVEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under qemu's user-mode emulator, which starts the target's
# dynamic loader from the cross compiler's directory, and it the program.
# (qemu's -L would find the loader too, but it also shows that directory in
# place of the host's root to the program, so that a listing of / is not
# the host's.) The tests start the built programs through the same words.
find_program(QUORVEL_QEMU NAMES ${QUORVEL_QEMU_NAME} NO_CMAKE_FIND_ROOT_PATH)
if(QUORVEL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_QEMU}
      ${QUORVEL_CROSS_SYSROOT}/lib/${QUORVEL_CROSS_LOADER}
      --library-path ${QUORVEL_CROSS_SYSROOT}/lib)
  set(QUORVEL_TARGET_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
