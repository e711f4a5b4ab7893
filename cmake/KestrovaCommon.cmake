# One interface target carries the language level, warnings and Qt strictness
# flags; every Kestrova target links it so they cannot drift apart.
add_library(kestrova_common INTERFACE)
target_compile_features(kestrova_common INTERFACE cxx_std_20)
target_compile_options(kestrova_common INTERFACE -Wall -Wextra)
target_compile_definitions(kestrova_common INTERFACE
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_NO_URL_CAST_FROM_STRING
  KESTROVA_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  KESTROVA_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  KESTROVA_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  KESTROVA_VERSION_TEXT="${PROJECT_VERSION}")
set(CMAKE_CXX_EXTENSIONS OFF)
