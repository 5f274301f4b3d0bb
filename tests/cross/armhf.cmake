# Cross build for 32-bit ARM hard-float Linux; see linux-cross.cmake.
set(DAXO_CROSS_TRIPLET arm-linux-gnueabihf)
set(DAXO_CROSS_PROCESSOR armv7l)
set(DAXO_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
