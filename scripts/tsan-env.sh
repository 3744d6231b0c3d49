# Sourced by build.sh and tsan.sh: how programs of the ThreadSanitizer build are run.
# OpenCV's loops run on the calling thread, as its TBB workers are invisible to the sanitizer
# (every hand-over to them would look like a race); our own threads are all seen.
export OPENCV_FOR_THREADS_NUM=1
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:history_size=7:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
