# Cross build for 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu; tests
# under qemu-s390x. Not a host anyone runs a BBS on: the one big-endian
# target at hand, it shows that every file keeps its byte order.
set(QUORVEL_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUORVEL_QEMU_NAME qemu-s390x)
set(QUORVEL_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
