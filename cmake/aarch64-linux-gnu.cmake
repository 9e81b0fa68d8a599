# Cross build for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 on a 64-bit
# system) with Debian's g++-aarch64-linux-gnu; tests under qemu-aarch64.
set(QUORVEL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUORVEL_QEMU_NAME qemu-aarch64)
set(QUORVEL_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
