# Qt Test programs for the two windows, run without a display.
if(NOT VARNEL_BUILD_WINDOW)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

function(varnel_window_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE varnel::window varnel_test_support Qt6::Test)
  varnel_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

varnel_window_test(form1_test app/form1_test.cc app/message_answerer.cc)
varnel_window_test(form2_test app/form2_test.cc)
