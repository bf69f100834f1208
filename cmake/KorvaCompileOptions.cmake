# Warnings and sanitizers shared by every target of the project.
add_library(korva_options INTERFACE)
target_compile_options(korva_options INTERFACE -Wall -Wextra)
# The strict set the clang builds are held to (macOS builds with clang): every conversion that may
# change a value or its sign, shadowed names and what the standard does not allow, as errors.
if(KORVA_STRICT_WARNINGS)
    target_compile_options(korva_options INTERFACE -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
    if(KORVA_STRICT_WARNINGS_FATAL)
        target_compile_options(korva_options INTERFACE -Werror)
    endif()
endif()
target_compile_definitions(korva_options INTERFACE
    QT_NO_KEYWORDS)

if(KORVA_SANITIZE)
    target_compile_options(korva_options INTERFACE
        -fsanitize=${KORVA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(korva_options INTERFACE -fsanitize=${KORVA_SANITIZE})
endif()
