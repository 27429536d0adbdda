#pragma once
// The default SQLite VFS with chosen faults switched on, for the preferences store's tests.
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace kw {

// The default VFS with chosen faults switched on: how a full disk, a file without read rights
// or a failing device look to SQLite, without needing any of them (nor non-root rights, as
// root reads any file whatever its mode).
class FaultyVfs {
 public:
  // ReadOnly: the database file opens for reading only, as SQLite opens a file it may not
  // write (one owned by another user) without a word. SyncWaits: every sync waits until the
  // fault is switched off, as on a disk that takes its time. KillOnDatabaseWrite and
  // KillOnDatabaseSync end the process with SIGKILL at the n-th write into the database
  // file, or at its sync: in WAL mode only a checkpoint writes there.
  enum class Fault {
    None,
    CannotOpen,
    ReadFails,
    DiskFull,
    ReadOnly,
    SyncWaits,
    KillOnDatabaseWrite,
    KillOnDatabaseSync
  };

  FaultyVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.zName = "kw-faulty";
    vfs_.pAppData = this;
    vfs_.xOpen = &FaultyVfs::open;
    vfs_.pNext = nullptr;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultyVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  void set(Fault f, int nth = 1) {
    {
      std::lock_guard lock(mutex_);
      countdown_ = nth;
      fault_ = f;
    }
    changed_.notify_all();
  }
  /// Syncs waiting now (SyncWaits).
  int syncsWaiting() const { return waiting_; }

 private:
  struct File {
    sqlite3_file base;
    FaultyVfs* owner;
    sqlite3_file* real;
    bool database;  // the main database file, not its journal or another file
  };

  static FaultyVfs* of(sqlite3_vfs* v) { return static_cast<FaultyVfs*>(v->pAppData); }
  static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
  static Fault fault(sqlite3_file* f) { return of(f)->owner->fault_; }
  static const sqlite3_io_methods* real(sqlite3_file* f) { return of(f)->real->pMethods; }

  static int open(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    FaultyVfs* self = of(v);
    File* file = of(f);
    file->base.pMethods = nullptr;
    if (self->fault_ == Fault::CannotOpen) return SQLITE_CANTOPEN;
    file->owner = self;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (self->fault_ == Fault::ReadOnly && (flags & SQLITE_OPEN_MAIN_DB))
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int rc = self->real_->xOpen(self->real_, name, file->real, flags, outFlags);
    if (file->real->pMethods) file->base.pMethods = &kMethods;
    return rc;
  }

  static int close(sqlite3_file* f) { return real(f)->xClose(of(f)->real); }
  static int read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
    if (fault(f) == Fault::ReadFails) return SQLITE_IOERR_READ;
    return real(f)->xRead(of(f)->real, p, n, at);
  }
  static int write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    if (fault(f) == Fault::DiskFull) return SQLITE_FULL;
    if (fault(f) == Fault::KillOnDatabaseWrite && of(f)->database && --of(f)->owner->countdown_ == 0) raise(SIGKILL);
    return real(f)->xWrite(of(f)->real, p, n, at);
  }
  static int truncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->xTruncate(of(f)->real, size); }
  static int sync(sqlite3_file* f, int flags) {
    FaultyVfs* self = of(f)->owner;
    if (self->fault_ == Fault::KillOnDatabaseSync && of(f)->database) raise(SIGKILL);
    if (self->fault_ == Fault::SyncWaits) {
      std::unique_lock lock(self->mutex_);
      ++self->waiting_;
      self->changed_.wait(lock, [self] { return self->fault_ != Fault::SyncWaits; });
      --self->waiting_;
    }
    return real(f)->xSync(of(f)->real, flags);
  }
  static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->xFileSize(of(f)->real, size); }
  static int lock(sqlite3_file* f, int level) { return real(f)->xLock(of(f)->real, level); }
  static int unlock(sqlite3_file* f, int level) { return real(f)->xUnlock(of(f)->real, level); }
  static int checkLock(sqlite3_file* f, int* out) { return real(f)->xCheckReservedLock(of(f)->real, out); }
  static int control(sqlite3_file* f, int op, void* arg) { return real(f)->xFileControl(of(f)->real, op, arg); }
  static int sectorSize(sqlite3_file* f) { return real(f)->xSectorSize(of(f)->real); }
  static int device(sqlite3_file* f) { return real(f)->xDeviceCharacteristics(of(f)->real); }
  static int shmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    // Growing the shared index takes disk space too.
    if (extend && fault(f) == Fault::DiskFull) return SQLITE_IOERR_SHMSIZE;
    return real(f)->xShmMap(of(f)->real, page, size, extend, out);
  }
  static int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->xShmLock(of(f)->real, offset, n, flags);
  }
  static void shmBarrier(sqlite3_file* f) { real(f)->xShmBarrier(of(f)->real); }
  static int shmUnmap(sqlite3_file* f, int remove) { return real(f)->xShmUnmap(of(f)->real, remove); }
  static int fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    // No memory-mapped reads: they would go round the read fault.
    *out = nullptr;
    (void)f, (void)at, (void)n;
    return SQLITE_OK;
  }
  static int unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    (void)f, (void)at, (void)p;
    return SQLITE_OK;
  }

  static constexpr sqlite3_io_methods kMethods = {
      3,        &close,      &read,   &write,  &truncate, &sync,       &fileSize, &lock,  &unlock, &checkLock,
      &control, &sectorSize, &device, &shmMap, &shmLock,  &shmBarrier, &shmUnmap, &fetch, &unfetch};

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::atomic<Fault> fault_{Fault::None};
  std::atomic<int> countdown_{0};
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace kw
