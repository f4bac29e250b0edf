# Makes the page: web/shell.html with the page's script (PAGE) and the worker's (ENGINE, the engine in
# WebAssembly inlined) in their places. cmake -DSHELL=… -DPAGE=… -DENGINE=… -DOUT=… -P page.cmake
file(READ ${SHELL} shell)
file(READ ${PAGE} page)
file(READ ${ENGINE} engine)
# The worker's script sits in a <script type="text/plain"> element until the page makes its worker of
# it: it must not close that element.
string(FIND "${engine}" "</script" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${ENGINE} holds </script: it cannot be inlined")
endif()
string(REPLACE "{{{ ENGINE_SCRIPT }}}" "${engine}" shell "${shell}")
string(REPLACE "{{{ PAGE_SCRIPT }}}" "${page}" shell "${shell}")
file(WRITE ${OUT} "${shell}")
