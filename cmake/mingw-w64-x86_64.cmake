# Cross-builds the Win32 program with Debian's mingw-w64 (posix thread variant, so
# std::thread and the atomics of the core work). Used by the "windows" preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZODADER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZODADER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZODADER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZODADER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZODADER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained exe: no libgcc, libstdc++ or winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets ctest and custom commands run Windows executables.
find_program(ZODADER_WINE wine)
if(ZODADER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZODADER_WINE})
endif()
