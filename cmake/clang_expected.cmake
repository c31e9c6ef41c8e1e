# clang 16 has what libstdc++ 12's <expected> needs but still announces an older concepts level,
# under which the header declares nothing.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 17)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts>"
                      "$<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>")
endif()
