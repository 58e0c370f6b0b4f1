# SPDX-License-Identifier: MIT
# Writes the AppStream metadata from its template: the screenshots of screenshots.tsv, each as
# its source picture and its thumbnails under the web address URL, in place of the line
# @SCREENSHOTS@. AppStream takes screenshots only from the web, so without URL there are none.
# Usage: cmake -DIN=<template> -DOUT=<file> -DTABLE=<screenshots.tsv> [-DURL=<address>] -P metainfo.cmake
# The sizes: the source as scripts/screenshots takes it, and the thumbnails software centres show.
set(source_size 1248x702)
set(thumbnail_sizes 752x423 624x351)

foreach(variable IN ITEMS IN OUT TABLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "metainfo.cmake: ${variable} is not given")
  endif()
endforeach()

set(block "")
if(URL)
  if(NOT URL MATCHES "^https?://[^/ ]+(/[^ ]*)?$")
    message(FATAL_ERROR "metainfo.cmake: the screenshots' address is not a web address: ${URL}")
  endif()
  string(REGEX REPLACE "/$" "" URL "${URL}")
  file(STRINGS "${TABLE}" rows REGEX "^[^#]")
  set(kind " type=\"default\"")
  string(APPEND block "  <screenshots>\n")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([a-z0-9-]+)\t([^\t<>&]+)$")
      message(FATAL_ERROR "metainfo.cmake: not a name, a tab and a caption: ${row}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(caption ${CMAKE_MATCH_2})
    string(REPLACE "x" ";" size ${source_size})
    list(GET size 0 width)
    list(GET size 1 height)
    string(APPEND block "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
           "      <image type=\"source\" width=\"${width}\" height=\"${height}\">"
           "${URL}/${name}.png</image>\n")
    foreach(thumbnail IN LISTS thumbnail_sizes)
      string(REPLACE "x" ";" size ${thumbnail})
      list(GET size 0 width)
      list(GET size 1 height)
      string(APPEND block "      <image type=\"thumbnail\" width=\"${width}\" height=\"${height}\">"
             "${URL}/${name}-${thumbnail}.png</image>\n")
    endforeach()
    string(APPEND block "    </screenshot>\n")
    set(kind "")
  endforeach()
  string(APPEND block "  </screenshots>\n")
endif()

file(READ "${IN}" text)
string(REPLACE "@SCREENSHOTS@\n" "${block}" text "${text}")
file(WRITE "${OUT}" "${text}")
