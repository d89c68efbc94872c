// The allocator of the scanner program, safe from a driver thread stopped at
// any instruction.
//
// Backends that read the device on a thread of their own (through SANE's
// sanei_thread) stop that thread with an asynchronous cancel, at the end of
// every page as well as on sane_cancel(). A thread stopped while it is inside
// malloc() or free() dies holding the allocator's lock, and the program then
// waits forever: the dying thread itself blocks on that lock while it lets go
// of its cache, and the backend's join of it never returns, so the page's
// last data never leaves the program. Every allocation here is therefore
// made with the cancellation signal held back; a cancel that arrives in the
// middle of one takes effect as soon as it is done.
//
// These definitions replace the C library's for the whole program (its own
// calls included) and hand the work to the library's allocator itself.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size) noexcept;
void __libc_free(void *pointer) noexcept;
void *__libc_calloc(size_t count, size_t size) noexcept;
void *__libc_realloc(void *pointer, size_t size) noexcept;
void *__libc_memalign(size_t alignment, size_t size) noexcept;
void *__libc_valloc(size_t size) noexcept;
void *__libc_pvalloc(size_t size) noexcept;
}

namespace {

// The signal the C library cancels threads with: the first real-time signal,
// which it keeps for itself. Its own sigprocmask() will not block it, so the
// mask is set through the system call.
constexpr int cancelSignal = 32;

class CancelHeldBack {
public:
    CancelHeldBack()
    {
        const std::uint64_t held = std::uint64_t(1) << (cancelSignal - 1);
        ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &held, &previous, sizeof previous);
    }
    ~CancelHeldBack()
    {
        // The allocator's errno (ENOMEM) is the caller's answer.
        const int error = errno;
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof previous);
        errno = error;
    }
    CancelHeldBack(const CancelHeldBack &) = delete;
    CancelHeldBack &operator=(const CancelHeldBack &) = delete;

private:
    std::uint64_t previous = 0;
};

bool powerOfTwo(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

extern "C" {

void *malloc(size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_malloc(size);
}

void free(void *pointer) noexcept
{
    if (!pointer)
        return;
    const CancelHeldBack hold;
    __libc_free(pointer);
}

void *calloc(size_t count, size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_realloc(pointer, size);
}

void *reallocarray(void *pointer, size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, bytes);
}

void *memalign(size_t alignment, size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    if (!powerOfTwo(alignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size) noexcept
{
    if (!powerOfTwo(alignment) || alignment % sizeof(void *) != 0)
        return EINVAL;
    const int error = errno;
    void *pointer = memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    errno = error;
    *result = pointer;
    return 0;
}

void *valloc(size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_valloc(size);
}

void *pvalloc(size_t size) noexcept
{
    const CancelHeldBack hold;
    return __libc_pvalloc(size);
}

} // extern "C"
