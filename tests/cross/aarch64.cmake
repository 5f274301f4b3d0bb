# Cross build for 64-bit ARM Linux; see linux-cross.cmake.
set(DAXO_CROSS_TRIPLET aarch64-linux-gnu)
set(DAXO_CROSS_PROCESSOR aarch64)
set(DAXO_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
