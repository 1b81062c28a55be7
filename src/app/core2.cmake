# Set-up, the notification-area icon and menu, monitors and docking, showing and hiding the panel
# and its window events.
ombrelute_library(app_core2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_folder.cpp ${CMAKE_CURRENT_LIST_DIR}/monitors.cpp
          ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp ${CMAKE_CURRENT_LIST_DIR}/tray_menu.cpp
          ${CMAKE_CURRENT_LIST_DIR}/window_events.cpp ${CMAKE_CURRENT_LIST_DIR}/setup.cpp
  DEPS shell perf_diag data_backup window_guard config PNG::PNG)

ombrelute_test(app_core2_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_core2_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/data_folder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/monitors_test.cpp ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tray_menu_test.cpp ${CMAKE_CURRENT_LIST_DIR}/window_events_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/setup_test.cpp
  DEPS app_core2 shell_headless)
