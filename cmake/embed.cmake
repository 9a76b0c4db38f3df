# pagima_embed_text(<symbol> <file>)
#
# Makes the text of a file under data/ available to the code as
#   inline constexpr char <symbol>[] = R"...( file text )...";
# in the generated header <build>/generated/data/<symbol>.inc, so that the
# tables built from it can be parsed at compile time. The header is written
# again whenever the data file changes.
set(PAGIMA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

function(pagima_embed_text symbol file)
  set(source ${CMAKE_SOURCE_DIR}/${file})
  set(header ${PAGIMA_GENERATED_DIR}/data/${symbol}.inc)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(FIND "${text}" ")PAGIMADATA\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the raw-string delimiter )PAGIMADATA\"")
  endif()
  set(content "// Generated from ${file}; edit that file instead.\n#pragma once\ninline constexpr char ${symbol}[] = R\"PAGIMADATA(${text})PAGIMADATA\";\n")
  if(EXISTS ${header})
    file(READ ${header} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${header} "${content}")
  endif()
endfunction()

# Every data/*.txt file is embedded under the symbol k<Name> built from its
# file name (data/glyphs_shared.txt -> kGlyphsSharedText).
file(GLOB PAGIMA_DATA_FILES RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.txt)
foreach(data ${PAGIMA_DATA_FILES})
  get_filename_component(stem ${data} NAME_WE)
  string(REPLACE "_" ";" words ${stem})
  set(symbol "k")
  foreach(word ${words})
    string(SUBSTRING ${word} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(APPEND symbol "${first}${rest}")
  endforeach()
  pagima_embed_text(${symbol}Text ${data})
endforeach()
