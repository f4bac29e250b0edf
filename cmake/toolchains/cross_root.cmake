# Libraries, headers and packages from the cross compiler's own root (VELTRANE_CROSS_ROOT) only, never
# this machine's; programs (the emulator, code generators) from this machine.
set(CMAKE_FIND_ROOT_PATH ${VELTRANE_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
