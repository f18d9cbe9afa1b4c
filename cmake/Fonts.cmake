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

set(_font_outputs "${_font_out}/fonts.txt")
add_custom_command(OUTPUT "${_font_out}/fonts.txt"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_font_out}"
  COMMAND ${CMAKE_COMMAND} -E copy "${_font_table}" "${_font_out}/fonts.txt"
  DEPENDS "${_font_table}"
  COMMENT "Font table fonts/fonts.txt"
  VERBATIM)
foreach(font IN LISTS _font_files)
  set(src "${HUEMUNCH_FONT_SOURCE_DIR}/${font}")
  if(NOT EXISTS "${src}")
    message(FATAL_ERROR "${src} is missing (the font table names it; is fonts-liberation installed?)")
  endif()
  add_custom_command(OUTPUT "${_font_out}/${font}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_font_out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${src}" "${_font_out}/${font}"
    DEPENDS "${src}"
    COMMENT "Font fonts/${font}"
    VERBATIM)
  list(APPEND _font_outputs "${_font_out}/${font}")
endforeach()

# The fonts' licence travels with them.
set(_font_licence "/usr/share/doc/fonts-liberation/copyright")
if(EXISTS "${_font_licence}")
  add_custom_command(OUTPUT "${_font_out}/LICENSE"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_font_out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${_font_licence}" "${_font_out}/LICENSE"
    DEPENDS "${_font_licence}"
    COMMENT "Font licence fonts/LICENSE"
    VERBATIM)
  list(APPEND _font_outputs "${_font_out}/LICENSE")
endif()
add_custom_target(fonts ALL DEPENDS ${_font_outputs})
