# The kit's one version: project(VERSION) in the top-level CMakeLists.txt. Programs print
# it with --version, the Windows version resources carry it, debian/changelog must match
# it (tests/packaging) and the Windows archive is named after it.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(VX_VERSION_${part} ${PROJECT_VERSION_${part}})
  if(VX_VERSION_${part} STREQUAL "")
    set(VX_VERSION_${part} 0)
  endif()
endforeach()
# Windows wants four numbers (version resources, manifests).
set(VX_VERSION_WINDOWS ${VX_VERSION_MAJOR}.${VX_VERSION_MINOR}.${VX_VERSION_PATCH}.${VX_VERSION_TWEAK})
configure_file(${CMAKE_CURRENT_LIST_DIR}/vx_version.h.in ${PROJECT_BINARY_DIR}/generated/vx_version.h @ONLY)
add_library(vxversion INTERFACE)
target_include_directories(vxversion INTERFACE ${PROJECT_BINARY_DIR}/generated)
