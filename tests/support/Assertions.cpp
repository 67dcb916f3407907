// The tests lean on the code's assert()s to catch broken invariants: a test build without them would pass
// where it should fail.
#ifdef NDEBUG
#error "tests must be built with assertions: configure without NDEBUG (scripts/test does)"
#endif
