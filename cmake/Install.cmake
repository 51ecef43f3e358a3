# What `cmake --install` puts where, after the Filesystem Hierarchy Standard below
# CMAKE_INSTALL_PREFIX (default /usr/local; /usr for the Debian package):
#   bin/                              the programs
#   lib/ormandx06/                    the layers' shared libraries and the module library
#   share/ormandx06/                  the Language file and the data dictionary (C_DATA/)
#   share/applications/, share/icons/ the desktop entry and its icon
#   lib/systemd/system/, lib/sysusers.d/  the server's service unit and its system user
# Programs find their libraries through the run path $ORIGIN/../lib/ormandx06 and the
# libraries each other through $ORIGIN, so an installation runs from wherever it is put.
# Every shared library and program the product's folders define is installed; tests, bench
# and build-time tools are not.
include(GNUInstallDirs)

set(ORM_PRODUCT ormandx06)
set(ORM_LIBRARY_DIR ${CMAKE_INSTALL_LIBDIR}/${ORM_PRODUCT})
set(ORM_DATA_DIR ${CMAKE_INSTALL_DATADIR}/${ORM_PRODUCT})
set(ORM_PROGRAMS orm-appserver orm-demo orm-shell)

# The targets of a folder and of every folder below it.
function(orm_collect_targets folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    if(NOT subfolder MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench|tools)(/|$)")
      orm_collect_targets(${subfolder} below)
      list(APPEND targets ${below})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

orm_collect_targets(${CMAKE_SOURCE_DIR} orm_targets)
foreach(target ${orm_targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${ORM_LIBRARY_DIR} NAMELINK_SKIP)
  endif()
endforeach()
foreach(program ${ORM_PROGRAMS})
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ORM_LIBRARY_DIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The generated data the installation's client folder takes.
install(FILES ${CMAKE_BINARY_DIR}/share/Language DESTINATION ${ORM_DATA_DIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/C_DATA DESTINATION ${ORM_DATA_DIR})

# The service unit and the desktop entry name the installed programs. They are written when
# the installation runs, so that they name the prefix it installs to (`--prefix`, and /usr for
# the Debian package), not the one the build was configured with.
install(CODE "
  set(ORM_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/orm-appserver.service.in
                 ${CMAKE_BINARY_DIR}/packaging/orm-appserver.service @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/ormandx06.desktop.in
                 ${CMAKE_BINARY_DIR}/packaging/ormandx06.desktop @ONLY)")
# The server's configuration and data folders are systemd's own (/etc/ormandx06,
# /var/lib/ormandx06) whatever the prefix; its system user comes from sysusers.d.
install(FILES ${CMAKE_BINARY_DIR}/packaging/orm-appserver.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ormandx06.sysusers
        DESTINATION lib/sysusers.d RENAME ${ORM_PRODUCT}.conf)
install(FILES ${CMAKE_BINARY_DIR}/packaging/ormandx06.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ormandx06.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package: `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME ${ORM_PRODUCT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MRP plan maintenance <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MRP plan maintenance screen with its application server")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
include(CPack)
