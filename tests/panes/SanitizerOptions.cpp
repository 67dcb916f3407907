// Qt scales large pictures on its own thread pool, built without the race checker, whose semaphores
// the checker cannot see: what happens inside Qt is ignored.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1 suppressions=" ZELTO_TSAN_SUPPRESSIONS;
}
