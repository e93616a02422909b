# vf_library(NAME [DEPENDS lib...] [USES lib...] [EXCLUDE file...])
# One static library per engine folder: every .cpp in the folder and in its
# direct subfolders (generated tables, platform layer) goes in, so adding a file
# never needs a CMake edit. DEPENDS names the libraries whose headers the
# folder's headers include (its users get them too); USES those that only its
# sources include. Keep both to what the includes say.
function(vf_library name)
  cmake_parse_arguments(A "" "" "DEPENDS;USES;EXCLUDE;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp)
  foreach(ex ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPENDS} ${A_LIBS} PRIVATE ${A_USES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPENDS} ${A_LIBS})
  endif()
endfunction()
