# cmake -DSHELL=shell.html -DOUT=index.html -DSCRIPT=crumblo.js -P page.cmake
# The page shell with its script in place of {{{ SCRIPT }}}, as emscripten's
# own shell files have it.
file(READ ${SHELL} text)
string(FIND "${text}" "{{{ SCRIPT }}}" at)
if(at LESS 0)
  message(FATAL_ERROR "${SHELL} has no {{{ SCRIPT }}} for the game's script")
endif()
string(REPLACE "{{{ SCRIPT }}}" "<script async type=\"text/javascript\" src=\"${SCRIPT}\"></script>" text "${text}")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
