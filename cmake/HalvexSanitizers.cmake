# Sanitizers go on every target so that our libraries and tests agree.
if(HALVEX_SANITIZE)
  add_compile_options(-fsanitize=${HALVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${HALVEX_SANITIZE})
endif()
if(HALVEX_BUILD_FUZZ)
  # Libraries get coverage instrumentation; each fuzz target links the fuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
