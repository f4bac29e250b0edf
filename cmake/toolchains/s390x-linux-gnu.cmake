# IBM Z, a big-endian processor, with Debian's cross compiler (g++-s390x-linux-gnu); its programs run
# under qemu-user with the cross compiler's own C library (/usr/s390x-linux-gnu). The processor has
# fused multiply-add.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VELTRANE_CROSS_ROOT /usr/s390x-linux-gnu)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
find_program(VELTRANE_QEMU_S390X NAMES qemu-s390x-static qemu-s390x)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANE_QEMU_S390X} -L ${VELTRANE_CROSS_ROOT})
include(${CMAKE_CURRENT_LIST_DIR}/cross_root.cmake)
