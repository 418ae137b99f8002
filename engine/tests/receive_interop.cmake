# Fax reception against the virtual line's calling fax machine and against efax, in real
# time. Included at the end of the top-level configuration, once the tools are known.
if(TARGET vline_interop_support)
  pelmar_add_test(receive_interop_tests LABEL interop TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/interop/receive_interop_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/interop/receive_rig.cpp
    LIBS pelmar_engine pelmar_test_modem vline_interop_support)
  target_include_directories(receive_interop_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${PROJECT_SOURCE_DIR}/tools/vline/tests)
endif()
