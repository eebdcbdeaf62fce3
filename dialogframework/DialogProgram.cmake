# dfw_add_dialog_program(<name> SOURCES <sources…> ARTWORK <files…> [LIBRARIES <libraries…>])
#
# A Windows program over the dialog framework: <name>.exe from its sources and its resource
# script <name>.rc (in the calling folder, with its resource.h). The pictures and icons that
# the script names (ARTWORK) are drawn at build time by tools/artwork/make_artwork.py, and the
# manifest <name>.manifest.in is configured for the target's architecture; both land in the
# folder the resource compiler searches. The caller enables the RC language first.
function(dfw_add_dialog_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;ARTWORK;LIBRARIES")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  set(artwork_dir ${CMAKE_CURRENT_BINARY_DIR}/artwork)
  set(artwork_script ${PROJECT_SOURCE_DIR}/tools/artwork/make_artwork.py)
  list(TRANSFORM arg_ARTWORK PREPEND ${artwork_dir}/ OUTPUT_VARIABLE artwork_files)
  add_custom_command(
    OUTPUT ${artwork_files}
    COMMAND Python3::Interpreter ${artwork_script} ${artwork_dir}
    DEPENDS ${artwork_script}
    COMMENT "Drawing ${name}'s pictures")

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(MANIFEST_ARCHITECTURE amd64)
  else()
    set(MANIFEST_ARCHITECTURE x86)
  endif()
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/${name}.manifest.in ${artwork_dir}/${name}.manifest @ONLY)

  add_executable(${name} WIN32 ${arg_SOURCES} ${name}.rc ${artwork_files})
  set_source_files_properties(${name}.rc PROPERTIES
    OBJECT_DEPENDS "${artwork_files};${artwork_dir}/${name}.manifest")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${artwork_dir})
  target_link_libraries(${name} PRIVATE dialogframework ${arg_LIBRARIES})
endfunction()
