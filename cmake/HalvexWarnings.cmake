# Warnings apply to our own targets only, never to the libraries we use.
function(halvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(HALVEX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
