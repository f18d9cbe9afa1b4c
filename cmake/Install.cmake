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

# The desktop entry names the executable by its full installed path, so the
# menus start it whether or not the prefix's bin/ is on PATH. The prefix is
# known only when installing (cmake --install --prefix), so the entry is
# written then: quoted when the path has blanks and the like, and by name
# alone in the rare case of characters a desktop entry would need escaped
# twice over.
set(_install_entry [[
  set(_exe "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/huemunch")
  if(IS_ABSOLUTE "@CMAKE_INSTALL_BINDIR@")
    set(_exe "@CMAKE_INSTALL_BINDIR@/huemunch")
  endif()
  string(REPLACE "%" "%%" _exec "${_exe}")
  if(_exec MATCHES "[\"`$\\]")
    message(WARNING "the desktop entry starts huemunch by name: ${_exe} can't be written in it")
    set(_exec huemunch)
  elseif(NOT _exec MATCHES "^[A-Za-z0-9/._+-]+$")
    set(_exec "\"${_exec}\"")
  endif()
  file(READ "@CMAKE_SOURCE_DIR@/data/org.huemunch.HueMunch.desktop" _entry)
  string(REGEX REPLACE "\nExec=[^\n]*" "\nExec=${_exec}" _entry "${_entry}")
  file(WRITE "@CMAKE_BINARY_DIR@/desktop/org.huemunch.HueMunch.desktop" "${_entry}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/applications"
    TYPE FILE FILES "@CMAKE_BINARY_DIR@/desktop/org.huemunch.HueMunch.desktop")
]])
string(CONFIGURE "${_install_entry}" _install_entry @ONLY)
install(CODE "${_install_entry}")

# The icon: the SVG for desktops that scale it, and PNGs at the sizes menus,
# docks and launchers ask for. Tolerates a checkout that has no icon yet.
set(_icon_svg "${CMAKE_SOURCE_DIR}/assets/icon/huemunch.svg")
if(EXISTS "${_icon_svg}")
  set(_icon_pngs)
  foreach(size 48 64 128 256 512)
    set(_png "${CMAKE_BINARY_DIR}/icon/${size}x${size}/huemunch.png")
    add_custom_command(OUTPUT "${_png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icon/${size}x${size}"
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${_png}" "${_icon_svg}"
      DEPENDS "${_icon_svg}"
      COMMENT "Desktop icon huemunch.png (${size}x${size})"
      VERBATIM)
    list(APPEND _icon_pngs "${_png}")
    install(FILES "${_png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_target(desktop_icon ALL DEPENDS ${_icon_pngs})
  install(FILES "${_icon_svg}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
else()
  message(STATUS "No assets/icon/huemunch.svg yet: installing without a desktop icon")
endif()

# The window's shell tests (tests/window_*.sh) must never hang a test run.
if(HUEMUNCH_TESTS)
  file(GLOB _window_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/window_*.sh")
  foreach(sh ${_window_tests})
    get_filename_component(name ${sh} NAME_WE)
    set_tests_properties(${name} PROPERTIES TIMEOUT 180)
  endforeach()
endif()
