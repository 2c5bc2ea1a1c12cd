# quobrel_engine_library(NAME DEPENDS ...): the engine subsystem of the calling folder as the static
# library NAME from every .cpp there, linking the libraries it may include from.
function(quobrel_engine_library name)
  cmake_parse_arguments(L "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${L_DEPENDS})
endfunction()
