# Each layer's library exposes only its own headers: a folder in the build tree holds links to
# the headers of src/<folder> (not of its subfolders) under the same path, so sources keep
# including "protocol/Frame.h" while a layer sees nothing of the layers it does not link.
include_guard(GLOBAL)

# sorvain_layer_headers(TARGET FOLDER): FOLDER is relative to src/, e.g. protocol/hid.
function(sorvain_layer_headers target folder)
  string(REPLACE "/" "_" key ${folder})
  set(root ${PROJECT_BINARY_DIR}/layers/${key})
  get_property(linked GLOBAL PROPERTY SORVAIN_LAYER_${key})
  if(NOT linked)
    # Re-globbed at build time, so a new header is linked without touching this file.
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY SORVAIN_LAYER_${key} TRUE)
  endif()
  target_include_directories(${target} PUBLIC ${root})
  sorvain_linked_sources(${target} ${folder})
endfunction()

# sorvain_linked_sources(TARGET FOLDER): the target's sources are compiled from links in a folder
# of their own that holds nothing else, so that an include relative to a source
# ("../app/UiSink.h") finds no header: every include names a layer the target links. Done once
# the folder's CMakeLists.txt has set the sources and their properties.
function(sorvain_linked_sources target folder)
  # A deferred call reads its arguments when it runs: they are written into it now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL _sorvain_link_sources [[${target}]] [[${folder}]])")
endfunction()

function(_sorvain_link_sources target folder)
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  set(root ${PROJECT_BINARY_DIR}/sources/${target}/${folder})
  file(MAKE_DIRECTORY ${root})
  set(compiled)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${sourceDir})
    get_source_file_property(generated ${path} GENERATED)
    if(NOT path MATCHES "\\.cpp$" OR generated)
      list(APPEND compiled ${source})
      continue()
    endif()
    get_filename_component(name ${path} NAME)
    file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES
                     SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(value ${path} ${property})
      if(NOT value STREQUAL "NOTFOUND")
        set_source_files_properties(${root}/${name} PROPERTIES ${property} "${value}")
      endif()
    endforeach()
    list(APPEND compiled ${root}/${name})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${compiled})
endfunction()
