# SPDX-License-Identifier: GPL-3.0-or-later
# What every target of the project shares.
#
#   kelvaro_include_folder(lines lines PUBLIC)
#   # lines' sources and everything that links lines may write
#   #   #include "lines/LineList.h"
#   # and nothing else of the tree unless it links that too.

# The compiler's warnings for all of the project's code, and the sanitizers
# when asked for; each target links it privately.
if(NOT TARGET kelvaro_options)
  add_library(kelvaro_options INTERFACE)
  target_compile_options(kelvaro_options INTERFACE -Wall -Wextra -Wpedantic)
  if(KELVARO_WERROR)
    target_compile_options(kelvaro_options INTERFACE -Werror)
  endif()
  if(KELVARO_SANITIZE STREQUAL "thread")
    target_compile_options(kelvaro_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(kelvaro_options INTERFACE -fsanitize=thread)
  elseif(KELVARO_SANITIZE)
    target_compile_options(kelvaro_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(kelvaro_options INTERFACE -fsanitize=address,undefined)
  endif()
endif()

# A folder of the build that holds only a link named folder to the source
# folder of that name, so that "folder/Header.h" is found and no header of
# another folder is. Where a source folder is reached through it, an include
# of a layer the target does not link fails to compile.
function(kelvaro_include_folder target folder scope)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${KELVARO_ROOT}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
