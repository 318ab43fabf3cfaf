# Delay-loading of system libraries, a build option of Uninstall.exe (KVX_DELAY_LOAD).
#
# A delay-loaded library is mapped only when the program first calls into it, so a run that
# never calls it (a silent uninstall needs no COM, for example) does not pay for mapping and
# initialising it. What a run still calls is loaded all the same, at that call.
#
#   MinGW-w64 GCC   GNU ld cannot delay an ordinary import library: dlltool -y makes a delay
#                   import library of the same name (libuser32.a) from the exports of the
#                   installed import library, and that folder is searched first, so every
#                   -luser32 of the link resolves to it.
#   clang, lld      lld delays what --delayload names, but only for import libraries in the
#                   short format that llvm-dlltool writes (with GNU-made ones it links plain
#                   imports without a word): the same folder trick, with llvm-dlltool.
#   MSVC            /DELAYLOAD and delayimp.lib.
#
# Only functions can be delayed: the definition files list no data exports, so a data import
# from a delayed library fails the link instead of quietly staying a static import.
#
# On by default: a silent run then maps none of those libraries. The environment variable
# KVX_DELAY_LOAD gives the default when a build folder is first
# configured (KVX_DELAY_LOAD=ON KVX_BUILD_DIR=build-delay tools/test); -DKVX_DELAY_LOAD=ON|OFF
# sets it for one build folder.
if(DEFINED ENV{KVX_DELAY_LOAD} AND NOT "$ENV{KVX_DELAY_LOAD}" STREQUAL "")
  set(KVX_DELAY_LOAD_DEFAULT "$ENV{KVX_DELAY_LOAD}")
else()
  set(KVX_DELAY_LOAD_DEFAULT ON)
endif()
option(KVX_DELAY_LOAD "Link Uninstall.exe with its window-system, shell and COM libraries delay-loaded"
       ${KVX_DELAY_LOAD_DEFAULT})

# kvx_delay_load_definition(<library> <def file> <dll variable>): writes the exports of the
# installed import library lib<library>.a as a definition file; sets <dll variable> to the
# DLL's file name. Fails the configuration when the library or the tools are missing.
function(kvx_delay_load_definition library def_file dll_variable)
  find_library(KVX_IMPORT_LIBRARY_${library} NAMES ${library})
  set(import_library "${KVX_IMPORT_LIBRARY_${library}}")
  if(NOT import_library)
    message(FATAL_ERROR "KVX_DELAY_LOAD: no import library for ${library}")
  endif()
  find_program(KVX_GNU_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool x86_64-w64-mingw32-dlltool)
  find_program(KVX_GNU_NM NAMES ${TOOLCHAIN_PREFIX}-nm x86_64-w64-mingw32-nm)
  if(NOT KVX_GNU_DLLTOOL OR NOT KVX_GNU_NM)
    message(FATAL_ERROR "KVX_DELAY_LOAD: x86_64-w64-mingw32-dlltool and -nm are needed (tools/setup installs them)")
  endif()
  execute_process(COMMAND ${KVX_GNU_DLLTOOL} --identify ${import_library}
                  OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR dll STREQUAL "")
    message(FATAL_ERROR "KVX_DELAY_LOAD: cannot tell which DLL ${import_library} imports from")
  endif()
  execute_process(COMMAND ${KVX_GNU_NM} --defined-only ${import_library}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "KVX_DELAY_LOAD: cannot list the symbols of ${import_library}")
  endif()
  # A function has a thunk (T name) beside its import slot (I __imp_name); data has the slot only.
  string(REGEX MATCHALL "[ \t]T [A-Za-z_][A-Za-z0-9_@?$]*" thunks "${symbols}")
  set(exports "")
  foreach(thunk IN LISTS thunks)
    string(REGEX REPLACE "^[ \t]T " "" name "${thunk}")
    string(APPEND exports "  ${name}\n")
  endforeach()
  if(exports STREQUAL "")
    message(FATAL_ERROR "KVX_DELAY_LOAD: ${import_library} exports no function")
  endif()
  file(WRITE ${def_file} "LIBRARY \"${dll}\"\nEXPORTS\n${exports}")
  set(${dll_variable} "${dll}" PARENT_SCOPE)
endfunction()

# kvx_delay_load(<target> <library>...): links the target with those libraries delay-loaded.
function(kvx_delay_load target)
  if(MSVC)
    foreach(library IN LISTS ARGN)
      target_link_options(${target} PRIVATE /DELAYLOAD:${library}.dll)
    endforeach()
    target_link_libraries(${target} PRIVATE delayimp)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(KVX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16)
    if(NOT KVX_LLVM_DLLTOOL)
      message(FATAL_ERROR "KVX_DELAY_LOAD: llvm-dlltool is needed for lld (tools/setup installs llvm)")
    endif()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/delay-load/${target})
  file(MAKE_DIRECTORY ${folder})
  foreach(library IN LISTS ARGN)
    set(def_file ${folder}/${library}.def)
    kvx_delay_load_definition(${library} ${def_file} dll)
    set(archive ${folder}/lib${library}.a)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      execute_process(COMMAND ${KVX_LLVM_DLLTOOL} -m i386:x86-64 -d ${def_file} -D ${dll} -l ${archive}
                      RESULT_VARIABLE failed ERROR_VARIABLE errors)
      target_link_options(${target} PRIVATE -Wl,--delayload=${dll})
    else()
      execute_process(COMMAND ${KVX_GNU_DLLTOOL} -d ${def_file} -D ${dll} -y ${archive}
                      RESULT_VARIABLE failed ERROR_VARIABLE errors)
    endif()
    if(failed)
      message(FATAL_ERROR "KVX_DELAY_LOAD: cannot make ${archive}: ${errors}")
    endif()
  endforeach()
  # Searched before the toolchain's own folder: every -l<library> of the link resolves here.
  target_link_directories(${target} BEFORE PRIVATE ${folder})
endfunction()
