# varnolt_add_test(NAME <name> SOURCES <files...> LIBS <targets...>
#                  [TIMEOUT <seconds>] [ENV <VAR=value...>] [UMOCKDEV] [LABELS <labels...>])
# Builds one Qt Test executable and registers it with CTest. Window tests run
# on the offscreen platform; UMOCKDEV runs the test under umockdev's preload
# library so libudev and libusb see its test beds.
#
# The label "threads" (the tests ThreadSanitizer runs) goes to every test
# that starts a thread: given in LABELS, and added here to the tests whose
# threads come with what they use: the main window (varnolt_app), whose USB
# reader is a thread, and umockdev, whose test bed answers on a worker
# thread.
function(varnolt_add_test)
  cmake_parse_arguments(T "UMOCKDEV" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
  if(T_UMOCKDEV)
    find_program(UMOCKDEV_WRAPPER umockdev-wrapper REQUIRED)
    add_test(NAME ${T_NAME} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${VARNOLT_TEST_ENV};${T_ENV}")
  if(T_UMOCKDEV AND VARNOLT_ASAN)
    # The preload library comes before the ASan runtime in the library list;
    # ASan works all the same once it stops insisting on being first.
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
                         "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
  endif()
  if(T_UMOCKDEV OR varnolt_app IN_LIST T_LIBS)
    list(APPEND T_LABELS threads)
    list(REMOVE_DUPLICATES T_LABELS)
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# so each area keeps its own list of tests or benchmarks.
function(varnolt_add_child_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
