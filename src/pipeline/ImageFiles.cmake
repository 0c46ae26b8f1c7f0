# Image files: Magick++ decodes and writes them, Little CMS 2 reads their
# colour profiles, and the two sRGB profiles the loader converts to are made
# at build time into the shared folder ("plugins", beside the programs).
pkg_check_modules(MAGICKPP REQUIRED IMPORTED_TARGET Magick++)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
target_link_libraries(velk_pipeline PUBLIC PkgConfig::MAGICKPP PkgConfig::LCMS2)

add_executable(velk_make_srgb_profiles ${CMAKE_CURRENT_LIST_DIR}/profiles/MakeSrgbProfiles.cpp)
target_link_libraries(velk_make_srgb_profiles PRIVATE PkgConfig::LCMS2)
set(VELK_SRGB_PROFILES ${CMAKE_BINARY_DIR}/plugins/sRGB.icc ${CMAKE_BINARY_DIR}/plugins/sRGBv4.icc)
add_custom_command(OUTPUT ${VELK_SRGB_PROFILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/plugins
  COMMAND velk_make_srgb_profiles ${CMAKE_BINARY_DIR}/plugins
  DEPENDS velk_make_srgb_profiles
  COMMENT "Making the sRGB colour profiles")
add_custom_target(velk_srgb_profiles ALL DEPENDS ${VELK_SRGB_PROFILES})
add_dependencies(velk_pipeline velk_srgb_profiles)
