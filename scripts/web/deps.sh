#!/usr/bin/env bash
# Builds the browser build's libraries from Debian's source packages with Debian's Emscripten
# and packs them into third_party/web/zivrel-web-deps.tar.xz, with its checksum and the
# checksum of this script in third_party/web/deps.lock. CI and scripts/web/build.sh use the
# committed archive (after checking both checksums); run this only to change a library:
#
#   scripts/web/deps.sh            # about 20 minutes on 4 cores
#   git add third_party/web && git commit
#
#   WEB_DEPS_WORK  work folder (default: build-web-deps); sources, builds and the prefix
#   JOBS           parallel jobs (default: 4)
#
# Every library is static, built -O2 with wasm SIMD128 and wasm exceptions, single-threaded
# (a page without cross-origin isolation has no shared memory). The ports Emscripten offers
# would download their sources; these come from the Debian suite the machine uses.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
WORK="${WEB_DEPS_WORK:-$ROOT/build-web-deps}"
JOBS="${JOBS:-4}"
SRC="$WORK/src"
BLD="$WORK/build"
PREFIX="$WORK/prefix"
OUT="$ROOT/third_party/web"

# Debian source packages, pinned: the archive is rebuilt only when one of these changes.
SOURCES=(
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  libsdl2=2.26.5+dfsg-1
  freetype=2.12.1+dfsg-5+deb12u4
  fribidi=1.0.8-2.1
  libogg=1.3.5-3
  libvorbis=1.3.7-1
  libzip=1.7.3-1
  opencv=4.6.0+dfsg-12
  googletest=1.12.1-0.2
)

bash scripts/web/toolchain.sh --sources
source scripts/web/env.sh

mkdir -p "$SRC" "$BLD"
rm -rf "$PREFIX"
mkdir -p "$PREFIX"

