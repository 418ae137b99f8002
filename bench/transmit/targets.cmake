if(TARGET pelmar_vline_fixture AND TARGET vline_interop_support)
  find_package(benchmark REQUIRED)
  add_executable(transmit_call_bench ${CMAKE_CURRENT_LIST_DIR}/call_time_bench.cpp)
  target_link_libraries(transmit_call_bench PRIVATE pelmar_engine pelmar_vline_fixture
                        vline_interop_support pelmar_testing benchmark::benchmark)
  target_include_directories(transmit_call_bench PRIVATE ${PROJECT_SOURCE_DIR}/tools/vline/tests)
endif()
