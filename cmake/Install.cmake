# Installing for a Linux desktop. The executable, the library and the
# resources are installed beside this (CMakeLists.txt); here the installed
# executable learns where its library is, and the desktop's menus get an entry
# and an icon.

# The installed executable finds libhuemunch.so relative to itself, so the
# installed tree can be moved (or installed with --prefix) and still runs.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(_huemunch_rpath "${CMAKE_INSTALL_LIBDIR}")
else()
  file(RELATIVE_PATH _lib_from_bin "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
  set(_huemunch_rpath "$ORIGIN/${_lib_from_bin}")
endif()
set_target_properties(huemunch_exe PROPERTIES INSTALL_RPATH "${_huemunch_rpath}")

install(FILES "${CMAKE_SOURCE_DIR}/data/org.huemunch.HueMunch.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The icon: the SVG for desktops that scale it, and a 256 x 256 PNG for the
# rest. Tolerates a checkout that has no icon yet.
set(_icon_svg "${CMAKE_SOURCE_DIR}/assets/icon/huemunch.svg")
set(_icon_png "${CMAKE_BINARY_DIR}/icon/huemunch.png")
if(EXISTS "${_icon_svg}")
  add_custom_command(OUTPUT "${_icon_png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icon"
    COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o "${_icon_png}" "${_icon_svg}"
    DEPENDS "${_icon_svg}"
    COMMENT "Desktop icon huemunch.png (256x256)"
    VERBATIM)
  add_custom_target(desktop_icon ALL DEPENDS "${_icon_png}")
  install(FILES "${_icon_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
  install(FILES "${_icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
else()
  message(STATUS "No assets/icon/huemunch.svg yet: installing without a desktop icon")
endif()

# The window's shell tests (tests/window_*.sh) report 77 when the virtual
# display's tools are missing, and must never hang a test run.
if(HUEMUNCH_TESTS)
  file(GLOB _window_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/window_*.sh")
  foreach(sh ${_window_tests})
    get_filename_component(name ${sh} NAME_WE)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
endif()
