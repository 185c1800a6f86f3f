// What ThreadSanitizer leaves unchecked in this program: calls into the C library that come from libraries that it does
// not instrument. What our code does with their data, on their threads or ours, still is checked.

#ifdef __SANITIZE_THREAD__
// PulseAudio's client library hands its packets and mutexes from thread to thread through lock-free queues and free
// lists of its own, on atomics that the sanitizer cannot see; it would take the library's memcpy, recvmsg and mutex
// calls for races.
// Flite looks up every feature of the phrase that it plans with strcmp and strchr on the tables of the voice, which all
// voices share. With a few voices planning at once, checking those calls made a sentence take forty times as long to
// plan, so that the voices of players that are destroyed at once outlived them by seconds.
extern "C" __attribute__((visibility("default"))) const char*
__tsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "called_from_lib:libpulse.so\n"
           "called_from_lib:libpulsecommon-\n"
           "called_from_lib:libflite.so\n";
}
#endif
