# Warnings in our own code; third-party headers come in as system includes. With ZT_WERROR
# (our scripts and CI turn it on) every warning is an error; a plain build only reports them.
function(zt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow $<$<BOOL:${ZT_WERROR}>:-Werror>)
endfunction()

# The .cpp files of the given folders; a folder without any yet gets an empty placeholder
# so that the layer's target exists from the start.
function(zt_glob_sources out_var name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp)
    file(WRITE ${placeholder} "// ${name} has no sources yet.\n")
    set(sources ${placeholder})
  endif()
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
