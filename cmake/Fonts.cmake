# The fonts shipped with the game: assets/fonts/fonts.txt, and every font file
# it names copied from fonts-liberation, into the resource tree's fonts/. The
# game draws text only with these, so no font installed on a machine can
# change what it shows.
set(HUEMUNCH_FONT_SOURCE_DIR "/usr/share/fonts/truetype/liberation"
  CACHE PATH "Folder holding the font files that assets/fonts/fonts.txt names")
set(_font_table "${CMAKE_SOURCE_DIR}/assets/fonts/fonts.txt")
set(_font_out "${HUEMUNCH_RESOURCE_DIR}/fonts")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_font_table}")

file(STRINGS "${_font_table}" _font_lines)
set(_font_files)
foreach(line IN LISTS _font_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  if(line MATCHES "=[ \t]*([^ \t]+)[ \t]*$")
    list(APPEND _font_files "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _font_files)

# Copies `source` to fonts/`name` at build time and adds it to _font_outputs.
set(_font_outputs)
function(_copy_into_fonts source name what)
  add_custom_command(OUTPUT "${_font_out}/${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_font_out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${_font_out}/${name}"
    DEPENDS "${source}"
    COMMENT "${what} fonts/${name}"
    VERBATIM)
  set(_font_outputs ${_font_outputs} "${_font_out}/${name}" PARENT_SCOPE)
endfunction()

_copy_into_fonts("${_font_table}" fonts.txt "Font table")
foreach(font IN LISTS _font_files)
  set(src "${HUEMUNCH_FONT_SOURCE_DIR}/${font}")
  if(NOT EXISTS "${src}")
    message(FATAL_ERROR "${src} is missing (the font table names it; is fonts-liberation installed?)")
  endif()
  _copy_into_fonts("${src}" "${font}" "Font")
endforeach()

# The fonts' licence travels with them.
set(_font_licence "/usr/share/doc/fonts-liberation/copyright")
if(EXISTS "${_font_licence}")
  _copy_into_fonts("${_font_licence}" LICENSE "Font licence")
endif()
add_custom_target(fonts ALL DEPENDS ${_font_outputs})
