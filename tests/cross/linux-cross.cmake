# Cross build for Linux on another processor: Debian's cross compilers, the
# target's test libraries unpacked (not installed) under DAXO_CROSS_LIBS, and
# target programs run by qemu user emulation. Each per-target toolchain file
# sets DAXO_CROSS_TRIPLET, DAXO_CROSS_PROCESSOR and DAXO_CROSS_QEMU, then
# includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${DAXO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${DAXO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DAXO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DAXO_CROSS_TRIPLET})

# try_compile projects read this file again; they need the library root too.
set(DAXO_CROSS_LIBS "" CACHE PATH "Unpacked target packages (GoogleTest, zlib, libpng)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DAXO_CROSS_LIBS)

# The cross compiler's own C library comes first: the target's C library must
# never be mixed in (forked children hang under qemu when it is). Roots given
# on the command line (an installed libdaxo for the target) are kept.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DAXO_CROSS_TRIPLET} ${DAXO_CROSS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libpng's own need of libz is met at link time from the unpacked libraries;
# at run time the executables' build RPATH names that directory.
set(_daxo_cross_libdir ${DAXO_CROSS_LIBS}/usr/lib/${DAXO_CROSS_TRIPLET})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_daxo_cross_libdir}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${_daxo_cross_libdir}")

find_program(DAXO_CROSS_QEMU_PROGRAM ${DAXO_CROSS_QEMU})
if(NOT DAXO_CROSS_QEMU_PROGRAM)
  message(FATAL_ERROR "${DAXO_CROSS_QEMU} not found (Debian package qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${DAXO_CROSS_QEMU_PROGRAM} -L /usr/${DAXO_CROSS_TRIPLET})
