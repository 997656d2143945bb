# The video ROM's fonts: PC console fonts from Debian's console-data package,
# converted into a C++ source at build time. Included by platform/bios/CMakeLists.txt.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZOV_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH "Directory of the PC console fonts (console-data)")
set(zov_font_8x8 ${ZOV_CONSOLE_FONT_DIR}/cp850-8x8.psf.gz)
set(zov_font_8x14 ${ZOV_CONSOLE_FONT_DIR}/cp850-8x14.psf.gz)
foreach(font ${zov_font_8x8} ${zov_font_8x14})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "${font}: font not found; install console-data (scripts/install-deps.sh) or set ZOV_CONSOLE_FONT_DIR")
  endif()
endforeach()

set(zov_font_converter ${CMAKE_CURRENT_SOURCE_DIR}/fonts/psf_to_rom_font.py)
set(zov_font_source ${CMAKE_CURRENT_BINARY_DIR}/rom_fonts.cpp)
add_custom_command(
  OUTPUT ${zov_font_source}
  COMMAND Python3::Interpreter ${zov_font_converter} ${zov_font_source}
          ROM_FONT_8X8:8:${zov_font_8x8} ROM_FONT_8X14:14:${zov_font_8x14}
  DEPENDS ${zov_font_converter} ${zov_font_8x8} ${zov_font_8x14}
  COMMENT "Converting the ROM fonts"
  VERBATIM)
target_sources(zov_bios PRIVATE ${zov_font_source})
