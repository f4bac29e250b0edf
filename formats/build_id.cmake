# Writes build_id.cpp: which source this build was made from. In a git work tree, the commit ("git
# SHA", with "+changes" when files differ from it); elsewhere (a source archive), the SHA-256 of the
# source files' names and contents ("source sha256:HASH"). Run at every build; the file is replaced
# only when the text changes, so that an unchanged source rebuilds nothing.
#   cmake -DSOURCE=dir -DOUT=file -P build_id.cmake
execute_process(COMMAND git -C "${SOURCE}" rev-parse HEAD OUTPUT_VARIABLE commit RESULT_VARIABLE no_git
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(no_git EQUAL 0)
  execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no OUTPUT_VARIABLE changes
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(id "git ${commit}")
  if(NOT changes STREQUAL "")
    set(id "${id}+changes")
  endif()
else()
  file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*.cpp" "${SOURCE}/*.h" "${SOURCE}/*.c" "${SOURCE}/*.py"
       "${SOURCE}/*.cmake" "${SOURCE}/CMakeLists.txt")
  list(FILTER files EXCLUDE REGEX "^build")
  list(SORT files)
  set(all "")
  foreach(f IN LISTS files)
    file(SHA256 "${SOURCE}/${f}" h)
    string(APPEND all "${f} ${h}\n")
  endforeach()
  string(SHA256 digest "${all}")
  set(id "source sha256:${digest}")
endif()
set(text "// Made by formats/build_id.cmake at build time: the source this build was made from.\n#include \"formats/build_id.h\"\nconst char* veltrane::formats::BuildId() { return \"${id}\"; }\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
