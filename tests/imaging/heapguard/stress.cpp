// Threads stopped by an asynchronous cancel in the middle of their
// allocations, over and over, as a scanner backend stops its reading thread
// at the end of every page. Linked with the scanner program's allocator: it
// prints "ok" and ends once every thread has been stopped and joined. With
// the C library's allocator alone a thread soon dies holding the allocator's
// lock, and the join (or the next allocation) never returns.
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void *allocateForever(void *)
{
    int previous = 0;
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &previous);
    // Sizes past the thread's cache, so that each call takes the lock.
    for (size_t i = 0;; ++i) {
        auto *block = static_cast<volatile char *>(std::malloc(40000 + i % 4096));
        block[0] = 1;
        auto *more = static_cast<char *>(std::realloc(const_cast<char *>(block), 60000));
        void *zeroed = std::calloc(1, 50000);
        std::free(zeroed);
        std::free(more);
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    for (int i = 0; i < rounds; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, allocateForever, nullptr) != 0)
            return 2;
        ::usleep(100 + i % 7 * 50);
        pthread_cancel(thread);
        pthread_join(thread, nullptr);
    }
    std::puts("ok");
    return 0;
}
