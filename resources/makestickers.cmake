# Packs resources/stickers into res/stickers.zip with "stickers" as the archive's top folder. Run with
# -DSOURCE_DIR=<resources folder> -DOUTPUT=<zip>. A fixed entry time, so that packing again does not by itself
# change the archive and its digest.
file(REMOVE "${OUTPUT}")
file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/stickers/*")
list(SORT _files)
file(ARCHIVE_CREATE OUTPUT "${OUTPUT}" PATHS ${_files} FORMAT zip MTIME "2026-01-01 00:00:00 UTC")
