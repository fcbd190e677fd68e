# Warnings apply to our own targets only, never to the libraries we use.
function(halvex_warnings target)
  if(MSVC)
    # /permissive- for standard conformance, /utf-8 because our sources and
    # texts are UTF-8 ("▶  START"), /Zc:__cplusplus for libraries that look at it.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8 /Zc:__cplusplus)
    if(HALVEX_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(HALVEX_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
