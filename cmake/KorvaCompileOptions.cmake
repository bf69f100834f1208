# Warnings and sanitizers shared by every target of the project.
add_library(korva_options INTERFACE)
target_compile_options(korva_options INTERFACE -Wall -Wextra)
target_compile_definitions(korva_options INTERFACE
    QT_NO_KEYWORDS)

if(KORVA_SANITIZE)
    target_compile_options(korva_options INTERFACE
        -fsanitize=${KORVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(korva_options INTERFACE -fsanitize=${KORVA_SANITIZE})
endif()
