# Run by `cmake --install` once the program component is in place: marks the program folder as
# Veyla's own with the list of what this installation laid down there (src/update/program_mark.hpp
# reads it), so that an update moves and tidies only such a folder.
set(folder "${CMAKE_INSTALL_PREFIX}/${VEYLA_PROGRAM_DIR}")
cmake_path(NORMAL_PATH folder)
set(mark "${folder}/.veyla-files")

set(laid_down "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  cmake_path(IS_PREFIX folder "${file}" NORMALIZE inside)
  if(inside AND NOT file STREQUAL mark)
    file(RELATIVE_PATH name "${folder}" "${file}")
    list(APPEND laid_down "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES laid_down)
list(SORT laid_down)
list(JOIN laid_down "\n" lines)

message(STATUS "Marking: $ENV{DESTDIR}${mark}")
file(WRITE "$ENV{DESTDIR}${mark}" "veyla program folder\n${lines}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${mark}")