srcdir() {  # the unpacked folder of a source package
  local name=${1%%=*} ver=${1#*=}
  ver=${ver#*:}
  echo "$SRC/$name-${ver%-*}"
}
for s in "${SOURCES[@]}"; do
  if [ ! -d "$(srcdir "$s")" ]; then
    (cd "$SRC" && apt-get source -qq "$s")
  fi
done
S() { for s in "${SOURCES[@]}"; do [ "${s%%=*}" = "$1" ] && srcdir "$s"; done; }

export CFLAGS="$ZV_WEB_CFLAGS" CXXFLAGS="$ZV_WEB_CFLAGS"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=""

# A library whose build folder was made with the same arguments is only installed again.
stamp_ok() { [ -d "$BLD/$1" ] && [ "$(cat "$BLD/$1.stamp" 2>/dev/null)" = "$2" ]; }

cmake_lib() {  # cmake_lib NAME SOURCE-DIR [cmake args...]
  local name=$1 dir=$2
  shift 2
  local stamp="$dir $ZV_WEB_CFLAGS $*"
  echo "== $name"
  if stamp_ok "$name" "$stamp"; then
    cmake --install "$BLD/$name" > /dev/null
    return
  fi
  rm -rf "$BLD/$name" "$BLD/$name.stamp"
  emcmake cmake -S "$dir" -B "$BLD/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$ZV_WEB_NODE_EMULATOR" "$@" > "$BLD/$name.configure.log" 2>&1 ||
    { tail -40 "$BLD/$name.configure.log"; exit 1; }
  cmake --build "$BLD/$name" -j "$JOBS" > "$BLD/$name.build.log" 2>&1 ||
    { tail -40 "$BLD/$name.build.log"; exit 1; }
  cmake --install "$BLD/$name" > /dev/null
  echo "$stamp" > "$BLD/$name.stamp"
}

# zlib: its CMake wants a file the Debian tarball leaves out; the plain configure works.
echo "== zlib"
if ! stamp_ok zlib "$(S zlib) $ZV_WEB_CFLAGS"; then
  rm -rf "$BLD/zlib" && cp -a "$(S zlib)" "$BLD/zlib"
  (cd "$BLD/zlib" && emconfigure ./configure --static --prefix="$PREFIX" > ../zlib.configure.log 2>&1 &&
    emmake make -j "$JOBS" libz.a > ../zlib.build.log 2>&1)
  echo "$(S zlib) $ZV_WEB_CFLAGS" > "$BLD/zlib.stamp"
fi
(cd "$BLD/zlib" && emmake make install prefix="$PREFIX" >> ../zlib.build.log 2>&1)

cmake_lib libpng "$(S libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$PREFIX"

cmake_lib sdl2 "$(S libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
  -DSDL_THREADS=OFF -DSDL_ASSEMBLY=OFF -DSDL_CPUINFO=ON

cmake_lib freetype "$(S freetype)" -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$PREFIX" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

echo "== fribidi"
cat > "$BLD/emscripten.cross" <<EOF
[binaries]
c = 'emcc'
cpp = 'em++'
ar = 'emar'
strip = 'emstrip'
exe_wrapper = ['node', '--no-experimental-fetch']
[properties]
needs_exe_wrapper = true
[host_machine]
system = 'emscripten'
cpu_family = 'wasm32'
cpu = 'wasm32'
endian = 'little'
EOF
rm -rf "$BLD/fribidi"
meson setup "$BLD/fribidi" "$(S fribidi)" --cross-file "$BLD/emscripten.cross" --prefix "$PREFIX" \
  --libdir lib --buildtype release --default-library static -Ddocs=false \
  > "$BLD/fribidi.configure.log" 2>&1 || { tail -40 "$BLD/fribidi.configure.log"; exit 1; }
ninja -C "$BLD/fribidi" -j "$JOBS" install > "$BLD/fribidi.build.log" 2>&1 ||
  { tail -40 "$BLD/fribidi.build.log"; exit 1; }

cmake_lib ogg "$(S libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
cmake_lib vorbis "$(S libvorbis)" -DOGG_ROOT="$PREFIX" -DBUILD_TESTING=OFF
cmake_lib libzip "$(S libzip)" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_ZSTD=OFF -DZLIB_ROOT="$PREFIX"
cmake_lib googletest "$(S googletest)" -Dgtest_disable_pthreads=ON -DBUILD_GMOCK=ON

# OpenCV: only the modules the tracker uses. The camera comes from the browser; videoio is
# there without any back end (the shared code opens no device and no file in a page).
# Universal intrinsics map to wasm SIMD128.
cmake_lib opencv "$(S opencv)" \
  -DBUILD_LIST=core,imgproc,imgcodecs,videoio,features2d,calib3d,flann,video \
  -DVIDEOIO_ENABLE_PLUGINS=OFF -DWITH_ANDROID_MEDIANDK=OFF -DWITH_MSMF=OFF -DWITH_DSHOW=OFF \
  -DCV_ENABLE_INTRINSICS=ON -DCPU_BASELINE= -DCPU_DISPATCH= -DWITH_PTHREADS_PF=OFF \
  -DCV_TRACE=OFF -DWITH_PNG=ON -DBUILD_PNG=OFF -DPNG_LIBRARY="$PREFIX/lib/libpng16.a" \
  -DPNG_PNG_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$PREFIX/include" -DBUILD_ZLIB=OFF \
  -DWITH_JPEG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF \
  -DWITH_OPENEXR=OFF -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF \
  -DWITH_IMGCODEC_PXM=ON -DWITH_IMGCODEC_PFM=OFF -DWITH_FFMPEG=OFF -DWITH_GSTREAMER=OFF \
  -DWITH_V4L=OFF -DWITH_GTK=OFF -DWITH_QT=OFF -DWITH_OPENGL=OFF -DWITH_OPENCL=OFF \
  -DWITH_IPP=OFF -DWITH_TBB=OFF -DWITH_OPENMP=OFF -DWITH_EIGEN=OFF -DWITH_LAPACK=OFF \
  -DWITH_ITT=OFF -DWITH_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_ADE=OFF -DWITH_VA=OFF \
  -DWITH_1394=OFF -DWITH_GPHOTO2=OFF -DWITH_VTK=OFF -DWITH_CAROTENE=OFF \
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
  -DBUILD_opencv_apps=OFF -DBUILD_opencv_python3=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_js=OFF \
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DOPENCV_SKIP_PYTHON_LOADER=ON -DINSTALL_C_EXAMPLES=OFF

# Only what linking needs goes into the archive: libraries, headers, CMake and pkg-config files.
echo "== archive"
rm -rf "$PREFIX/share/doc" "$PREFIX/share/man" "$PREFIX/share/licenses" "$PREFIX/bin" \
  "$PREFIX/share/opencv4/"{haarcascades,lbpcascades,valid_wider_description.txt} 2>/dev/null || true
grep -rlZ "$PREFIX" "$PREFIX" --include='*.cmake' --include='*.pc' --include='*-config' |
  xargs -0 -r sed -i "s|$PREFIX|@ZV_WEB_PREFIX@|g"
mkdir -p "$OUT"
tar --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -C "$PREFIX" -cf - . |
  xz -9e -T1 > "$OUT/zivrel-web-deps.tar.xz"
bash scripts/web/check-deps.sh --write
ls -l "$OUT/zivrel-web-deps.tar.xz"
