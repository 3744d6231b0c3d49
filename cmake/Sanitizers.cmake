# ZIVREL_SANITIZE: ON (or address) for AddressSanitizer + UndefinedBehaviorSanitizer, thread for
# ThreadSanitizer. The two cannot share a build.
if(ZIVREL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(ZV_SANITIZED ZV_SANITIZED_THREAD)
elseif(ZIVREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Code that must know (tests that measure memory or time) asks for this, not the compiler.
  add_compile_definitions(ZV_SANITIZED)
endif()
