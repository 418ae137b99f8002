# pmfax against the virtual line: faxes sent through a virtual modem, and two programs
# reaching one modem by two names.
if(TARGET pelmar_vline_fixture AND TARGET pmfax)
  pelmar_add_test(pmfax_port_interop_tests LABEL interop TIMEOUT 200
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pmfax_port_interop.cpp
    LIBS pelmar_imaging_core pelmar_line pelmar_vline_fixture)
  target_compile_definitions(pmfax_port_interop_tests PRIVATE PMFAX_PROGRAM="$<TARGET_FILE:pmfax>")
  add_dependencies(pmfax_port_interop_tests pmfax)

  pelmar_add_test(pmfax_send_interop_tests LABEL interop TIMEOUT 200
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pmfax_send_interop.cpp
    LIBS pelmar_page_workers pelmar_vline_fixture vline_interop_support)
  target_include_directories(pmfax_send_interop_tests PRIVATE
    ${PROJECT_SOURCE_DIR}/tools/vline/tests)
  target_compile_definitions(pmfax_send_interop_tests PRIVATE PMFAX_PROGRAM="$<TARGET_FILE:pmfax>")
  add_dependencies(pmfax_send_interop_tests pmfax)

  # The delivery server's test also faxes out on the virtual line.
  if(TARGET pmfax_deliver_interop_tests)
    target_link_libraries(pmfax_deliver_interop_tests PRIVATE pelmar_vline_fixture vline_interop_support)
    target_include_directories(pmfax_deliver_interop_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools/vline/tests)
  endif()

  pelmar_add_test(pmfax_voice_interop_tests LABEL interop TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pmfax_voice_interop.cpp
    LIBS pelmar_vline_fixture pelmar_voice)
  target_compile_definitions(pmfax_voice_interop_tests PRIVATE PMFAX_PROGRAM="$<TARGET_FILE:pmfax>")
  add_dependencies(pmfax_voice_interop_tests pmfax pelmar_default_sounds)
endif()
