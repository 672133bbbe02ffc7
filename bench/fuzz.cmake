# libFuzzer targets (clang only): cmake -DVARDO_FUZZ=ON with CXX=clang++.
option(VARDO_FUZZ "Build the libFuzzer targets" OFF)
if(VARDO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VARDO_FUZZ needs clang")
  endif()
  # The exchange's parsing sources are compiled into the target so that they
  # carry the fuzzer's coverage instrumentation.
  set(fuzz_src
    ${CMAKE_SOURCE_DIR}/src/exchange/cityhallexchange.cpp
    ${CMAKE_SOURCE_DIR}/src/exchange/importaretorno.cpp
    ${CMAKE_SOURCE_DIR}/src/exchange/leitorpacote.cpp
    ${CMAKE_SOURCE_DIR}/src/exchange/memtable.cpp
    ${CMAKE_SOURCE_DIR}/src/exchange/pacote.cpp
    ${CMAKE_SOURCE_DIR}/src/exchange/regrasretorno.cpp)
  add_executable(fuzz_retorno ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_retorno.cpp ${fuzz_src})
  target_compile_options(fuzz_retorno PRIVATE -fsanitize=fuzzer,address,undefined -g)
  target_link_options(fuzz_retorno PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_retorno PRIVATE foundation)
  # The report definition loader and the paginator behind it.
  file(GLOB fuzz_motor ${CMAKE_SOURCE_DIR}/src/reports/motor/*.cpp)
  add_executable(fuzz_definicao ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_definicao.cpp ${fuzz_motor})
  target_include_directories(fuzz_definicao PRIVATE ${CMAKE_SOURCE_DIR}/tests/reports)
  target_compile_options(fuzz_definicao PRIVATE -fsanitize=fuzzer,address,undefined -g)
  target_link_options(fuzz_definicao PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_definicao PRIVATE foundation Qt6::Gui Qt6::Qml ${ZINT_LIB} ${XLSXWRITER_LIB})
endif()
