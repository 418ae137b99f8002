# Run at the end of the top-level configuration, once the tools (the virtual line) are known:
# faxes sent by the engine to the fax machines on the virtual line.
if(TARGET pelmar_vline_fixture AND TARGET vline_interop_support)
  pelmar_add_test(transmit_interop_tests LABEL interop TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/transmit_vline_interop.cpp
    LIBS pelmar_engine pelmar_test_modem pelmar_vline_fixture vline_interop_support)
  target_include_directories(transmit_interop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..
    ${PROJECT_SOURCE_DIR}/tools/vline/tests)
endif()

if(TARGET pelmar_vline_fixture AND TARGET pmfax)
  pelmar_add_test(pmfax_send_interop_tests LABEL interop TIMEOUT 200
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pmfax_send_interop.cpp
    LIBS pelmar_page_workers pelmar_vline_fixture)
  target_compile_definitions(pmfax_send_interop_tests PRIVATE PMFAX_PROGRAM="$<TARGET_FILE:pmfax>")
  add_dependencies(pmfax_send_interop_tests pmfax)
endif()
