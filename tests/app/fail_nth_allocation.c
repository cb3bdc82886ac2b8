/* Preloaded into a program under test: the N-th memory allocation of the process fails.
 *
 * QV_FAIL_ALLOCATION=N makes the N-th call of malloc, calloc, realloc, aligned_alloc,
 * memalign or posix_memalign (counted from the first, whoever makes it) return null with
 * errno ENOMEM; 0 or unset fails none.  QV_FAIL_ALLOCATION_BYTES=B makes every allocation
 * of exactly B bytes fail the same way.  QV_ALLOCATION_COUNT_FILE names a file that gets
 * the number of allocations made, in decimal, when the process exits normally.
 *
 * The real allocations are glibc's own entry points, so nothing here allocates or needs
 * the dynamic loader while it counts. */
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static long made = 0;
static long fail_at = -1;
static long fail_bytes = -1;

static long setting(const char* name) {
    const char* value = getenv(name);
    return value != NULL ? atol(value) : 0;
}

/* Counts one allocation of `bytes` bytes; nonzero when it is one to fail. */
static int fails(size_t bytes) {
    if (fail_at < 0) {
        fail_at = setting("QV_FAIL_ALLOCATION");
        fail_bytes = setting("QV_FAIL_ALLOCATION_BYTES");
    }
    ++made;
    if (made != fail_at && (fail_bytes <= 0 || bytes != (size_t)fail_bytes)) return 0;
    errno = ENOMEM;
    return 1;
}

void* malloc(size_t n) { return fails(n) ? NULL : __libc_malloc(n); }
void* calloc(size_t count, size_t n) { return fails(count * n) ? NULL : __libc_calloc(count, n); }
void* realloc(void* p, size_t n) { return fails(n) ? NULL : __libc_realloc(p, n); }
void* aligned_alloc(size_t alignment, size_t n) { return fails(n) ? NULL : __libc_memalign(alignment, n); }
void* memalign(size_t alignment, size_t n) { return fails(n) ? NULL : __libc_memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    if (fails(n)) return ENOMEM;
    void* p = __libc_memalign(alignment, n);
    if (p == NULL) return ENOMEM;
    *out = p;
    return 0;
}

__attribute__((destructor)) static void write_count(void) {
    const char* path = getenv("QV_ALLOCATION_COUNT_FILE");
    if (path == NULL) return;
    char digits[24];
    size_t length = 0;
    long n = made;
    do {
        digits[sizeof digits - 1 - length++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, digits + sizeof digits - length, length) < 0) {
        /* the test sees no count and says so */
    }
    close(fd);
}
