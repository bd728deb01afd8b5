# Applied per target so that Qt's generated sources (moc, qml registration) are not judged by it.
function(orvell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wcast-qual -Wformat=2)
  if(ORVELL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
