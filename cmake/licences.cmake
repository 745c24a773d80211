# tulvitv_licences(out): writes the program's licence document to `out` at configure time: a title
# line, then for each library the program is built with (and for its fonts) a section set apart by
# lines of "=", holding the Debian package's copyright file or the font licence. Every line ends
# with a line feed. The notice shown before it (src/app/apppages_ui/rules.cpp) lists the same
# components.
function(tulvitv_licences out)
  set(rule "================================================================================")
  set(doc "TulviTV for Linux: open-source licences\n")
  # component name, Debian package whose copyright file holds its notices
  set(parts
    "Dear ImGui" libimgui-dev
    "SDL 2" libsdl2-2.0-0
    "libcurl" libcurl4
    "OpenSSL" libssl3
    "libsodium" libsodium23
    "Argon2" libargon2-1
    "Expat" libexpat1
    "zlib" zlib1g
    "stb" libstb0
    "ICU" libicu72
    "QR Code generator" libqrcodegencpp1
    "JSON for Modern C++" nlohmann-json3-dev
    "{fmt}" libfmt9
    "simdjson" libsimdjson14
    "libwebp" libwebp7
    "libglvnd (OpenGL)" libgl1
    "GCC runtime libraries (libgcc, libstdc++)" libstdc++6)
  list(LENGTH parts n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET parts ${i} name)
    list(GET parts ${j} pkg)
    set(file /usr/share/doc/${pkg}/copyright)
    string(APPEND doc "\n${rule}\n${name} (Debian package ${pkg})\n${rule}\n\n")
    if(EXISTS ${file})
      file(READ ${file} body)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    else()
      set(body "The copyright file of this package was not found on the build machine.\n")
    endif()
    string(APPEND doc "${body}")
    if(NOT doc MATCHES "\n$")
      string(APPEND doc "\n")
    endif()
  endforeach()
  file(READ ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt ofl)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt)
  string(APPEND doc "\n${rule}\nBarlow Condensed fonts (assets/fonts)\n${rule}\n\n${ofl}")
  if(NOT doc MATCHES "\n$")
    string(APPEND doc "\n")
  endif()
  # Carriage returns of files written elsewhere would show as boxes.
  string(REPLACE "\r" "" doc "${doc}")
  file(WRITE ${out}.tmp "${doc}")
  configure_file(${out}.tmp ${out} COPYONLY)
endfunction()
