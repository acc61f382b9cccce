# Cross build for 32-bit Windows with Debian's mingw-w64 (i686), the
# plug-in's home platform. The -posix compilers carry std::thread and
# std::mutex. Programs built here run under wine (see scripts/windows/).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(APE_MINGW_PREFIX i686-w64-mingw32)
find_program(APE_MINGW_CXX NAMES ${APE_MINGW_PREFIX}-g++-posix ${APE_MINGW_PREFIX}-g++ REQUIRED)
find_program(APE_MINGW_CC NAMES ${APE_MINGW_PREFIX}-gcc-posix ${APE_MINGW_PREFIX}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${APE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${APE_MINGW_CXX})
set(CMAKE_RC_COMPILER ${APE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${APE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime is linked in statically so the DLLs and programs need nothing
# beyond the system's own DLLs (KERNEL32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(APE_WINE NAMES wine)
if(APE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${APE_WINE})
endif()
