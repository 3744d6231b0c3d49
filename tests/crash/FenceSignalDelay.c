// Preloaded into the app by FenceTest: holds a completing fence of Mesa's llvmpipe open. A
// rasterising thread that signals a fence (struct lp_fence: mutex, condition, issued, rank,
// count) calls pthread_cond_broadcast after it has counted itself in and before it unlocks the
// fence; pausing there gives the app's own thread time to see the fence complete and free it,
// which otherwise happens only now and then on a loaded machine. Nothing else is touched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct FenceTail {
    unsigned char issued;
    unsigned rank;
    unsigned count;
};

static int (*realBroadcast)(pthread_cond_t*);

int pthread_cond_broadcast(pthread_cond_t* cond) {
    if (!realBroadcast) realBroadcast = dlvsym(RTLD_NEXT, "pthread_cond_broadcast", "GLIBC_2.3.2");
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    if (strncmp(name, "llvmpipe", 8) == 0) {
        const pthread_mutex_t* mutex = (const pthread_mutex_t*)((char*)cond - sizeof *mutex);
        const struct FenceTail* tail = (const struct FenceTail*)((char*)cond + sizeof *cond);
        if (mutex->__data.__owner == gettid() && tail->issued == 1 && tail->rank >= 1 &&
            tail->rank <= 32 && tail->count == tail->rank) {
            const struct timespec pause = {0, 2000000};
            nanosleep(&pause, NULL);
        }
    }
    return realBroadcast(cond);
}
