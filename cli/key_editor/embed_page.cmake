# Writes OUT, a C++ source that defines kKeyEditorPage as the text of IN (the
# key editor's page), so that the command carries its page inside it.
file(READ "${IN}" page)
string(FIND "${page}" ")PAGE\"" closing)
if(NOT closing EQUAL -1)
  message(FATAL_ERROR "${IN} holds )PAGE\", which would end the string it is built into")
endif()
file(WRITE "${OUT}.new"
     "// Made from cli/key_editor/page.html by embed_page.cmake.\n"
     "extern const char kKeyEditorPage[];\n"
     "const char kKeyEditorPage[] = R\"PAGE(${page})PAGE\";\n")
file(RENAME "${OUT}.new" "${OUT}")
