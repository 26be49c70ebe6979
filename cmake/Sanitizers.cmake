if(VELMORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VELMORA_FUZZ)
    # Coverage for libFuzzer in every object; only the harnesses link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
