# 64-bit ARM with Debian's cross compiler (g++-aarch64-linux-gnu); its programs run under qemu-user with
# the cross compiler's own C library (/usr/aarch64-linux-gnu). The processor has fused multiply-add.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELTRANE_CROSS_ROOT /usr/aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
find_program(VELTRANE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELTRANE_QEMU_AARCH64} -L ${VELTRANE_CROSS_ROOT})
include(${CMAKE_CURRENT_LIST_DIR}/cross_root.cmake)
