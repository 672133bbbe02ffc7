# The connection layer (src/foundation/db) is built below the reading of
# outside SQL (src/foundation/leitura), which uses it: none of its files may
# include one of leitura's. Run as: cmake -DPASTA=<src/foundation/db> -P camadas.cmake
file(GLOB_RECURSE fontes ${PASTA}/*.cpp ${PASTA}/*.h)
if(NOT fontes)
  message(FATAL_ERROR "Nenhum fonte em ${PASTA}")
endif()
set(achados "")
foreach(f IN LISTS fontes)
  file(STRINGS ${f} linhas REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]foundation/leitura/")
  foreach(l IN LISTS linhas)
    string(APPEND achados "${f}: ${l}\n")
  endforeach()
endforeach()
if(achados)
  message(FATAL_ERROR "foundation/db inclui foundation/leitura:\n${achados}")
endif()
