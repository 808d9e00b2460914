# Turns one binary file into C++ constant data, run as a build step:
#   cmake -DINPUT=<file> -DOUTPUT_HEADER=<x.h> -DOUTPUT_SOURCE=<x.cpp>
#         -DSYMBOL=<name> -DNAMESPACE=<ns> [-DINCLUDE=<header as included>]
#         -P EmbedFile.cmake
# The header declares `extern const unsigned char SYMBOL[]` and the constant
# `SYMBOL`Size; the source defines the bytes. Both are plain constant
# initialisation: no static constructor runs, so the data links into any module
# that references it.
foreach(var INPUT OUTPUT_HEADER OUTPUT_SOURCE SYMBOL NAMESPACE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedFile.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "EmbedFile.cmake: missing input file ${INPUT}")
endif()
if(NOT DEFINED INCLUDE)
  get_filename_component(INCLUDE "${OUTPUT_HEADER}" NAME)
endif()

file(SIZE "${INPUT}" size)
get_filename_component(inputName "${INPUT}" NAME)
file(READ "${INPUT}" hex HEX)
# Sixteen bytes per line keeps the generated source readable and the lines short.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")

set(header "// Generated from ${inputName} by EmbedFile.cmake; do not edit.
#pragma once
#include <cstddef>

namespace ${NAMESPACE} {
inline constexpr std::size_t ${SYMBOL}Size = ${size};
extern const unsigned char ${SYMBOL}[${SYMBOL}Size];
}  // namespace ${NAMESPACE}
")
set(source "// Generated from ${inputName} by EmbedFile.cmake; do not edit.
#include \"${INCLUDE}\"

namespace ${NAMESPACE} {
alignas(16) extern const unsigned char ${SYMBOL}[${SYMBOL}Size] = {
  ${bytes}
};
}  // namespace ${NAMESPACE}
")

# Rewrite only on change so that dependants do not rebuild needlessly.
foreach(pair "OUTPUT_HEADER;header" "OUTPUT_SOURCE;source")
  list(GET pair 0 pathVar)
  list(GET pair 1 textVar)
  set(old "")
  if(EXISTS "${${pathVar}}")
    file(READ "${${pathVar}}" old)
  endif()
  if(NOT old STREQUAL "${${textVar}}")
    file(WRITE "${${pathVar}}" "${${textVar}}")
  endif()
endforeach()
