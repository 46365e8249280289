// What ThreadSanitizer is to leave alone in cprtool: libvips and the libraries under it.
//
// They are not built for the sanitizer, so it would see their worker threads' copies and
// allocations (through its interceptors) but not the locks and joins that order them, and
// report races in their memory and in ours once they hand it back. Only a ThreadSanitizer
// build looks these functions up.
#if defined(__SANITIZE_THREAD__)
#define CPRTOOL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CPRTOOL_THREAD_SANITIZER 1
#endif
#endif

#ifdef CPRTOOL_THREAD_SANITIZER
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1";
}

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libvips.so\n"
           "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "race:libvips.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
#endif
