# Writes OUTPUT as a header comment and one MACRO(name) line per name, and
# leaves the file alone (its time stamp too) when it already holds that text,
# so that what depends on it is not rebuilt for nothing.  For scripts run
# with cmake -P.
function(cvn_write_list output comment macro names)
  set(text "/* ${comment} */\n")
  foreach(name IN LISTS names)
    string(APPEND text "${macro}(${name})\n")
  endforeach()
  if(EXISTS ${output})
    file(READ ${output} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${output} "${text}")
endfunction()
