# The window program and the library its tests share with it.
if(NOT VARNEL_BUILD_WINDOW)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets)
include(GNUInstallDirs)

add_library(varnel_window STATIC
  directory_list.cc
  folder_lists.cc
  form1.cc
  form2.cc
  window_look.cc
  window_screen.cc
)
add_library(varnel::window ALIAS varnel_window)
set_target_properties(varnel_window PROPERTIES AUTOMOC ON)
target_link_libraries(varnel_window PUBLIC varnel::run Qt6::Widgets)
qt_add_resources(varnel_window varnel_icons
  PREFIX /varnel
  BASE resources
  FILES resources/varnel-48.png resources/varnel-256.png
)
varnel_warnings(varnel_window)

add_executable(varnel WIN32 main.cc)
target_link_libraries(varnel PRIVATE varnel::window)
varnel_warnings(varnel)

install(TARGETS varnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/varnel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/varnel.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES resources/varnel-256.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME varnel.png)
install(FILES resources/varnel-48.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME varnel.png)
