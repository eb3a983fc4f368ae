# Run by `cmake --install`: writes the desktop entries, the autostart entry
# and the input method's IBus component with the paths of the installed
# programs (the prefix is known only now: `cmake --install --prefix`), and
# installs the default English data when it has been built.
#
# Set before this script runs: TAVIX_PACKAGING_SOURCE (this folder),
# TAVIX_PACKAGING_BINARY (a scratch folder of the build tree) and
# TAVIX_DATA_DIR (the generated data, tools/build_data.sh).

set(bin "${CMAKE_INSTALL_PREFIX}/bin")

# A program path as the first word of a desktop entry's Exec value: quoted
# when it holds a reserved character, with '"', '`', '$' and '\' escaped
# inside the quotes and '%' doubled; then the file's own escaping of '\'.
function(tavix_exec_value path out)
  set(arg "${path}")
  string(REPLACE "%" "%%" arg "${arg}")
  if(arg MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "\\" "\\\\" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# A program path as the command of the component's <exec> element: quoted
# for the daemon's shell-like splitting, then escaped for XML.
function(tavix_xml_exec path out)
  set(arg "${path}")
  if(arg MATCHES "[^A-Za-z0-9_./+-]")
    string(REPLACE "'" "'\\''" arg "${arg}")
    set(arg "'${arg}'")
  endif()
  string(REPLACE "&" "&amp;" arg "${arg}")
  string(REPLACE "<" "&lt;" arg "${arg}")
  string(REPLACE ">" "&gt;" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

tavix_exec_value("${bin}/Tavix" TAVIX_EXEC_TAVIX)
tavix_exec_value("${bin}/TavixPDFViewer" TAVIX_EXEC_READER)
tavix_xml_exec("${bin}/TVXIME" TAVIX_EXEC_IME)

# A scratch folder of this prefix's own: installs into two prefixes from one
# build tree at the same time (the install tests do) must not write each
# other's entries.
string(MD5 prefixKey "${CMAKE_INSTALL_PREFIX}")
set(out "${TAVIX_PACKAGING_BINARY}/entries-${prefixKey}")
file(MAKE_DIRECTORY "${out}")
foreach(name tavix.desktop tavix-pdfviewer.desktop tavix-autostart.desktop tavix-ibus.xml)
  configure_file("${TAVIX_PACKAGING_SOURCE}/${name}.in" "${out}/${name}" @ONLY)
endforeach()

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${out}/tavix.desktop" "${out}/tavix-pdfviewer.desktop")
# The login item's entry ("open at login" writes the same into the user's
# autostart folder); an administrator may copy it into /etc/xdg/autostart.
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/tavix/autostart" TYPE FILE
     RENAME tavix.desktop FILES "${out}/tavix-autostart.desktop")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/ibus/component" TYPE FILE
     RENAME tavix.xml FILES "${out}/tavix-ibus.xml")

# The English data: the main dictionary, the template vocabulary and the
# word pairs where the main program looks for its dictionaries, the
# language folders where the topic companion and the phonetic spelling
# look for theirs (the machine data folder <prefix>/share, PlatFolders.h).
set(dictionaries USEnglish.dct USEnglish.vct USEnglish.vxv USEnglish.bgm USEnglish.bgi)
set(found)
foreach(name IN LISTS dictionaries)
  if(EXISTS "${TAVIX_DATA_DIR}/${name}")
    list(APPEND found "${TAVIX_DATA_DIR}/${name}")
  endif()
endforeach()
if(found)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/Tavix/Dictionaries" TYPE FILE
       FILES ${found})
  file(GLOB languages LIST_DIRECTORIES true "${TAVIX_DATA_DIR}/*_std")
  foreach(language IN LISTS languages)
    if(IS_DIRECTORY "${language}")
      file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/Tavix/Varnels" TYPE DIRECTORY
           FILES "${language}")
    endif()
  endforeach()
else()
  message(STATUS "No English data in ${TAVIX_DATA_DIR} (tools/build_data.sh makes it): not installed")
endif()
