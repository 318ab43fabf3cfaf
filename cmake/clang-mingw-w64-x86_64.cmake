# Cross-compiling toolchain for 64-bit Windows with Debian's clang, against the MinGW-w64
# headers and libraries and the libstdc++ of the installed MinGW-w64 g++ (posix thread
# model), linked by lld. tools/test builds the tree with it as a portability check; the
# shipped program comes from cmake/mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET   ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
# The host's ar cannot index COFF objects.
set(CMAKE_AR     /usr/bin/${TOOLCHAIN_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${TOOLCHAIN_PREFIX}-ranlib CACHE FILEPATH "")

# The sysroot keeps the host's /usr/include out of the search path.
set(CMAKE_SYSROOT /usr/${TOOLCHAIN_PREFIX})

# clang does not recognise Debian's "12-posix" folder name as a GCC version, so it finds
# neither libstdc++ nor libgcc on its own: ask the posix g++ where they are.
execute_process(
  COMMAND ${TOOLCHAIN_PREFIX}-g++-posix -print-file-name=libstdc++.a
  OUTPUT_VARIABLE KVX_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE KVX_GXX_RESULT)
if(NOT KVX_GXX_RESULT EQUAL 0 OR NOT IS_ABSOLUTE "${KVX_LIBSTDCXX}")
  message(FATAL_ERROR "clang toolchain: ${TOOLCHAIN_PREFIX}-g++-posix is needed for libstdc++ (tools/setup installs it)")
endif()
get_filename_component(KVX_GCC_LIB_DIR "${KVX_LIBSTDCXX}" DIRECTORY)
set(KVX_CXX_INCLUDE ${KVX_GCC_LIB_DIR}/include/c++)

# GCC's C++ headers in place of clang's guesses (which include folders relative to the
# working folder); clang brings its own compiler headers (intrinsics, stddef.h).
# -Wpedantic: GNU extensions are what MSVC would refuse.
set(CMAKE_CXX_FLAGS_INIT "-Wpedantic -stdlib++-isystem ${KVX_CXX_INCLUDE} -stdlib++-isystem ${KVX_CXX_INCLUDE}/${TOOLCHAIN_PREFIX} -stdlib++-isystem ${KVX_CXX_INCLUDE}/backward")
# lld, because the binutils linker warns about every type name that clang and GCC both
# emit. -B finds crtbegin.o and crtend.o, -L libgcc and libstdc++; -pthread adds winpthread,
# which the posix-thread libgcc and libstdc++ call.
set(KVX_CLANG_LINK_FLAGS "-fuse-ld=lld -B${KVX_GCC_LIB_DIR} -L${KVX_GCC_LIB_DIR} -pthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT    ${KVX_CLANG_LINK_FLAGS})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${KVX_CLANG_LINK_FLAGS})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${KVX_CLANG_LINK_FLAGS})

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
