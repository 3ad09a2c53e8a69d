# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix), for
# the program and for the libraries scripts/windows builds under it. The posix thread model,
# since the win32 one has no std::thread or std::mutex in this GCC.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELMORA_MINGW_TRIPLE}-windres)

# Libraries and headers come from MinGW's own tree and from the prefixes given in
# CMAKE_PREFIX_PATH (the ones scripts/windows builds), never from the build machine; programs
# (moc, rcc, ...) do come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZELMORA_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
