if(ZIVREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Code that must know (tests that measure memory or time) asks for this, not the compiler.
  add_compile_definitions(ZV_SANITIZED)
endif()
