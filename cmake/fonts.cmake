# The UI font, copied from the system's DejaVu package into the build's
# content folder (fonts/), where the game loads it from.
set(CRUMBLO_UI_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
if(NOT EXISTS ${CRUMBLO_UI_FONT_SOURCE})
  message(FATAL_ERROR "The UI font ${CRUMBLO_UI_FONT_SOURCE} is missing: install fonts-dejavu-core (scripts/install-deps.sh)")
endif()
set(CRUMBLO_UI_FONT ${CMAKE_BINARY_DIR}/content/fonts/DejaVuSans-Bold.ttf)
add_custom_command(
  OUTPUT ${CRUMBLO_UI_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/content/fonts
  COMMAND ${CMAKE_COMMAND} -E copy ${CRUMBLO_UI_FONT_SOURCE} ${CRUMBLO_UI_FONT}
  DEPENDS ${CRUMBLO_UI_FONT_SOURCE}
  COMMENT "Copying the UI font"
  VERBATIM)
add_custom_target(crumblo_fonts DEPENDS ${CRUMBLO_UI_FONT})
add_dependencies(crumblo_content crumblo_fonts)
