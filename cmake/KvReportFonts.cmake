include_guard(GLOBAL)

# The report font and its licence, from Debian's fonts-dejavu-core, and its oblique faces from
# fonts-dejavu-extra (the templates have italic text; the same licence); kv_report_fonts(<target>)
# puts them into "fonts" beside the target's executable.
set(KV_REPORT_FONT_FILES
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf
  CACHE INTERNAL "")
set(KV_REPORT_FONT_LICENCE /usr/share/doc/fonts-dejavu-core/copyright CACHE INTERNAL "")
function(kv_report_fonts target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KV_REPORT_FONT_FILES} $<TARGET_FILE_DIR:${target}>/fonts/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KV_REPORT_FONT_LICENCE}
            $<TARGET_FILE_DIR:${target}>/fonts/DejaVu-LICENSE.txt)
endfunction()
