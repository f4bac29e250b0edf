# 64-bit Windows with Debian's MinGW-w64 cross compiler, its POSIX thread model (g++-mingw-w64-x86-64-posix:
# std::thread needs it in GCC 12); its programs run under Wine. Linked statically, so that a program
# needs none of the compiler's DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VELTRANE_CROSS_ROOT /usr/x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# GCC keeps Windows' stack at 16-byte alignment and may still spill a 32-byte AVX2 register with an
# aligned move, which faults where the stack is not 32-byte aligned: the assembler writes every vector
# move unaligned instead (as fast on every processor with AVX2).
set(CMAKE_CXX_FLAGS_INIT -Wa,-muse-unaligned-vector-move)
find_program(VELTRANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(VELTRANE_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${VELTRANE_WINE} ${VELTRANE_WINESERVER})
include(${CMAKE_CURRENT_LIST_DIR}/cross_root.cmake)
