# The game's sounds are synthesised at build time by our own generator from
# the recipes in src/app/SoundRecipes.cpp, into sounds/ of the resource folder.
set(_sound_generator_sources
  "${CMAKE_SOURCE_DIR}/tools/SoundGenerator.cpp"
  "${CMAKE_SOURCE_DIR}/src/engine/Synth.cpp"
  "${CMAKE_SOURCE_DIR}/src/app/SoundRecipes.cpp")
if(EMSCRIPTEN)
  # The build's compiler makes WebAssembly; the generator runs here, so it is
  # built with the machine's own compiler.
  find_program(HUEMUNCH_HOST_CXX NAMES c++ g++ REQUIRED)
  set(_sound_generator "${CMAKE_BINARY_DIR}/host/huemunch_sounds")
  add_custom_command(OUTPUT "${_sound_generator}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND "${HUEMUNCH_HOST_CXX}" -std=c++20 -O2 -Wall -Wextra
      -I "${CMAKE_SOURCE_DIR}/src" ${_sound_generator_sources} -o "${_sound_generator}"
    DEPENDS ${_sound_generator_sources}
      "${CMAKE_SOURCE_DIR}/src/engine/Synth.h" "${CMAKE_SOURCE_DIR}/src/app/SoundRecipes.h"
    COMMENT "Sound generator (for this machine)"
    VERBATIM)
  set(_sound_generator_depends "${_sound_generator}")
else()
  add_executable(huemunch_sounds ${_sound_generator_sources})
  target_include_directories(huemunch_sounds PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  set(_sound_generator $<TARGET_FILE:huemunch_sounds>)
  set(_sound_generator_depends huemunch_sounds)
endif()

set(HUEMUNCH_SOUNDS_STAMP "${CMAKE_BINARY_DIR}/sounds.stamp")
add_custom_command(OUTPUT "${HUEMUNCH_SOUNDS_STAMP}"
  COMMAND ${_sound_generator} "${HUEMUNCH_RESOURCE_DIR}/sounds"
  COMMAND ${CMAKE_COMMAND} -E touch "${HUEMUNCH_SOUNDS_STAMP}"
  DEPENDS ${_sound_generator_depends}
  COMMENT "Sounds into ${HUEMUNCH_RESOURCE_DIR}/sounds"
  VERBATIM)
add_custom_target(sounds ALL DEPENDS "${HUEMUNCH_SOUNDS_STAMP}")
