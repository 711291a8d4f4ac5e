# The browser build (em++): its libraries, built by scripts/web.sh from
# Debian's source packages into CRUMBLO_WEB_PREFIX, and the page it makes.
# emscripten's own ports (-sUSE_SDL=2 and the like) would be downloaded, so
# every library is linked by its full path instead.
if(NOT CRUMBLO_WEB_PREFIX)
  message(FATAL_ERROR "The browser build needs CRUMBLO_WEB_PREFIX, the libraries' folder: build it with scripts/web.sh")
endif()
set(CRUMBLO_WEB_OUT ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page goes (index.html, crumblo.js, .wasm, .data)")
set(web_lib ${CRUMBLO_WEB_PREFIX}/lib)
foreach(lib SDL2 SDL2_mixer BulletDynamics BulletCollision LinearMath sqlite3)
  if(NOT EXISTS ${web_lib}/lib${lib}.a)
    message(FATAL_ERROR "${web_lib}/lib${lib}.a is missing: scripts/web.sh builds it")
  endif()
endforeach()

# C++ exceptions carry broken content's errors to the front end.
add_compile_options(-fexceptions)
# libc++ 13 keeps coroutines under std::experimental (engine/core/coroutine.hpp).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

add_library(crumblo_platform_libs INTERFACE)
# The header-only libraries (nlohmann-json, glm, stb) are the native packages',
# reached through the prefix so that no other system header comes along.
target_include_directories(crumblo_platform_libs SYSTEM INTERFACE
  ${CRUMBLO_WEB_PREFIX}/include ${CRUMBLO_WEB_PREFIX}/include/SDL2 ${CRUMBLO_WEB_PREFIX}/include/bullet
  ${CRUMBLO_WEB_PREFIX}/include/native)
target_link_libraries(crumblo_platform_libs INTERFACE
  ${web_lib}/libSDL2_mixer.a ${web_lib}/libSDL2.a
  ${web_lib}/libBulletDynamics.a ${web_lib}/libBulletCollision.a ${web_lib}/libLinearMath.a
  ${web_lib}/libsqlite3.a)
target_compile_definitions(crumblo_platform_libs INTERFACE CRUMBLO_WEB=1)

# The page: crumblo.js, .wasm and .data beside index.html, made from the page
# shell in web/ with the script put in its place.
function(crumblo_web_page target)
  set(out ${CRUMBLO_WEB_OUT})
  set(pre ${CMAKE_SOURCE_DIR}/engine/platform/web/crumblo_pre.js)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${out})
  set(link
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=[UTF8ToString]
    # SDL's audio and main loop call these from their JavaScript; a build of
    # SDL that is not emscripten's port has to ask for them. In a file, since
    # their names start with a $ that no shell should see.
    @${CMAKE_SOURCE_DIR}/cmake/web/link_library_funcs.rsp
    "SHELL:--pre-js ${pre}"
    # (SHELL: keeps CMake from folding the repeated option into one)
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
    "SHELL:--preload-file ${CMAKE_BINARY_DIR}/content@/built"
    "SHELL:--exclude-file *.md")
  target_link_options(${target} PRIVATE ${link})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${pre})
  # A change to any content file packs the data again.
  file(GLOB_RECURSE packed CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${packed})

  if(EXISTS ${CMAKE_SOURCE_DIR}/web/shell.html)
    set(shell ${CMAKE_SOURCE_DIR}/web/shell.html)
  else()
    set(shell ${CMAKE_SOURCE_DIR}/engine/platform/web/shell.html)
  endif()
  add_custom_command(OUTPUT ${out}/index.html
    COMMAND ${CMAKE_COMMAND} -DSHELL=${shell} -DOUT=${out}/index.html -DSCRIPT=crumblo.js
      -P ${CMAKE_SOURCE_DIR}/cmake/web/page.cmake
    DEPENDS ${shell} ${CMAKE_SOURCE_DIR}/cmake/web/page.cmake
    COMMENT "Making the page" VERBATIM)
  add_custom_target(crumblo_page ALL DEPENDS ${out}/index.html)
  add_dependencies(crumblo_page ${target})
endfunction()
