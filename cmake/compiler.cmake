# The compiler, chosen before project(): clang 16 compiles this code in about a third of g++ 12's
# time. CC/CXX or CMAKE_<LANG>_COMPILER choose another. A folder of the program alone
# (VEYLA_LIBRARIES_FROM) takes the compilers of the full build whose libraries it links.
if(VEYLA_LIBRARIES_FROM AND EXISTS "${VEYLA_LIBRARIES_FROM}/CMakeCache.txt")
  load_cache("${VEYLA_LIBRARIES_FROM}" READ_WITH_PREFIX libraries_
    CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
  set(veyla_c_compiler "${libraries_CMAKE_C_COMPILER}")
  set(veyla_cxx_compiler "${libraries_CMAKE_CXX_COMPILER}")
else()
  set(veyla_c_compiler clang-16)
  set(veyla_cxx_compiler clang++-16)
endif()
# In the cache, where a folder of the program alone reads them.
if(NOT DEFINED CMAKE_C_COMPILER AND NOT DEFINED ENV{CC})
  set(CMAKE_C_COMPILER "${veyla_c_compiler}" CACHE FILEPATH "C compiler")
endif()
if(NOT DEFINED CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  set(CMAKE_CXX_COMPILER "${veyla_cxx_compiler}" CACHE FILEPATH "C++ compiler")
endif()
