# cmake -DSCDOC= -DMAN= -DGZIP= -DIN=page.1.scd -DOUT=page.1 -DCHANGELOG=CHANGELOG.md -P ManPage.cmake
# The page's date is the newest release's in the changelog, so that a build makes the same bytes.
file(STRINGS ${CHANGELOG} releases REGEX "^## [^ ]+ - [0-9]+-[0-9]+-[0-9]+")
list(GET releases 0 newest)
string(REGEX REPLACE "^## [^ ]+ - " "" day "${newest}")
execute_process(COMMAND date -u -d "${day}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${GZIP} -9 -n -c ${OUT} OUTPUT_FILE ${OUT}.gz COMMAND_ERROR_IS_FATAL ANY)
# Plain ASCII text at 80 columns, unhyphenated: what `vexa-tool help` prints from.
set(ENV{MANWIDTH} 80)
set(ENV{MANROFFOPT} -rHY=0)
set(ENV{LC_ALL} C.UTF-8)
execute_process(COMMAND ${MAN} -E ascii -l ${OUT} OUTPUT_FILE ${OUT}.txt RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "man could not render ${OUT}")
endif()
