/* A lossy link between two programs on this machine: datagrams that come to LISTEN_PORT on
 * 127.0.0.1 go on to TARGET_PORT there, and the answers come back, each way dropped with the
 * chance given. SIGUSR1 cuts the link (nothing passes either way), SIGUSR2 puts it back. It
 * ends by itself after SECONDS, or at SIGTERM.
 *
 * usage: udp_link LISTEN_PORT TARGET_PORT DROP_PERCENT SECONDS
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t g_cut = 0;
static volatile sig_atomic_t g_stop = 0;

static void on_cut(int sig) { g_cut = sig == SIGUSR1; }
static void on_stop(int sig) { (void)sig; g_stop = 1; }

static int bound(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    if (fd < 0 || bind(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        perror("udp_link: bind");
        exit(2);
    }
    return fd;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: udp_link LISTEN_PORT TARGET_PORT DROP_PERCENT SECONDS\n");
        return 2;
    }
    const int listen_port = atoi(argv[1]);
    const int target_port = atoi(argv[2]);
    const int drop = atoi(argv[3]);
    const time_t end = time(NULL) + atoi(argv[4]);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_cut;
    sigaction(SIGUSR1, &sa, NULL);
    sigaction(SIGUSR2, &sa, NULL);
    sa.sa_handler = on_stop;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    const int outside = bound(listen_port); /* the joining side talks to this one */
    const int inside = bound(0);            /* and this one talks to the host */
    struct sockaddr_in target;
    memset(&target, 0, sizeof target);
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons((unsigned short)target_port);
    struct sockaddr_in client;
    int have_client = 0;
    unsigned seed = (unsigned)getpid() * 2654435761u;
    unsigned char buf[65536];
    printf("ready\n");
    fflush(stdout);
    while (!g_stop && time(NULL) < end) {
        struct pollfd fds[2] = {{outside, POLLIN, 0}, {inside, POLLIN, 0}};
        if (poll(fds, 2, 200) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            struct sockaddr_in from;
            socklen_t n = sizeof from;
            const ssize_t len = recvfrom(fds[i].fd, buf, sizeof buf, 0, (struct sockaddr*)&from, &n);
            if (len < 0)
                continue;
            if (i == 0) {
                client = from;
                have_client = 1;
            }
            seed = seed * 1103515245u + 12345u;
            if (g_cut || (int)((seed >> 16) % 100) < drop)
                continue;
            if (i == 0)
                sendto(inside, buf, (size_t)len, 0, (struct sockaddr*)&target, sizeof target);
            else if (have_client)
                sendto(outside, buf, (size_t)len, 0, (struct sockaddr*)&client, sizeof client);
        }
    }
    return 0;
}
