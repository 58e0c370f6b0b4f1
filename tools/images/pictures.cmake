# SPDX-License-Identifier: MIT
# The pictures the generator draws, in one table for its build step here and the resource step
# of the window layer (res/): each file below the assets folder, then the name the program
# loads it by (:/res/NAME), or "-" for a file the program does not read.
set(vantorel_assets_dir ${CMAKE_BINARY_DIR}/assets)
set(vantorel_pictures
  textures.bmp bitmap132.bmp
  palette.bmp bitmap131.bmp
  splash.bmp bitmap147.bmp
  toolbar.bmp -
  toolbar.png bitmap128.png
  toolbar-2x.bmp -
  toolbar-2x.png bitmap128-2x.png
)
foreach(size 16 32 48 64 128 256)
  list(APPEND vantorel_pictures
    icons/hicolor/${size}x${size}/apps/vantorel.png icon128-${size}.png
    icons/opponent-${size}.png icon139-${size}.png
    icons/player-${size}.png icon140-${size}.png
  )
endforeach()

# The same as two lists side by side: vantorel_picture_files (full paths), vantorel_picture_names.
set(vantorel_picture_files)
set(vantorel_picture_names)
list(LENGTH vantorel_pictures count)
math(EXPR last "${count} - 2")
foreach(i RANGE 0 ${last} 2)
  math(EXPR next "${i} + 1")
  list(GET vantorel_pictures ${i} file)
  list(GET vantorel_pictures ${next} name)
  list(APPEND vantorel_picture_files ${vantorel_assets_dir}/${file})
  list(APPEND vantorel_picture_names ${name})
endforeach()
