// Linked into every program of a ThreadSanitizer build (cmake/CorvaneOptions.cmake): a program started by
// a vfork-like clone(CLONE_VM | CLONE_VFORK), as Qt 6.4's QProcess starts every program, is started by a
// fork-like clone instead.
//
// The sanitizer's clone interceptor does the child's after-fork bookkeeping in the child, which with
// CLONE_VM shares every byte of memory with the parent: the parent's own lock and atomic operations then no
// longer order its memory accesses for the sanitizer, and every test after the first started program reports
// races that are not there (vfork-clone-repro.cpp beside this file shows it). Without CLONE_VM the child
// works on its own copy, as after fork(), which the sanitizer handles; the sanitizer turns vfork() into
// fork() the same way. QProcess's child only sets up its descriptors and executes the program, which it does
// alike in a copy, and tells a failure through its pipe either way.

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*function)(void *), void *stack, int flags, void *argument, ...) noexcept
{
    va_list rest;
    va_start(rest, argument);
    auto *parentThread = va_arg(rest, pid_t *);
    void *threadStorage = va_arg(rest, void *);
    auto *childThread = va_arg(rest, pid_t *);
    va_end(rest);
    // The sanitizer's interceptor, which hands on to the C library's clone.
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    constexpr int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) == vforkLike && (flags & CLONE_THREAD) == 0)
        flags &= ~vforkLike;
    return next(function, stack, flags, argument, parentThread, threadStorage, childThread);
}
