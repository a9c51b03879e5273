# The AppStream data's <release> entries, made from the hand-kept CHANGELOG.md as the Debian
# changelog is: each "## VERSION - YYYY-MM-DD" section a release, each "- " item a list item,
# Markdown code marks dropped and the text escaped for XML. Sets VEXA_APPSTREAM_RELEASES.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
file(READ ${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog_text)
string(REPLACE ";" "<semicolon>" changelog_text "${changelog_text}")
string(REPLACE "\n" ";" changelog_lines "${changelog_text}")

set(VEXA_APPSTREAM_RELEASES "")
set(release_open FALSE)
set(release_item "")

macro(vexa_release_flush_item)
    if(NOT release_item STREQUAL "")
        string(REPLACE "`" "" release_item "${release_item}")
        string(REPLACE "<semicolon>" "SEMICOLON_MARK" release_item "${release_item}")
        string(REPLACE "&" "&amp;" release_item "${release_item}")
        string(REPLACE "<" "&lt;" release_item "${release_item}")
        string(REPLACE ">" "&gt;" release_item "${release_item}")
        string(APPEND VEXA_APPSTREAM_RELEASES "          <li>${release_item}</li>\n")
        set(release_item "")
    endif()
endmacro()

macro(vexa_release_close)
    vexa_release_flush_item()
    if(release_open)
        string(APPEND VEXA_APPSTREAM_RELEASES "        </ul>\n      </description>\n    </release>\n")
        set(release_open FALSE)
    endif()
endmacro()

foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^## ([^ ]+) - ([0-9]+-[0-9]+-[0-9]+)")
        vexa_release_close()
        string(APPEND VEXA_APPSTREAM_RELEASES
            "    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_2}\">\n      <description>\n        <ul>\n")
        set(release_open TRUE)
    elseif(release_open AND line MATCHES "^- (.*)")
        vexa_release_flush_item()
        set(release_item "${CMAKE_MATCH_1}")
    elseif(release_open AND NOT release_item STREQUAL "" AND line MATCHES "^[ \t]+(.*)")
        string(APPEND release_item " ${CMAKE_MATCH_1}")
    endif()
endforeach()
vexa_release_close()
string(REPLACE "SEMICOLON_MARK" ";" VEXA_APPSTREAM_RELEASES "${VEXA_APPSTREAM_RELEASES}")
# Without the last newline: the template puts the entries on lines of their own.
string(STRIP "${VEXA_APPSTREAM_RELEASES}" VEXA_APPSTREAM_RELEASES)
