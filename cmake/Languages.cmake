# The language table, assets/languages.json: read here for the pack outputs and narration
# sources, and built into zivrel_languages for the app, the tools and the tests. A table CMake
# cannot read (bad JSON, a row without one of its fields) stops the configure step.
set(ZIVREL_LANGUAGE_TABLE ${CMAKE_SOURCE_DIR}/assets/languages.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZIVREL_LANGUAGE_TABLE})
file(READ ${ZIVREL_LANGUAGE_TABLE} _zv_languages_text)

set(ZIVREL_LANGUAGE_CODES)
set(ZIVREL_LANGUAGE_PACKS)
set(ZIVREL_LANGUAGE_NARRATION)
string(JSON _n LENGTH "${_zv_languages_text}" languages)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE ${_last})
  foreach(_field code name rightToLeft subtitles markers table narration voice pack)
    string(JSON _value GET "${_zv_languages_text}" languages ${_i} ${_field})
    set(_row_${_field} "${_value}")
  endforeach()
  list(APPEND ZIVREL_LANGUAGE_CODES ${_row_code})
  list(APPEND ZIVREL_LANGUAGE_PACKS ${_row_pack})
  list(APPEND ZIVREL_LANGUAGE_NARRATION ${_row_narration})
endforeach()

# The text as a raw string literal; the delimiter keeps any ")" + quote in it harmless.
set(_zv_languages_cpp ${CMAKE_BINARY_DIR}/generated/LanguageTableText.cpp)
file(CONFIGURE OUTPUT ${_zv_languages_cpp} CONTENT
"// Generated from assets/languages.json by cmake/Languages.cmake.
namespace zivrel::languages {
extern const char* const kShippedLanguageTableText;
const char* const kShippedLanguageTableText = R\"zvlanguages(@_zv_languages_text@)zvlanguages\";
}  // namespace zivrel::languages
" @ONLY)
