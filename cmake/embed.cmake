# tulvitv_embed(target name file): carries `file` inside the program. The bytes are reachable as
# tulvitv::embedded::<name>() (declared in the generated header "embedded/<name>.hpp") and are
# followed by one NUL byte that the view does not include, so text tables can be read as C strings.
function(tulvitv_embed target name file)
  set(gen ${CMAKE_BINARY_DIR}/generated/embedded)
  file(MAKE_DIRECTORY ${gen})
  file(WRITE ${gen}/${name}.hpp.in
"#pragma once
#include <string_view>
namespace tulvitv::embedded {
std::string_view ${name}();
}
")
  configure_file(${gen}/${name}.hpp.in ${gen}/${name}.hpp COPYONLY)
  file(WRITE ${gen}/${name}.cpp.in
"#include \"embedded/${name}.hpp\"
asm(\".section .rodata\\n\"
    \".balign 16\\n\"
    \"tulvitv_embed_${name}_begin:\\n\"
    \".incbin \\\"${file}\\\"\\n\"
    \"tulvitv_embed_${name}_end:\\n\"
    \".byte 0\\n\"
    \".previous\\n\");
extern \"C\" const char tulvitv_embed_${name}_begin[];
extern \"C\" const char tulvitv_embed_${name}_end[];
namespace tulvitv::embedded {
std::string_view ${name}() {
  return {tulvitv_embed_${name}_begin,
          static_cast<std::size_t>(tulvitv_embed_${name}_end - tulvitv_embed_${name}_begin)};
}
}
")
  configure_file(${gen}/${name}.cpp.in ${gen}/${name}.cpp COPYONLY)
  target_sources(${target} PRIVATE ${gen}/${name}.cpp)
  set_source_files_properties(${gen}/${name}.cpp PROPERTIES OBJECT_DEPENDS ${file})
endfunction()
