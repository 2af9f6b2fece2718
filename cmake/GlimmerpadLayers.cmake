# Layers of the source tree: glimmerpad_layer() declares one, glimmerpad_check_layers() checks
# the includes of all of them. Used by VistamarkCore/ and by the layering test's small tree.

# glimmerpad_layer(<name> FOLDERS <folder>... [DEPS <layer>...] [LIBS <library>...])
# The includes are checked once every layer is declared (glimmerpad_check_layers below).
function(glimmerpad_layer name)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;DEPS;LIBS" ${ARGN})
  set(sources)
  set(allowed ${LAYER_FOLDERS})
  foreach(folder ${LAYER_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
                                      ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  foreach(dep ${LAYER_DEPS})
    get_property(dep_allowed GLOBAL PROPERTY GLIMMERPAD_LAYER_FOLDERS_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY GLIMMERPAD_LAYER_FOLDERS_${name} ${allowed})
  set_property(GLOBAL PROPERTY GLIMMERPAD_LAYER_OWN_FOLDERS_${name} ${LAYER_FOLDERS})
  set_property(GLOBAL PROPERTY GLIMMERPAD_LAYER_SOURCES_${name} ${sources})
  set_property(GLOBAL PROPERTY GLIMMERPAD_LAYER_DEPS_${name} ${LAYER_DEPS})
  set_property(GLOBAL APPEND PROPERTY GLIMMERPAD_LAYERS ${name})
  set_property(GLOBAL APPEND PROPERTY GLIMMERPAD_ASSIGNED_FOLDERS ${LAYER_FOLDERS})

  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES AUTORCC ON)
  if(GLIMMERPAD_UNITY)
    # Files batched together share one translation unit; their file-local helpers must differ
    # in name, and GCC's warning about types of anonymous namespaces across them is noise here.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${LAYER_DEPS} ${LAYER_LIBS})
endfunction()

# Where "path", included from `source` (quoted: true/false), lands, as the compiler finds it: a
# quoted include is looked for in the including file's own folder first, then in the include
# root. Sets `out` to the found file relative to the root, or to the path as written (normalised)
# when neither holds it (a library's header).
function(_glimmerpad_resolve_include out source path quoted)
  get_filename_component(own_folder ${source} DIRECTORY)
  set(candidates)
  if(quoted)
    list(APPEND candidates "${own_folder}/${path}")
  endif()
  list(APPEND candidates "${CMAKE_CURRENT_SOURCE_DIR}/${path}")
  foreach(candidate ${candidates})
    cmake_path(NORMAL_PATH candidate)
    if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
      cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${candidate} NORMALIZE inside)
      if(inside)
        file(RELATIVE_PATH found ${CMAKE_CURRENT_SOURCE_DIR} ${candidate})
        set(${out} ${found} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  cmake_path(NORMAL_PATH path OUTPUT_VARIABLE written)
  set(${out} ${written} PARENT_SCOPE)
endfunction()

# The layering, checked over every spelling of an include ("core/Log.h", <core/Log.h>, spaces
# after the #, "x11/X11Connection.h" from platform/, "./annotate/Foo.h"): each include is resolved
# as the compiler resolves it (a quoted one in the including file's folder first, then in the
# include root) and judged by the folder it lands in. A file may include headers of its own
# layer's folders and of the layers it builds on, never one above; no include climbs out of its
# folder with "..". And each layer declares only what it uses: every layer it names is included
# from directly.
function(glimmerpad_check_layers)
  get_property(layers GLOBAL PROPERTY GLIMMERPAD_LAYERS)
  get_property(ours GLOBAL PROPERTY GLIMMERPAD_ASSIGNED_FOLDERS)
  set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
  foreach(name ${layers})
    get_property(sources GLOBAL PROPERTY GLIMMERPAD_LAYER_SOURCES_${name})
    get_property(allowed GLOBAL PROPERTY GLIMMERPAD_LAYER_FOLDERS_${name})
    get_property(deps GLOBAL PROPERTY GLIMMERPAD_LAYER_DEPS_${name})
    set(used_folders)
    foreach(source ${sources})
      if(NOT source MATCHES "\\.(h|cpp)$")
        continue()
      endif()
      file(RELATIVE_PATH shown ${CMAKE_CURRENT_SOURCE_DIR} ${source})
      file(STRINGS ${source} includes REGEX "${include_line}")
      foreach(line ${includes})
        string(REGEX REPLACE "${include_line}.*" "\\2" path "${line}")
        string(REGEX REPLACE "${include_line}.*" "\\1" opening "${line}")
        if(path MATCHES "(^|/)\\.\\.(/|$)")
          message(FATAL_ERROR "${shown} (layer ${name}) includes \"${path}\": name headers from the "
                              "source root (\"core/Log.h\"), never with \"..\"")
        endif()
        if(opening STREQUAL "\"")
          _glimmerpad_resolve_include(resolved ${source} "${path}" TRUE)
        else()
          _glimmerpad_resolve_include(resolved ${source} "${path}" FALSE)
        endif()
        get_filename_component(folder "${resolved}" DIRECTORY)
        if(NOT folder OR NOT folder IN_LIST ours)
          continue()  # a header of its own folder, or of a library
        endif()
        if(NOT folder IN_LIST allowed)
          message(FATAL_ERROR "${shown} (layer ${name}) includes ${folder}/ (\"${path}\"), a layer it "
                              "does not build on (it may use: ${allowed})")
        endif()
        list(APPEND used_folders ${folder})
      endforeach()
    endforeach()
    foreach(dep ${deps})
      get_property(dep_folders GLOBAL PROPERTY GLIMMERPAD_LAYER_OWN_FOLDERS_${dep})
      set(used FALSE)
      foreach(folder ${dep_folders})
        if(folder IN_LIST used_folders)
          set(used TRUE)
        endif()
      endforeach()
      if(NOT used)
        message(FATAL_ERROR "layer ${name} names ${dep} but includes nothing of it: declare only the "
                            "layers a layer uses")
      endif()
    endforeach()
  endforeach()
endfunction()
