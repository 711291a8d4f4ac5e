# Sound clips. The synthesizer is built for the machine that builds, and turns
# every recipe of content/sounds/ into ${CMAKE_BINARY_DIR}/content/sounds/<name>.wav.
# The same recipe always makes the same file, so clips are never stored in the
# source tree.

# A build for another machine (the browser's) is given a synthesizer built for
# this one (scripts/web.sh builds it).
if(CMAKE_CROSSCOMPILING)
  if(NOT CRUMBLO_HOST_SFX_SYNTH)
    message(FATAL_ERROR "A cross build needs CRUMBLO_HOST_SFX_SYNTH: the sound synthesizer built for this machine")
  endif()
  add_executable(sfx_synth IMPORTED)
  set_target_properties(sfx_synth PROPERTIES IMPORTED_LOCATION ${CRUMBLO_HOST_SFX_SYNTH})
else()
  add_executable(sfx_synth tools/sfx_synth/main.cpp tools/sfx_synth/synth.cpp)
  target_include_directories(sfx_synth PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(sfx_synth PRIVATE nlohmann_json::nlohmann_json)
  # No fused multiply-adds, so that machines that have them make the same bytes.
  target_compile_options(sfx_synth PRIVATE -ffp-contract=off)
endif()

file(GLOB CRUMBLO_SOUND_RECIPES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/sounds/*.json)
list(SORT CRUMBLO_SOUND_RECIPES)
set(CRUMBLO_SOUNDS_DIR ${CMAKE_BINARY_DIR}/content/sounds)
set(crumblo_sound_files)
foreach(recipe ${CRUMBLO_SOUND_RECIPES})
  get_filename_component(clip ${recipe} NAME_WLE)
  list(APPEND crumblo_sound_files ${CRUMBLO_SOUNDS_DIR}/${clip}.wav)
endforeach()

# One run makes them all (a fraction of a second) and removes clips whose
# recipe is gone, so the library never plays a sound the source no longer has.
add_custom_command(
  OUTPUT ${crumblo_sound_files}
  COMMAND sfx_synth --out ${CRUMBLO_SOUNDS_DIR} --prune ${CRUMBLO_SOUND_RECIPES}
  DEPENDS sfx_synth ${CRUMBLO_SOUND_RECIPES}
  COMMENT "Synthesizing the sound clips"
  VERBATIM)
add_custom_target(crumblo_sounds DEPENDS ${crumblo_sound_files})
add_dependencies(crumblo_content crumblo_sounds)

# The tests run the synthesizer themselves (same recipe, same bytes).
function(crumblo_sounds_for_tests)
  if(TARGET crumblo_tests)
    target_compile_definitions(crumblo_tests PRIVATE CRUMBLO_SFX_SYNTH="$<TARGET_FILE:sfx_synth>")
  endif()
endfunction()
cmake_language(DEFER CALL crumblo_sounds_for_tests)
