# The program's libraries imported from VEYLA_LIBRARIES_FROM, a full build folder of this same
# source (its export of them: veyla-libraries.cmake). They are linked as that folder holds them:
# build them there first.
set(libraries_file "${VEYLA_LIBRARIES_FROM}/veyla-libraries.cmake")
if(NOT EXISTS "${libraries_file}")
  message(FATAL_ERROR "VEYLA_LIBRARIES_FROM: ${VEYLA_LIBRARIES_FROM} is not a full build folder "
    "of Veyla (it has no veyla-libraries.cmake)")
endif()
load_cache("${VEYLA_LIBRARIES_FROM}" READ_WITH_PREFIX libraries_
  CMAKE_HOME_DIRECTORY CMAKE_BUILD_TYPE)

# The program's own files must see the headers the libraries were compiled with.
file(REAL_PATH "${libraries_CMAKE_HOME_DIRECTORY}" libraries_source)
file(REAL_PATH "${PROJECT_SOURCE_DIR}" own_source)
if(NOT libraries_source STREQUAL own_source)
  message(FATAL_ERROR "VEYLA_LIBRARIES_FROM: ${VEYLA_LIBRARIES_FROM} is built from "
    "${libraries_source}, not from this source folder ${own_source}")
endif()

# Their build type, unless this folder was given one.
if("$CACHE{CMAKE_BUILD_TYPE}" STREQUAL "" AND NOT libraries_CMAKE_BUILD_TYPE STREQUAL "")
  set(CMAKE_BUILD_TYPE "${libraries_CMAKE_BUILD_TYPE}" CACHE STRING "Build type" FORCE)
  set(CMAKE_BUILD_TYPE "${libraries_CMAKE_BUILD_TYPE}")
endif()

include("${libraries_file}")
get_target_property(libraries_type veyla_app IMPORTED_CONFIGURATIONS)
string(TOUPPER "${CMAKE_BUILD_TYPE}" own_type)
if(NOT libraries_type STREQUAL own_type)
  message(FATAL_ERROR "VEYLA_LIBRARIES_FROM: the libraries in ${VEYLA_LIBRARIES_FROM} are built "
    "as ${libraries_type}, this folder as ${own_type}: configure it without "
    "CMAKE_BUILD_TYPE to take theirs")
endif()
