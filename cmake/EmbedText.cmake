# cmake -DIN=file.txt -DOUT=file.cpp -P EmbedText.cmake: the text as `const char *vexaToolManualText()`.
file(READ ${IN} text HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${text}")
file(WRITE ${OUT} "// SPDX-License-Identifier: GPL-3.0-or-later\n// Made from ${IN} at build time.\n"
    "static const char kText[] = {${bytes}0};\nconst char *vexaToolManualText() { return kText; }\n")
