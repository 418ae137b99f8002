# Run at the end of the top-level configuration, once the tools (the virtual line) are known:
# the T.30 frames against a real fax machine on the virtual line.
if(TARGET pelmar_vline_fixture)
  pelmar_add_test(t30_interop_tests LABEL interop TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/t30_vline_interop.cpp
    LIBS pelmar_engine pelmar_test_modem pelmar_vline_fixture)
  target_include_directories(t30_interop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
endif()
