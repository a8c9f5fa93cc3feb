/*
 * Handles for anonymous pipes: CreatePipe wraps the two ends of a host pipe in PipeEnd objects,
 * and SetHandleInformation sets the flag that process creation reads when it passes an end to a
 * child. ReadFile hands other readable objects their own Read, and only then reads a pipe.
 * PeekNamedPipe only counts waiting bytes. Both go through ReadEnd, which turns away write ends,
 * and an empty pipe with no writer left fails with ERROR_BROKEN_PIPE.
 */
#include "win/pipe_end.h"
#include "win/process.h"
#include "win/readable_object.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace win {
namespace {

using detail::PipeEnd;

BOOL Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Nothing to read now: false when no writer is left either.
bool WritersLeft(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A zero timeout never blocks; no event (0) or a poll error (-1) counts as a writer left, and
    // POLLHUP or POLLERR counts as none.
    return ::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR));
}

// The read end behind `handle`, or null with the error set.
std::shared_ptr<PipeEnd> ReadEnd(HANDLE handle) {
    auto pipe = ObjectOf<PipeEnd>(handle);
    // A null object passes through as null, with no error set here.
    if (pipe && !pipe->reads) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return pipe;
}

} // namespace

detail::PipeEnd::~PipeEnd() {
    ::close(fd);
}

BOOL CreatePipe(HANDLE* read, HANDLE* write, const SECURITY_ATTRIBUTES* security, DWORD) {
    if (!read || !write)
        return Fail(ERROR_INVALID_PARAMETER);
    int fds[2];
    // Close-on-exec keeps both ends out of a spawned child unless process creation dup2s one onto
    // a standard stream.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // Both ends start with the same inherit flag; SetHandleInformation changes one end later.
    bool inherit = security && security->inheritHandle;
    *read = NewHandle(std::make_shared<PipeEnd>(fds[0], true, inherit));
    *write = NewHandle(std::make_shared<PipeEnd>(fds[1], false, inherit));
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
    if (mask != HANDLE_FLAG_INHERIT)
        return Fail(ERROR_NOT_SUPPORTED);
    auto object = ObjectOfHandle(handle);
    if (!object)
        return 0;
    auto pipe = std::dynamic_pointer_cast<PipeEnd>(object);
    if (!pipe)
        return Fail(ERROR_NOT_SUPPORTED);
    pipe->inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
    return 1;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped) {
    if (bytesRead)
        *bytesRead = 0;
    if (overlapped || (!buffer && size > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    if (auto other = std::dynamic_pointer_cast<detail::ReadableObject>(ObjectOfHandle(handle)))
        return other->Read(buffer, size, bytesRead);
    auto pipe = ReadEnd(handle);
    if (!pipe)
        return 0;
    ssize_t n;
    do
        n = ::read(pipe->fd, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return Fail(ERROR_INVALID_FUNCTION);
    // With size 0, a read of 0 bytes succeeds; otherwise 0 bytes means no writer is left.
    if (n == 0 && size > 0)
        return Fail(ERROR_BROKEN_PIPE);
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(n);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL PeekNamedPipe(HANDLE handle, void* buffer, DWORD, DWORD* bytesRead, DWORD* available,
                   DWORD* leftThisMessage) {
    if (buffer)
        return Fail(ERROR_NOT_SUPPORTED);
    auto pipe = ReadEnd(handle);
    if (!pipe)
        return 0;
    int waiting = 0;
    if (::ioctl(pipe->fd, FIONREAD, &waiting) != 0)
        return Fail(ERROR_INVALID_FUNCTION);
    // Bytes still waiting are reported even after the last writer closed.
    if (waiting == 0 && !WritersLeft(pipe->fd))
        return Fail(ERROR_BROKEN_PIPE);
    if (bytesRead)
        *bytesRead = 0;
    if (available)
        *available = static_cast<DWORD>(waiting);
    if (leftThisMessage)
        *leftThisMessage = 0;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

} // namespace win
