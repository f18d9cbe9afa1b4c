# Every assets/**/*.svg becomes a PNG of the same relative name in each of the
# three resource folders. The SVG's width and height are design units; the PNG
# is rasterised at the folder's pixels per design unit, rounded up.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
# rsvg-convert writes quickly but not small; optipng then packs the same
# pixels tighter (about a fifth less, which the web page's first download
# feels most). It keeps each picture's colour type and bit depth, so the game
# loads every picture into the same surface format as before.
find_program(OPTIPNG optipng REQUIRED)
set(HUEMUNCH_RESOURCE_DIR "${CMAKE_BINARY_DIR}/resources")

# folder -> pixels per design unit, in tenths
set(_folders sd hd1 hd2)
set(_density_sd 15)
set(_density_hd1 32)
set(_density_hd2 64)

file(GLOB_RECURSE _svgs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*.svg")
set(_pngs)
foreach(svg ${_svgs})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/assets" "${svg}")
  string(REGEX REPLACE "\\.svg$" ".png" rel_png "${rel}")
  if(rel MATCHES "^(icon|docs)/")
    continue()  # not a game picture
  endif()
  # The size is read here, so a changed SVG configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${svg}")
  file(READ "${svg}" _text LIMIT 4096)
  string(REGEX MATCH "<svg[^>]*>" _tag "${_text}")
  string(REGEX MATCH "[ \n\t]width=\"([0-9]+)\"" _m "${_tag}")
  set(_w "${CMAKE_MATCH_1}")
  string(REGEX MATCH "[ \n\t]height=\"([0-9]+)\"" _m "${_tag}")
  set(_h "${CMAKE_MATCH_1}")
  if(NOT _w OR NOT _h)
    message(FATAL_ERROR "${svg}: the <svg> element needs whole-number width and height")
  endif()
  foreach(folder ${_folders})
    set(d ${_density_${folder}})
    math(EXPR pw "(${_w} * ${d} + 9) / 10")
    math(EXPR ph "(${_h} * ${d} + 9) / 10")
    set(out "${HUEMUNCH_RESOURCE_DIR}/${folder}/${rel_png}")
    get_filename_component(outdir "${out}" DIRECTORY)
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
      COMMAND ${RSVG_CONVERT} -w ${pw} -h ${ph} -o "${out}" "${svg}"
      COMMAND ${OPTIPNG} -quiet -o2 -nc -nb -np -strip all "${out}"
      DEPENDS "${svg}"
      COMMENT "Picture ${folder}/${rel_png} (${pw}x${ph})"
      VERBATIM)
    list(APPEND _pngs "${out}")
    list(APPEND HUEMUNCH_PICTURE_SIZES "${folder}/${rel_png} ${pw}x${ph}")  # for cmake/Rules.cmake
  endforeach()
endforeach()
# A picture whose SVG is gone goes from the folders too (deleting the SVG
# configures again), so that neither the game nor an install finds it.
foreach(folder ${_folders})
  file(GLOB_RECURSE _built "${HUEMUNCH_RESOURCE_DIR}/${folder}/*.png")
  foreach(png ${_built})
    if(NOT png IN_LIST _pngs)
      message(STATUS "Picture ${png} removed: its SVG is gone")
      file(REMOVE "${png}")
    endif()
  endforeach()
endforeach()
add_custom_target(pictures ALL DEPENDS ${_pngs})
