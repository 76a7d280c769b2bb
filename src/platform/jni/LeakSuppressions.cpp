// Under LeakSanitizer: the JVM keeps its own allocations for the life of the process; they are not leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\nleak:libz.so\n";
}
#endif
