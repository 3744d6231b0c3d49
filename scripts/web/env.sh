# Sourced by the browser build's scripts: the Emscripten environment and the flags that every
# library and the app share.
# Debian's emcc runs its JS tools with the machine's node, which does not search Debian's
# node module folder (acorn lives there).
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
# wasm SIMD128 for OpenCV and the tracker; wasm exceptions, since a throw otherwise aborts;
# setjmp/longjmp on wasm exceptions too (libpng's error exits; Emscripten's own kind cannot
# share a function with an exception).
export ZV_WEB_CFLAGS="-O2 -msimd128 -fwasm-exceptions -sSUPPORT_LONGJMP=wasm"
# emcmake would run test programs with a node flag that node 20 rejects, and this emcc's
# output needs node's own fetch switched off.
export ZV_WEB_NODE_EMULATOR="/usr/bin/node;--no-experimental-fetch"
ZV_WEB_DEPS_ARCHIVE="third_party/web/zivrel-web-deps.tar.xz"
ZV_WEB_DEPS_LOCK="third_party/web/deps.lock"
# What the archive is built from: a change to any of these needs scripts/web/deps.sh again.
ZV_WEB_DEPS_INPUTS=(scripts/web/deps.sh scripts/web/env.sh)
