# SPDX-License-Identifier: MIT
# The generated pictures, compiled into the program under their resource numbers
# (:/res/bitmapN.bmp, :/res/iconN-SIZE.png), and the icons installed for the desktop.
get_property(image_assets GLOBAL PROPERTY VANTOREL_IMAGE_ASSETS)
get_property(assets_dir GLOBAL PROPERTY VANTOREL_ASSETS_DIR)

set(resource_files)
macro(vantorel_resource file alias)
  set_source_files_properties(${assets_dir}/${file} PROPERTIES QT_RESOURCE_ALIAS ${alias}
                              GENERATED TRUE)
  list(APPEND resource_files ${assets_dir}/${file})
endmacro()

vantorel_resource(toolbar.bmp bitmap128.bmp)
vantorel_resource(toolbar-2x.bmp bitmap128-2x.bmp)
vantorel_resource(palette.bmp bitmap131.bmp)
vantorel_resource(textures.bmp bitmap132.bmp)
vantorel_resource(splash.bmp bitmap147.bmp)
foreach(size 16 32 48 64 128 256)
  vantorel_resource(icons/hicolor/${size}x${size}/apps/vantorel.png icon128-${size}.png)
  vantorel_resource(icons/opponent-${size}.png icon139-${size}.png)
  vantorel_resource(icons/player-${size}.png icon140-${size}.png)
  install(FILES ${assets_dir}/icons/hicolor/${size}x${size}/apps/vantorel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME org.vantorel.Vantorel.png)
endforeach()

qt_add_resources(vantorel_ui "pictures" PREFIX "/res" FILES ${resource_files})
add_dependencies(vantorel_ui vantorel_image_assets)

# The sounds and music lie beside the program: building the program makes them.
add_dependencies(vantorel vantorel_audio)
