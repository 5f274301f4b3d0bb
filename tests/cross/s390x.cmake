# Cross build for big-endian 64-bit s390x Linux; see linux-cross.cmake.
set(DAXO_CROSS_TRIPLET s390x-linux-gnu)
set(DAXO_CROSS_PROCESSOR s390x)
set(DAXO_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
