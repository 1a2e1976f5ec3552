# Finds libxcb and its XFixes extension, which the desktop clipboard bridge speaks X11 through,
# as the imported targets KuvamoXCB::xcb and KuvamoXCB::xfixes (xfixes links xcb). Installed with
# the package configuration, so that a project using the package finds them on its own machine.
include(FindPackageHandleStandardArgs)

find_path(KuvamoXCB_INCLUDE_DIR xcb/xcb.h)
find_path(KuvamoXCB_XFIXES_INCLUDE_DIR xcb/xfixes.h)
find_library(KuvamoXCB_LIBRARY xcb)
find_library(KuvamoXCB_XFIXES_LIBRARY xcb-xfixes)
mark_as_advanced(KuvamoXCB_INCLUDE_DIR KuvamoXCB_XFIXES_INCLUDE_DIR KuvamoXCB_LIBRARY
                 KuvamoXCB_XFIXES_LIBRARY)

find_package_handle_standard_args(KuvamoXCB
  REQUIRED_VARS KuvamoXCB_LIBRARY KuvamoXCB_INCLUDE_DIR KuvamoXCB_XFIXES_LIBRARY
                KuvamoXCB_XFIXES_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "the xcb and xcb-xfixes headers and libraries (Debian: libxcb1-dev libxcb-xfixes0-dev)")

if(KuvamoXCB_FOUND AND NOT TARGET KuvamoXCB::xcb)
  add_library(KuvamoXCB::xcb UNKNOWN IMPORTED)
  set_target_properties(KuvamoXCB::xcb PROPERTIES
    IMPORTED_LOCATION "${KuvamoXCB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KuvamoXCB_INCLUDE_DIR}")
  add_library(KuvamoXCB::xfixes UNKNOWN IMPORTED)
  set_target_properties(KuvamoXCB::xfixes PROPERTIES
    IMPORTED_LOCATION "${KuvamoXCB_XFIXES_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KuvamoXCB_XFIXES_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES KuvamoXCB::xcb)
endif()
