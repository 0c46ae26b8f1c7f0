# Fails when a text the sources show has no finished German or French
# translation: lupdate reads src/ into a copy of each catalogue, and every
# message it leaves unfinished is named.
#   cmake -DLUPDATE=... -DSOURCES=<src> -DCATALOGUES=<dir> -DWORK=<dir> -P CheckCatalogues.cmake
set(_missing "")
foreach(_lang de fr)
  set(_copy ${WORK}/velkaro_${_lang}.ts)
  file(COPY_FILE ${CATALOGUES}/velkaro_${_lang}.ts ${_copy})
  execute_process(COMMAND ${LUPDATE} -silent -locations none ${SOURCES} -ts ${_copy}
    RESULT_VARIABLE _result ERROR_QUIET)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "lupdate failed on ${_lang}")
  endif()
  file(READ ${_copy} _text)
  # A semicolon would split the list below.
  string(REPLACE ";" "," _text "${_text}")
  string(REGEX MATCHALL "<name>[^<]*</name>|<message>([^<]|<[^/]|</[^m])*</message>" _parts "${_text}")
  set(_context "")
  foreach(_part IN LISTS _parts)
    if(_part MATCHES "^<name>([^<]*)</name>$")
      set(_context ${CMAKE_MATCH_1})
    elseif(_part MATCHES "type=\"unfinished\"" OR _part MATCHES "<translation></translation>")
      string(REGEX MATCH "<source>[^<]*</source>" _source "${_part}")
      string(APPEND _missing "  ${_lang} ${_context}: ${_source}\n")
    endif()
  endforeach()
endforeach()
if(_missing)
  message(FATAL_ERROR "Texts without a finished translation:\n${_missing}")
endif()
message(STATUS "Every source text has a German and a French translation")
