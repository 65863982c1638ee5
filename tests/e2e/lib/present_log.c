/* Preloaded into the game by the end-to-end scripts: every SDL_RenderPresent (a frame really
   shown) writes one line, its moment in microseconds of the monotonic clock, to the file
   named by CORVALE_PRESENT_LOG. The game knows nothing of it.
   Build: cc -shared -fPIC -O2 -o present_log.so present_log.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Renderer SDL_Renderer;

static int log_fd = -2;

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    if (real == NULL)
        real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (log_fd == -2) {
        const char* path = getenv("CORVALE_PRESENT_LOG");
        log_fd = path != NULL ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd >= 0) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char line[32];
        const int n = snprintf(line, sizeof line, "%lld\n",
                               (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000);
        if (n > 0 && write(log_fd, line, (size_t)n) != n) {
            /* a lost line shows as a missing present; nothing else to do */
        }
    }
    if (real != NULL)
        real(renderer);
}
