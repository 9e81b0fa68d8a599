# Cross build for 32-bit ARM Linux with hardware floating point (Debian's
# armhf, a Raspberry Pi on a 32-bit system) with Debian's
# g++-arm-linux-gnueabihf; tests under qemu-arm.
set(QUORVEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUORVEL_QEMU_NAME qemu-arm)
set(QUORVEL_CROSS_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
