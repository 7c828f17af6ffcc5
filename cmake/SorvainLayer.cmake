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
endfunction()
