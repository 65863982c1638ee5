/* Covers the whole screen with a magenta window for a moment, then takes it away again, as
   another program's window passing over the game would. Without a window manager the window
   asks for no decoration (override-redirect). usage: cover_window MILLISECONDS
   Build: cc -O2 -o cover_window cover_window.c -lX11 */
#include <X11/Xlib.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    Display* d = XOpenDisplay(NULL);
    if (d == NULL)
        return 2;
    const int screen = DefaultScreen(d);
    XColor magenta;
    XColor exact;
    if (!XAllocNamedColor(d, DefaultColormap(d, screen), "magenta", &magenta, &exact))
        return 3;
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = magenta.pixel;
    Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, DisplayWidth(d, screen),
                             DisplayHeight(d, screen), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, w);
    XSync(d, False);
    const long ms = atol(argv[1]);
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
    XDestroyWindow(d, w);
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}
