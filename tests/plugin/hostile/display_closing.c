/* A general plug-in whose import entry closes the editor's connection to the X display. */
#include "Hostile.h"

#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

/* Whether the descriptor is a socket connected to an X server's local socket. */
static int isDisplayConnection(int fd) {
    struct sockaddr_un peer;
    socklen_t length = sizeof peer;
    memset(&peer, 0, sizeof peer);
    if (getpeername(fd, (struct sockaddr*)&peer, &length) != 0 || peer.sun_family != AF_UNIX) {
        return 0;
    }
    /* An abstract name starts with a zero byte. */
    const char* path = peer.sun_path[0] ? peer.sun_path : peer.sun_path + 1;
    return strstr(path, ".X11-unix/X") != NULL;
}

static void closeDisplay(EDIT_SECTION* edit) {
    (void)edit;
    /* Told before the descriptor goes, which the events file could take next. */
    hostileEvent("closing the display connection");
    for (int fd = 3; fd < 1024; ++fd) {
        if (isDisplayConnection(fd)) {
            close(fd);
        }
    }
}

HOSTILE_EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->register_import_menu(u"Hostile close display", closeDisplay);
}
