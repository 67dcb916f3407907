/* Foreign C code built without unwind tables: an exception may never unwind through these frames. */
#include <pthread.h>
#include <stddef.h>

void callBackPlain(void (*callback)(void)) {
    callback();
}

static void* readNullOnItsOwn(void* unused) {
    (void)unused;
    volatile int* volatile address = NULL;
    return (void*)(size_t)*address;
}

/* A thread of the module's own that faults at once. */
int startFaultingThread(void) {
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const int result = pthread_create(&thread, &attributes, readNullOnItsOwn, NULL);
    pthread_attr_destroy(&attributes);
    return result;
}
