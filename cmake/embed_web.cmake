# Writes the studio's page files into a C++ header as raw string literals, so
# the program serves them without any file beside it:
#   cmake -DOUTPUT=studio_web.inc -DINPUTS="index.html|studio.css|studio.js" -P embed_web.cmake
# Each file becomes `const char web_<name>_<ext>[] = R"qvweb(...)qvweb";`.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(content "// Generated from studio/web/ by cmake/embed_web.cmake; do not edit.\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  string(MAKE_C_IDENTIFIER "web_${name}" identifier)
  file(READ "${input}" text)
  string(FIND "${text}" ")qvweb\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${input} holds the raw-string delimiter )qvweb\"")
  endif()
  string(APPEND content "inline constexpr char ${identifier}[] = R\"qvweb(${text})qvweb\";\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${content}")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")
