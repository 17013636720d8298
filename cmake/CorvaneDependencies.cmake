# Every third-party library, found through CMake's own modules or pkg-config. Nothing is vendored.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(fmt REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus Network PrintSupport Test)
pkg_check_modules(LIBSSH2 REQUIRED IMPORTED_TARGET libssh2)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The desktop's applications for a file type ("Open With"), from GIO (which libsecret brings in as well).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The X keyboard map, for the unshifted symbol of a pressed key (Corvane/KeyNames).
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11 xcb)
# The terminal-emulator library the terminal view draws with (the terminal filter tests check on it).
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
# Text in pictures is read with Tesseract, over the pictures Leptonica decodes.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)

if(CORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(CORVANE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
