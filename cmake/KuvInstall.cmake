# What `cmake --install` puts under a prefix, in two components:
#   kuv5       the runtime package and the platform's layers (kuvamo::kuv5, kuvamo::platform,
#              kuvamo::platform_<layer>) with their public headers under include/kuvamo
#   kuvdesign  the design-time package (kuvamo::kuvdesign, its headers under include/kuvamo/design,
#              and the plug-in kuv.bpl) for projects that register components in the headless
#              designer host
# and a package configuration for find_package(kuvamo [COMPONENTS kuvdesign]) that finds the
# outside libraries again on the machine that uses it, so the prefix can be moved.
#
# Public headers are the units' umbrella headers and their folders, the platform's layers and
# the design-time package's folder, less the headers marked private to their folder ("Private
# to ..." in the comment before #pragma once); .ci/check_layers keeps public headers from
# including private ones.

set(KUV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kuvamo)
set(KUV_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/kuvamo)

# The headers under ROOT (relative paths, in OUT) whose leading comment marks them private.
function(kuv_private_headers ROOT OUT)
  file(GLOB_RECURSE headers RELATIVE ${ROOT} CONFIGURE_DEPENDS ${ROOT}/*.h)
  set(result)
  foreach(header ${headers})
    file(READ ${ROOT}/${header} text LIMIT 1024)
    string(FIND "${text}" "#pragma once" end)
    if(end GREATER_EQUAL 0)
      string(SUBSTRING "${text}" 0 ${end} text)
    endif()
    string(TOLOWER "${text}" text)
    if(text MATCHES "private to")
      list(APPEND result ${header})
    endif()
  endforeach()
  set(${OUT} ${result} PARENT_SCOPE)
endfunction()

# install(DIRECTORY ...) arguments that leave out the private headers of ROOT.
function(kuv_exclude_private ROOT OUT)
  kuv_private_headers(${ROOT} private)
  set(result)
  foreach(header ${private})
    string(REPLACE "." "\\." pattern "${header}")
    list(APPEND result REGEX "/${pattern}$" EXCLUDE)
  endforeach()
  set(${OUT} ${result} PARENT_SCOPE)
endfunction()

# The runtime package.
set_target_properties(kuv5 PROPERTIES EXPORT_NAME kuv5)
install(TARGETS kuv5 kuvplatform ${KUV_PLATFORM_TARGETS} EXPORT kuvamoTargets COMPONENT kuv5
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
kuv_exclude_private(${CMAKE_SOURCE_DIR}/platform platform_private)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/ DESTINATION ${KUV_INSTALL_HEADERDIR} COMPONENT kuv5
  FILES_MATCHING PATTERN "*.h" ${platform_private})
file(GLOB KUV_UMBRELLA_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
install(FILES ${KUV_UMBRELLA_HEADERS} DESTINATION ${KUV_INSTALL_HEADERDIR} COMPONENT kuv5)
kuv_exclude_private(${CMAKE_SOURCE_DIR}/src src_private)
file(GLOB KUV_SRC_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*)
foreach(dir ${KUV_SRC_DIRS})
  get_filename_component(name ${dir} NAME)
  if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "setup")
    continue()
  endif()
  # design/ is the design-time package's; every other folder is a unit's.
  if(name STREQUAL "design")
    set(component kuvdesign)
  else()
    set(component kuv5)
  endif()
  install(DIRECTORY ${dir} DESTINATION ${KUV_INSTALL_HEADERDIR} COMPONENT ${component}
    FILES_MATCHING PATTERN "*.h" ${src_private})
endforeach()
install(EXPORT kuvamoTargets NAMESPACE kuvamo:: DESTINATION ${KUV_INSTALL_CMAKEDIR}
  COMPONENT kuv5)

# The design-time package.
if(TARGET kuvdesignlib)
  set_target_properties(kuvdesignlib PROPERTIES EXPORT_NAME kuvdesign)
  install(TARGETS kuvdesignlib EXPORT kuvamoDesignTargets COMPONENT kuvdesign
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(TARGETS kuv COMPONENT kuvdesign
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT kuvamoDesignTargets NAMESPACE kuvamo:: DESTINATION ${KUV_INSTALL_CMAKEDIR}
    COMPONENT kuvdesign)
endif()

# The package configuration, its version, and the find modules it uses.
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kuvamoConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kuvamoConfig.cmake INSTALL_DESTINATION ${KUV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kuvamoConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kuvamoConfig.cmake ${CMAKE_BINARY_DIR}/kuvamoConfigVersion.cmake
  ${CMAKE_SOURCE_DIR}/cmake/FindKuvamoXCB.cmake
  DESTINATION ${KUV_INSTALL_CMAKEDIR} COMPONENT kuv5)
