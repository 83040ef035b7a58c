# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model (the one whose
# libstdc++ has std::thread and std::mutex). Programs link statically, so the .exe needs nothing
# beside it but the system's own DLLs, and Release builds are stripped. The tests run under
# 64-bit Wine through cmake/wine.sh, in a Wine prefix of the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)

# Debian's wine64 installs its loader outside PATH; the plain "wine" script would look for the
# 32-bit one first.
find_program(ORVANEL_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ORVANEL_WINE64 wine64)
if(ORVANEL_WINE64)
    set(ORVANEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_CURRENT_LIST_DIR}/wine.sh ${ORVANEL_WINEPREFIX} ${ORVANEL_WINE64})
endif()
