# cmake -DSOURCE=man/NAME.1 -DOUTPUT=NAME.1.gz -DNAME=NAME -DVERSION=X.Y.Z
#       -DGZIP=/bin/gzip -P man_page.cmake
# Checks that the page's title line gives the version the programs print
# ("NAME X.Y.Z" as its fourth field), then compresses it the way Debian
# wants manual pages: gzip -9, without name or time stamp, so the same page
# always gives the same bytes.
file(STRINGS "${SOURCE}" title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT title MATCHES "^\\.TH [^ ]+ [0-9] \"[^\"]*\" \"([^\"]*)\"")
  message(FATAL_ERROR "${SOURCE}: no title line of the form .TH NAME 1 \"DATE\" \"${NAME} ${VERSION}\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL "${NAME} ${VERSION}")
  message(FATAL_ERROR "${SOURCE}: the title line says \"${CMAKE_MATCH_1}\"; the programs say \"${NAME} ${VERSION}\"")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${SOURCE}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${SOURCE}: gzip failed (${status})")
endif()
