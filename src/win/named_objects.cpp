#include "win/named_objects.h"

#include "win/machine/machine.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win {
namespace {

// An object is a file in a per-user folder of the machine's state: a header page (what it is,
// its size, the event's state), then the block's bytes, mapped shared by every process that
// opens it. Each such process holds a shared open-file-description lock on the file, which the
// kernel drops however the process ends: an object nobody locks is gone, whatever is on disk.
// Keeping the files with the machine means two machines never meet, and a test machine's objects
// go with its folder. An event is a word of the header page with a futex: a semaphore would
// count, and two signals with no waiter would then release two waits instead of one.

enum class Kind : uint32_t { Mapping = 1, Event = 2 };

struct Header {
    uint32_t magic;
    Kind kind;
    uint64_t size;      ///< the block's bytes (mappings)
    uint32_t signalled; ///< the event's state, reached only through std::atomic_ref
};

constexpr uint32_t kMagic = 0x4E5A5551;

size_t PageBytes() {
    static const size_t bytes = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return bytes;
}

/// Non-blocking F_RDLCK or F_WRLCK on the whole file for this open file description; a lock
/// already held converts in one step.
bool LockFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Create, open and the close of a process's last reference look at an object's file and act on
// what they saw; the namespace's lock file makes that one step for all processes.
class NamespaceLock {
  public:
    explicit NamespaceLock(const std::string& folder)
        : m_fd(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        int rc = -1;
        while (m_fd >= 0 && (rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (m_fd >= 0 && rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~NamespaceLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd;
};

class NamedObject : public KernelObject {
  public:
    NamedObject(std::string folder, std::string path, int fd, Header* header, Kind kind)
        : m_folder(std::move(folder)), m_path(std::move(path)), m_fd(fd), m_header(header),
          m_kind(kind), m_size(header->size) {}
    ~NamedObject() override;

    DWORD Wait(DWORD milliseconds) override;
    void Signal();

    const std::string m_folder;
    const std::string m_path;
    const int m_fd; ///< holds the shared lock that tells other processes the object is open
    Header* const m_header;
    const Kind m_kind;
    const size_t m_size;
};

struct View {
    std::shared_ptr<NamedObject> object;
    size_t bytes = 0;
};

// This process's objects by file, so that every handle of a name shares one object (and one
// mapping of its header), and its views.
struct LocalObjects {
    std::mutex lock; ///< guards both maps; never held while a NamedObject is destroyed
    std::map<std::string, std::weak_ptr<NamedObject>> byPath;
    std::map<const void*, View> views;
};

// Never destroyed: handles may still close during the static destruction at exit.
LocalObjects& Local() {
    static auto* local = new LocalObjects;
    return *local;
}

NamedObject::~NamedObject() {
    ::munmap(m_header, PageBytes());
    LocalObjects& local = Local();
    std::lock_guard lock(local.lock);
    if (auto it = local.byPath.find(m_path); it != local.byPath.end() && it->second.expired())
        local.byPath.erase(it);
    // The last holder on the machine removes the file; one left by a killed process is reclaimed
    // by the next create or open of its name.
    NamespaceLock machineWide(m_folder);
    if (machineWide.Held() && LockFile(m_fd, F_WRLCK))
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

DWORD NamedObject::Wait(DWORD milliseconds) {
    if (m_kind != Kind::Event)
        return KernelObject::Wait(milliseconds);
    std::atomic_ref<uint32_t> state(m_header->signalled);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        uint32_t signalled = 1;
        if (state.compare_exchange_strong(signalled, 0))
            return WAIT_OBJECT_0;
        timespec limit{};
        timespec* timeout = nullptr;
        if (milliseconds != INFINITE) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                return WAIT_TIMEOUT;
            limit.tv_sec = left / 1'000'000'000;
            limit.tv_nsec = left % 1'000'000'000;
            timeout = &limit;
        }
        // Sleeps only while the word is still 0, so a signal in between is never missed.
        ::syscall(SYS_futex, &m_header->signalled, FUTEX_WAIT, 0, timeout, nullptr, 0);
    }
}

void NamedObject::Signal() {
    std::atomic_ref<uint32_t>(m_header->signalled).store(1);
    ::syscall(SYS_futex, &m_header->signalled, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// One folder per user in the machine's state; empty when it cannot be made.
std::string NamespaceFolder() {
    std::string folder =
        machine::Current()->StatePath("named-objects-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "";
    return folder;
}

// Any character may stand in a name: the file name keeps letters, digits, '-' and '_' and writes
// every other byte as %XX, so no name reaches outside the folder or meets its lock file.
std::string FileNameOf(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 15];
        }
    }
    return file;
}

struct Request {
    Kind kind;
    bool create;
    uint64_t size;      ///< of a new block
    uint32_t signalled; ///< of a new event
};

// The object's file, opened under the namespace lock; null with the error set. `existed` tells
// whether a live process already held it.
std::shared_ptr<NamedObject> OpenOnMachine(const std::string& folder, const std::string& path,
                                           const Request& request, bool& existed) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (request.create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto fail = [fd](DWORD error) -> std::shared_ptr<NamedObject> {
        ::close(fd);
        SetLastError(error);
        return nullptr;
    };
    // Nobody else holds the file: the object is new, or the file was left by a process that died.
    bool alone = LockFile(fd, F_WRLCK);
    if (alone && !request.create) {
        ::unlink(path.c_str());
        return fail(ERROR_FILE_NOT_FOUND);
    }
    const size_t page = PageBytes();
    if (alone &&
        (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(page + request.size)) != 0))
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < page)
        return fail(ERROR_INVALID_HANDLE);
    void* mapped = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    auto* header = static_cast<Header*>(mapped);
    if (alone) {
        header->magic = kMagic;
        header->kind = request.kind;
        header->size = request.size;
        std::atomic_ref<uint32_t>(header->signalled).store(request.signalled);
        LockFile(fd, F_RDLCK); // the only holder's lock converts without fail
    } else if (!LockFile(fd, F_RDLCK) || header->magic != kMagic || header->kind != request.kind ||
               static_cast<uint64_t>(st.st_size) < page + header->size) {
        // The name is held by an object of the other kind (or by a file that is no object).
        ::munmap(mapped, page);
        return fail(ERROR_INVALID_HANDLE);
    }
    existed = !alone;
    return std::make_shared<NamedObject>(folder, path, fd, header, request.kind);
}

HANDLE Acquire(const std::string& name, const Request& request) {
    std::string file = FileNameOf(name);
    if (file.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (file.size() > NAME_MAX) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    std::string folder = NamespaceFolder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::string path = folder + "/" + file;
    std::shared_ptr<NamedObject> object; // dropped after the lock below, which its end takes
    bool existed = true;
    {
        LocalObjects& local = Local();
        std::lock_guard lock(local.lock);
        if (auto it = local.byPath.find(path); it != local.byPath.end())
            object = it->second.lock();
        if (!object) {
            NamespaceLock machineWide(folder);
            if (!machineWide.Held()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            object = OpenOnMachine(folder, path, request, existed);
            if (!object)
                return nullptr;
            local.byPath[path] = object;
        }
    }
    if (object->m_kind != request.kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HANDLE handle = NewHandle(object);
    SetLastError(existed && request.create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::shared_ptr<NamedObject> ObjectOfKind(HANDLE handle, Kind kind) {
    auto object = ObjectOf<NamedObject>(handle);
    if (object && object->m_kind == kind)
        return object;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

} // namespace

HANDLE CreateFileMappingA(HANDLE file, const void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          const std::string& name) {
    if (file != INVALID_HANDLE_VALUE || protect != PAGE_READWRITE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (sizeHigh != 0 || sizeLow == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Acquire(name, {Kind::Mapping, true, sizeLow, 0});
}

HANDLE OpenFileMappingA(DWORD, BOOL, const std::string& name) {
    return Acquire(name, {Kind::Mapping, false, 0, 0});
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
    auto object = ObjectOfKind(mapping, Kind::Mapping);
    if (!object)
        return nullptr;
    if (offsetHigh != 0 || offsetLow != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    int protection = (access & FILE_MAP_WRITE)  ? PROT_READ | PROT_WRITE
                     : (access & FILE_MAP_READ) ? PROT_READ
                                                : PROT_NONE;
    if (bytes == 0)
        bytes = object->m_size;
    if (protection == PROT_NONE || bytes > object->m_size) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* view = ::mmap(nullptr, bytes, protection, MAP_SHARED, object->m_fd,
                        static_cast<off_t>(PageBytes()));
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LocalObjects& local = Local();
    std::lock_guard lock(local.lock);
    local.views[view] = View{std::move(object), bytes};
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    View found; // dropped after the lock: it may hold the object's last reference
    {
        LocalObjects& local = Local();
        std::lock_guard lock(local.lock);
        auto it = local.views.find(view);
        if (it == local.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return 0;
        }
        found = std::move(it->second);
        local.views.erase(it);
    }
    ::munmap(const_cast<void*>(view), found.bytes);
    return 1;
}

HANDLE CreateEventA(const void*, BOOL manualReset, BOOL initialState, const std::string& name) {
    if (manualReset) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return Acquire(name, {Kind::Event, true, 0, initialState ? 1u : 0u});
}

HANDLE OpenEventA(DWORD, BOOL, const std::string& name) {
    return Acquire(name, {Kind::Event, false, 0, 0});
}

BOOL SetEvent(HANDLE event) {
    auto object = ObjectOfKind(event, Kind::Event);
    if (!object)
        return 0;
    object->Signal();
    return 1;
}

} // namespace win
