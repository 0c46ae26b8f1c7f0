#pragma once
// Orders a hand-over between threads for ThreadSanitizer where the handing
// over happens inside a library that is not built for it (Debian's Qt: a
// QThread's end and the wait() that returns on it). The thread that hands
// over calls handOverRelease(token) last; the one that takes over calls
// handOverAcquire(token) once it knows. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

inline void handOverRelease(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#else
    (void)token;
#endif
}

inline void handOverAcquire(const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#else
    (void)token;
#endif
}
