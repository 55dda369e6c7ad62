// The archive service's handles and its cache of 32 open or remembered archive files: Open, Create,
// Close, Flush, the header getters and the header write-back that keeps the stored CRC current.
#include "11_DPFCache.h"
#include "00_Platform.h"
#include "11_DPFOpenOrCreate.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>

using namespace ydxdpf;

namespace ydxdpf {

bool IdentityOfDescriptor(int fd, FileIdentity* identity) {
  struct stat st;
  identity->known = fd >= 0 && ydxplat::FileStat(fd, &st) == 0;
  if (!identity->known) return false;
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->length = (int64_t)st.st_size;
  identity->modifiedNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool IdentityOfPath(const char* path, FileIdentity* identity) {
  struct stat st;
  identity->known = path && ydxplat::Stat(path, &st) == 0;
  if (!identity->known) return false;
  identity->device = st.st_dev;
  identity->inode = st.st_ino;
  identity->length = (int64_t)st.st_size;
  identity->modifiedNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::string IndexKey(const char* name, const char* type) {
  std::string key(name);
  key.push_back('\0');
  key.append(type);
  return key;
}

Slot* SlotOf(sStuffDPFPrivate* context, int handle) {
  if (handle <= 0) return NULL;
  for (Slot& slot : context->slots)
    if (slot.handle == handle && slot.descriptor >= 0) return &slot;
  return NULL;
}

Slot* OpenSlotOfFile(sStuffDPFPrivate* context, const char* path) {
  FileIdentity identity;
  if (!IdentityOfPath(path, &identity)) return NULL;
  for (Slot& slot : context->slots)
    if (slot.descriptor >= 0 && slot.identity.SameFile(identity)) return &slot;
  return NULL;
}

void ForgetFile(sStuffDPFPrivate* context, const FileIdentity& identity) {
  for (Slot& slot : context->slots)
    if (slot.descriptor < 0 && slot.identity.SameFile(identity)) slot.identity.known = false;
}

void DropIndexes(sStuffDPFPrivate* context) {
  for (Slot& slot : context->slots) slot.index.Clear();
}

int64_t ReadAt(int fd, int64_t offset, void* buffer, size_t length) {
  if (ydxplat::Seek(fd, offset, SEEK_SET) != offset) return -1;
  return ydxplat::Read(fd, buffer, length);
}

bool WriteAt(int fd, int64_t offset, const void* buffer, size_t length) {
  if (ydxplat::Seek(fd, offset, SEEK_SET) != offset) return false;
  return ydxplat::Write(fd, buffer, length) == (int64_t)length;
}

bool CalculateCRC(int fd, uint32_t* crc) {
  static const size_t kChunk = 1 << 20;
  int64_t length = ydxplat::FileLength(fd);
  int64_t remaining = length - kBlocksOffset;
  std::vector<uint8_t> buffer((size_t)std::max<int64_t>(1, std::min<int64_t>(remaining, (int64_t)kChunk)));
  uint32_t value = 0;
  bool ok = length >= kBlocksOffset && ydxplat::Seek(fd, kBlocksOffset, SEEK_SET) == kBlocksOffset;
  errno = 0;
  while (ok && remaining > 0) {
    size_t want = (size_t)std::min<int64_t>(remaining, (int64_t)buffer.size());
    int64_t got = ydxplat::Read(fd, buffer.data(), want);
    if (got != (int64_t)want) {
      ok = false;
      break;
    }
    value = ExtendCRC(value, buffer.data(), want);
    remaining -= got;
  }
  if (!ok) {
    ILogSystem.Msg(0, " . [IStuffDPF->CalculateCRC('%d')] Error: %s\n", fd, strerror(errno ? errno : EIO));
    return false;
  }
  *crc = value;
  return true;
}

bool WriteHeaderBack(sStuffDPFPrivate* context, Slot& slot, bool sync) {
  if (slot.descriptor < 0 || slot.readOnly) return false;
  uint8_t bytes[kHeaderSize];
  if (ReadAt(slot.descriptor, kHeaderOffset, bytes, kHeaderSize) != kHeaderSize) return false;
  context->headerCipher.DecipherUnits(bytes, kHeaderSize / 8);
  DecodeArchiveHeader(bytes, &context->header);
  DateText(context->header.modified);
  context->header.crc = slot.crc;
  EncodeArchiveHeader(context->header, bytes);
  context->headerCipher.EncipherUnits(bytes, kHeaderSize / 8);
  if (!WriteAt(slot.descriptor, kHeaderOffset, bytes, kHeaderSize)) return false;
  if (sync && ydxplat::Commit(slot.descriptor) != 0) return false;
  slot.modified = 0;
  return true;
}

void MakeHeader(sStuffDPFPrivate* context, ArchiveHeader* header, const char* copyright,
                const char* created) {
  memset(header, 0, sizeof *header);
  strncpy(header->copyright, copyright ? copyright : Yandorix.GetCopyright(), sizeof header->copyright - 1);
  DateText(header->modified);
  if (created)
    strncpy(header->created, created, sizeof header->created - 1);
  else
    memcpy(header->created, header->modified, sizeof header->created);
  context->random.Seed(Yandorix_Ticks());
  for (uint8_t& byte : header->filler) byte = (uint8_t)(context->random.Next() % 255);
}

void SealHeader(sStuffDPFPrivate* context, const ArchiveHeader& header,
                uint8_t out[kSignatureSize + kHeaderSize]) {
  memcpy(out, kSignatureV4, kSignatureSize);
  EncodeArchiveHeader(header, out + kSignatureSize);
  context->headerCipher.EncipherUnits(out + kSignatureSize, kHeaderSize / 8);
}

void DumpCacheTable(sStuffDPFPrivate* context) {
  ILogSystem.Msg(0, " . [IStuffDPF->DumpCacheTable()] Info: dumping DPF cached table:\n");
  for (int i = 0; i < kSlots; i++) {
    const Slot& slot = context->slots[i];
    ILogSystem.Msg(0, "      -> Slot %d: %d - %d - '%s' - %d - %d - %d - %d\n", i, slot.handle, slot.descriptor,
                   slot.path.c_str(), (int)slot.fileSize, slot.isProtected, slot.modified, slot.references);
  }
  ILogSystem.Msg(0, "\n");
}

void RekeyArchiveCipher(sStuffDPFPrivate* context) {
  // Without a password the archive cipher falls back to the header key (never an empty key).
  if (context->passwordLength)
    context->archiveCipher.SetKey(context->password, context->passwordLength);
  else
    KeyWithHeaderKey(&context->archiveCipher);
}

// The writer's lock on a descriptor opened from `path`: taken only while the path still names the file
// (a compaction elsewhere may have renamed a new one over it in between).
enum LockResult { kLocked, kLockBusy, kLockUnsupported, kLockReplaced };

static LockResult LockAsWriter(int fd, const char* path) {
  if (ydxplat::LockExclusive(fd) != 0) return errno == EWOULDBLOCK ? kLockBusy : kLockUnsupported;
  FileIdentity held, named;
  bool same = IdentityOfDescriptor(fd, &held) && IdentityOfPath(path, &named) && named.SameFile(held);
  return same ? kLocked : kLockReplaced;
}

bool CheckArchive(sStuffDPFPrivate* context, int fd, const char* path, bool readOnly, uint32_t* crc,
                  RecoveredView* view, bool writerElsewhere) {
  uint8_t bytes[kHeaderSize];
  *view = RecoveredView();
  if (ReadAt(fd, kHeaderOffset, bytes, kHeaderSize) != kHeaderSize || !CalculateCRC(fd, crc)) {
    ILogSystem.Msg(0, " . [IStuffDPF->Open('%s')] Error: the given DPF is corrupted.\n", path);
    return false;
  }
  context->headerCipher.DecipherUnits(bytes, kHeaderSize / 8);
  DecodeArchiveHeader(bytes, &context->header);
  if (*crc == context->header.crc) return true;
  if (!RecoverArchive(context, fd, path, readOnly, view, writerElsewhere)) return false;
  *crc = context->header.crc;
  return true;
}

bool TakeWriteLock(sStuffDPFPrivate* context, Slot& slot, int handle, const char* operation) {
  if (!slot.lockedOut || LockAsWriter(slot.descriptor, slot.path.c_str()) != kLocked) return false;
  uint32_t crc = 0;
  RecoveredView view;
  if (!CheckArchive(context, slot.descriptor, slot.path.c_str(), false, &crc, &view)) return false;
  slot.crc = crc;
  slot.isProtected = context->header.protectedFlag ? 1 : 0;
  slot.readOnly = slot.lockedOut = false;
  slot.committedEnd = -1;
  slot.repairPending = false;
  slot.index.Clear();
  IdentityOfDescriptor(slot.descriptor, &slot.identity);
  slot.fileSize = slot.identity.length;
  ILogSystem.Msg(5, " . [IStuffDPF->%s(%d)] Info: no other process writes '%s' any more; it is written here now.\n",
                 operation, handle, slot.path.c_str());
  return true;
}

ReplacedFileLock::~ReplacedFileLock() { ydxplat::Close(fd); }

bool ReplacedFileLock::Take(const char* operation, const char* source, const char* path) {
  for (int attempt = 0; attempt < 8; attempt++) {
    ydxplat::Close(fd);
    fd = ydxplat::Open(path, ydxplat::kReadWrite);
    if (fd < 0) return true;   // nothing to lock (missing, or not writable: its replacement says why)
    LockResult result = LockAsWriter(fd, path);
    if (result == kLocked || result == kLockUnsupported) return true;
    if (result == kLockBusy) {
      ILogSystem.Msg(0, " . [IStuffDPF->%s('%s')] Error: '%s' is being written by another process, so it is not "
                     "replaced.\n", operation, source, path);
      return false;
    }
  }
  return true;
}

static void (*pauseFunction)(Uint32) = SDL_Delay;
void SetPauseFunction(void (*pause)(Uint32 ms)) { pauseFunction = pause ? pause : SDL_Delay; }
void Pause(Uint32 ms) { pauseFunction(ms); }

}  // namespace ydxdpf

// ---- construction ----

namespace {

sStuffDPFPrivate* liveService = NULL;

// A forked child shares the parent's open archive files, their file positions and the writer's locks:
// it lets go of its copies at once, so the parent stays the one writer and the child opens anew what it
// needs (the handles it inherited are unknown to it). Runs in the new child, where only simple calls
// are safe: a close and plain stores.
void ForgetArchivesInChild() {
  if (!liveService) return;
  for (Slot& slot : liveService->slots) {
    if (slot.descriptor < 0) continue;
    ydxplat::Close(slot.descriptor);
    slot.descriptor = -1;
    slot.handle = 0;
    slot.references = 0;
    slot.modified = 0;
    slot.readOnly = slot.lockedOut = false;
  }
}

}  // namespace

Yandorix_IStuffDPF::Yandorix_IStuffDPF() {
  static bool forkHandled = pthread_atfork(NULL, NULL, ForgetArchivesInChild) == 0;
  (void)forkHandled;
  p = new sStuffDPFPrivate();
  p->service = this;
  liveService = p;
  p->random.Seed(Yandorix_Ticks());
  do {
    p->nextHandle = (int)(p->random.Next() % 333666);
  } while (p->nextHandle < 1);
  KeyWithHeaderKey(&p->headerCipher);
  KeyWithHeaderKey(&p->archiveCipher);
  ILogSystem.Msg(5, " . [IStuffDPF] Interfaz created.\n");
}

// The last reference (or a forced close) writes a modified header back and closes the file; the slot
// keeps the file's identity so a later Open of the unchanged file skips the CRC check.
static void CloseSlot(sStuffDPFPrivate* context, Slot& slot, bool force) {
  slot.references--;
  if (slot.references > 0 && !force) return;
  if (slot.modified && !WriteHeaderBack(context, slot, true))
    ILogSystem.Msg(0, " . [IStuffDPF->Close(%d)] Error: the header of '%s' could not be written: %s\n",
                   slot.handle, slot.path.c_str(), strerror(errno ? errno : EIO));
  IdentityOfDescriptor(slot.descriptor, &slot.identity);
  if (slot.identity.known) slot.fileSize = slot.identity.length;
  ydxplat::Close(slot.descriptor);
  slot.descriptor = -1;
  slot.modified = 0;
  slot.isProtected = 0;
  slot.handle = 0;
  slot.references = 0;
  slot.readOnly = slot.lockedOut = false;
  // The block index stays: it is used again only if the file comes back unchanged.
}

Yandorix_IStuffDPF::~Yandorix_IStuffDPF() {
  for (Slot& slot : p->slots) {
    if (slot.handle == 0 || slot.descriptor < 0) continue;
    ILogSystem.Msg(2, " . [IStuffDPF] Warning: '%s' DPF file was not closed on your code. Doing it now!\n",
                   slot.path.c_str());
    CloseSlot(p, slot, true);
  }
  if (liveService == p) liveService = NULL;
  delete p;
  p = NULL;
  ILogSystem.Msg(5, " . [IStuffDPF] Interfaz deleted.\n");
}

// ---- the cache ----

// The slot that already knows this file: open, or closed while the file kept its length and time.
static Slot* KnownSlot(sStuffDPFPrivate* context, const FileIdentity& identity) {
  for (Slot& slot : context->slots) {
    if (!slot.identity.SameFile(identity)) continue;
    if (slot.descriptor >= 0) return &slot;
    if (slot.identity.length == identity.length && slot.identity.modifiedNs == identity.modifiedNs)
      return &slot;
  }
  return NULL;
}

// A never-used slot first; once all have been used, the next closed one from the replacement index.
static Slot* ChooseSlot(sStuffDPFPrivate* context) {
  for (Slot& slot : context->slots)
    if (slot.fileSize == 0) return &slot;
  int start = context->replaceIndex;
  for (int step = 0; step < kSlots; step++) {
    Slot& slot = context->slots[(start + step) % kSlots];
    if (slot.handle != 0) continue;
    context->replaceIndex = (start + 1) % kSlots;
    return &slot;
  }
  ILogSystem.Msg(2, " . [IStuffDPF] Warning: reached maximum limit of DPF files opened(%d).\n", kSlots);
  return NULL;
}

static int TakeHandle(sStuffDPFPrivate* context) {
  int handle = context->nextHandle++;
  if (context->nextHandle <= 0) context->nextHandle = 1;
  return handle;
}

// How an archive file was opened.
struct OpenedFile {
  int fd = -1;
  bool readOnly = false;
  bool lockedOut = false;   // read only because another open of the file is its writer
};

// Enters an opened, checked file into the cache; its handle, or 0 when every slot is open.
static int CacheInsert(sStuffDPFPrivate* context, const OpenedFile& file, const char* path,
                       const FileIdentity& identity, uint32_t crc, const RecoveredView& view) {
  Slot* slot = KnownSlot(context, identity);
  if (!slot) {
    slot = ChooseSlot(context);
    if (!slot) return 0;
    slot->path = path;
    slot->references = 0;
    slot->descriptor = -1;
    slot->index.Clear();
  }
  if (slot->descriptor >= 0) {
    // Already open: keep one descriptor, the writable one when there is a choice. A slot that becomes
    // writable was checked again just now: what it knew may be another writer's past.
    if (slot->readOnly && !file.readOnly) {
      ydxplat::Close(slot->descriptor);
      slot->descriptor = file.fd;
      slot->readOnly = slot->lockedOut = false;
      slot->crc = crc;
      slot->index.Clear();
    } else {
      ydxplat::Close(file.fd);
    }
  } else {
    slot->descriptor = file.fd;
    slot->readOnly = file.readOnly;
    slot->lockedOut = file.lockedOut;
    slot->modified = 0;
    slot->handle = TakeHandle(context);
    slot->crc = crc;
  }
  slot->identity = identity;
  slot->fileSize = identity.length;
  slot->committedEnd = view.committedEnd;
  slot->repairPending = view.repairPending;
  slot->references++;
  slot->isProtected = context->header.protectedFlag ? 1 : 0;
  return slot->handle;
}

// ---- Open ----

static int RefuseOpen(int fd, const char* format, const char* path, const char* extra = NULL) {
  ydxplat::Close(fd);
  ILogSystem.Msg(0, format, path, extra);
  return -1;
}

// The open slot through which this process writes the file, or NULL.
static Slot* WriterSlot(sStuffDPFPrivate* context, const FileIdentity& identity) {
  for (Slot& slot : context->slots)
    if (slot.descriptor >= 0 && !slot.readOnly && slot.identity.SameFile(identity)) return &slot;
  return NULL;
}

// The open slot through which this process only reads the file, or NULL.
static Slot* ReaderSlot(sStuffDPFPrivate* context, const FileIdentity& identity) {
  for (Slot& slot : context->slots)
    if (slot.descriptor >= 0 && slot.readOnly && slot.identity.SameFile(identity)) return &slot;
  return NULL;
}

// Opens the file for reading and writing as its one writer when it can. While another open holds the
// writer's lock (a second copy of the game, an editor) this one only reads; a file that cannot be
// written at all is read only too. False after logging why the file cannot be opened.
static bool OpenArchiveFile(sStuffDPFPrivate* context, const char* path, OpenedFile* file) {
  *file = OpenedFile();
  for (int attempt = 0; attempt < 8; attempt++) {
    file->fd = ydxplat::Open(path, ydxplat::kReadWrite);
    if (file->fd < 0) {
      file->fd = ydxplat::Open(path, ydxplat::kRead);
      if (file->fd < 0) {
        ILogSystem.Msg(0, " . [IStuffDPF->Open('%s')] Error: %s\n", path, strerror(errno));
        return false;
      }
      file->readOnly = true;
      ILogSystem.Msg(2, " . [IStuffDPF->Open('%s')] Warning: file opened in read only mode.\n", path);
      return true;
    }
    FileIdentity identity;
    IdentityOfDescriptor(file->fd, &identity);
    if (WriterSlot(context, identity)) return true;   // its lock is held here already
    Slot* reading = ReaderSlot(context, identity);
    switch (LockAsWriter(file->fd, path)) {
      case kLocked:
        return true;
      case kLockUnsupported:
        ILogSystem.Msg(2, " . [IStuffDPF->Open('%s')] Warning: the file system does not lock the file (%s): another "
                       "process could write it at the same time.\n", path, strerror(errno));
        return true;
      case kLockBusy:
        file->readOnly = file->lockedOut = true;
        // Said once while the file stays open here, not at every Open of a save that opens it often.
        if (!reading || !reading->lockedOut)
          ILogSystem.Msg(2, " . [IStuffDPF->Open('%s')] Warning: file opened in read only mode. Another process is "
                         "writing '%s'; this one can change it once that one has closed it.\n", path, path);
        return true;
      case kLockReplaced:
        ydxplat::Close(file->fd);   // a new file was renamed over it meanwhile: open that one
        break;
    }
  }
  ILogSystem.Msg(0, " . [IStuffDPF->Open('%s')] Error: the file keeps being replaced by another process.\n", path);
  return false;
}

// Reads and checks the signature; a version-3.0 file is converted first. The descriptor to go on
// with (possibly a new one), or -1 after logging why.
static int CheckSignature(Yandorix_IStuffDPF& service, sStuffDPFPrivate* context, const OpenedFile& file,
                          const char* path) {
  int fd = file.fd;
  char signature[kSignatureSize];
  if (ReadAt(fd, 0, signature, kSignatureSize) != kSignatureSize || memcmp(signature, "DPFv", 4) != 0)
    return RefuseOpen(fd, " . [IStuffDPF->Open('%s')] Error: it is not a valid DPF.\n", path);
  memcpy(context->signature, signature, kSignatureSize);
  context->signature[kSignatureSize] = '\0';
  if (signature[4] == '3') {
    if (file.lockedOut)
      return RefuseOpen(fd, " . [IStuffDPF->Open('%s')] Error: it is not possible to update a DPF opened in "
                        "read only mode. Another process is writing '%s'.\n", path, path);
    if (file.readOnly)
      return RefuseOpen(fd, " . [IStuffDPF->Open('%s')] Error: it is not possible to update a DPF opened in "
                        "read only mode.\n", path);
    // The old file stays open, and so locked, until the new one has taken its place.
    int converted = Update3to4(service, path);
    ydxplat::Close(fd);
    if (converted < 0) {
      ILogSystem.Msg(0, " . [IStuffDPF->Open('%s')] Error: it was not possible to update the given DPF from "
                     "v3.0 to v4.0.\n", path);
      return -1;
    }
    memcpy(context->signature, kSignatureV4, kSignatureSize);
    ILogSystem.Msg(5, " . [IStuffDPF->Open('%s')] Info: the given DPF was updated from v3.0 to v4.0.\n", path);
    return converted;
  }
  if (signature[4] != '4')
    return RefuseOpen(fd, " . [IStuffDPF->Open('%s')] Error: '%s' version is not supported.\n", path,
                      context->signature);
  return fd;
}

// Checks an opened archive file and enters it into the cache: its handle, 0 when every slot is open,
// or -1 after logging why it cannot be used. The file is closed unless the cache keeps it.
static int OpenChecked(Yandorix_IStuffDPF& service, sStuffDPFPrivate* p, OpenedFile file, const char* path) {
  file.fd = CheckSignature(service, p, file, path);
  if (file.fd < 0) return -1;
  FileIdentity identity;
  IdentityOfDescriptor(file.fd, &identity);
  uint32_t crc = 0;
  // A file this cache checked before is trusted while it keeps its length and time, unless it was
  // read with an interrupted change that must now be undone, or it was read only while another
  // process wrote it and is written here from now on.
  Slot* known = KnownSlot(p, identity);
  RecoveredView view;
  if (known) {
    view.committedEnd = known->committedEnd;
    view.repairPending = known->repairPending;
  }
  bool becomesWriter = known && known->descriptor >= 0 && known->readOnly && !file.readOnly;
  if (!known || becomesWriter || (view.repairPending && !file.readOnly)) {
    if (!CheckArchive(p, file.fd, path, file.readOnly, &crc, &view, file.lockedOut)) {
      ydxplat::Close(file.fd);
      return -1;
    }
    IdentityOfDescriptor(file.fd, &identity);
  } else {
    uint8_t bytes[kHeaderSize];
    if (ReadAt(file.fd, kHeaderOffset, bytes, kHeaderSize) != kHeaderSize)
      return RefuseOpen(file.fd, " . [IStuffDPF->Open('%s')] Error: the given DPF is corrupted.\n", path);
    p->headerCipher.DecipherUnits(bytes, kHeaderSize / 8);
    DecodeArchiveHeader(bytes, &p->header);
    crc = p->header.crc;
  }
  int handle = CacheInsert(p, file, path, identity, crc, view);
  if (handle == 0) ydxplat::Close(file.fd);
  return handle;
}

int Yandorix_IStuffDPF::Open(const char* path) {
  if (!path || !*path) {
    ILogSystem.Msg(0, " . [IStuffDPF->Open('%s')] Error: %s\n", Shown(path), strerror(ENOENT));
    return -1;
  }
  OpenedFile file;
  if (!OpenArchiveFile(p, path, &file)) return -1;
  return OpenChecked(*this, p, file, path);
}

namespace ydxdpf {

bool FollowReplacement(Yandorix_IStuffDPF& service, Slot& slot, int handle, const char* operation) {
  if (!slot.readOnly) return true;   // a writer holds its file: nothing of this library replaces it meanwhile
  sStuffDPFPrivate* context = Yandorix_StuffDPFAccess::Of(service);
  const char* path = slot.path.c_str();
  FileIdentity held, named;
  if (!IdentityOfDescriptor(slot.descriptor, &held) || !IdentityOfPath(path, &named) || named.SameFile(held))
    return true;
  for (const Slot& other : context->slots)   // opened here anew already: that handle serves the new file
    if (other.descriptor >= 0 && other.identity.SameFile(named)) return true;
  OpenedFile file;
  if (!OpenArchiveFile(context, path, &file)) return false;
  file.fd = CheckSignature(service, context, file, path);
  uint32_t crc = 0;
  RecoveredView view;
  if (file.fd < 0 || !CheckArchive(context, file.fd, path, file.readOnly, &crc, &view, file.lockedOut)) {
    ydxplat::Close(file.fd);
    return false;
  }
  ydxplat::Close(slot.descriptor);
  slot.descriptor = file.fd;
  slot.readOnly = file.readOnly;
  slot.lockedOut = file.lockedOut;
  slot.crc = crc;
  slot.committedEnd = view.committedEnd;
  slot.repairPending = view.repairPending;
  slot.isProtected = context->header.protectedFlag ? 1 : 0;
  slot.modified = 0;
  slot.index.Clear();
  IdentityOfDescriptor(slot.descriptor, &slot.identity);
  slot.fileSize = slot.identity.length;
  ILogSystem.Msg(5, " . [IStuffDPF->%s(%d)] Info: '%s' was replaced by another file, which this handle %s from "
                 "now on.\n", operation, handle, path, slot.readOnly ? "reads" : "writes");
  return true;
}

Slot* CurrentSlot(Yandorix_IStuffDPF& service, int handle, const char* operation) {
  Slot* slot = SlotOf(Yandorix_StuffDPFAccess::Of(service), handle);
  if (slot && !FollowReplacement(service, *slot, handle, operation)) return NULL;
  return slot;
}

// Makes the new file complete and locked as its writer before it takes the name, so no other process
// ever sees it half written or writes it first.
int CreateArchive(Yandorix_IStuffDPF& service, const char* path, bool replace) {
  sStuffDPFPrivate* p = Yandorix_StuffDPFAccess::Of(service);
  if (!path || !*path) {
    ILogSystem.Msg(0, " . [IStuffDPF->Create('%s')] Error: no path was given.\n", Shown(path));
    return -1;
  }
  FileIdentity previous;
  bool existed = IdentityOfPath(path, &previous);
  if (existed && !replace) return service.Open(path);
  if (OpenSlotOfFile(p, path)) {
    ILogSystem.Msg(0, " . [IStuffDPF->Create('%s')] Error: the given DPF is already opened. We can not "
                   "create it.\n", path);
    return -1;
  }
  ReplacedFileLock previousWriter;
  if (existed && !previousWriter.Take("Create", path, path)) return -1;
  Yandorix.MakeDirectory(path);
  ArchiveHeader header;
  MakeHeader(p, &header, NULL, NULL);
  uint8_t bytes[kBlocksOffset];
  SealHeader(p, header, bytes);
  // Written beside the target: an existing file survives a failed create, and a file that another
  // process created since it was looked for is never replaced.
  ydxplat::ReplaceFile file;
  file.KeepOpen();
  bool begun = file.Begin(path);
  if (begun) ydxplat::LockExclusive(file.Descriptor());   // a new file: nobody else can hold it
  if (!begun || !file.Write(bytes, sizeof bytes) ||
      !file.Commit(existed ? ydxplat::ReplaceFile::kReplaceTarget : ydxplat::ReplaceFile::kNewOnly)) {
    if (!existed && errno == EEXIST) {
      ILogSystem.Msg(5, " . [IStuffDPF->Create('%s')] Info: another process created the DPF at the same moment; "
                     "that one is opened.\n", path);
      return service.Open(path);
    }
    ILogSystem.Msg(0, " . [IStuffDPF->Create('%s')] Error: the file could not be written: %s\n", path,
                   strerror(errno ? errno : EIO));
    return -1;
  }
  if (existed) ForgetFile(p, previous);
  OpenedFile created;
  created.fd = file.Release();
  return OpenChecked(service, p, created, path);
}

int OpenOrCreate(const char* path) {
  if (!IStuffDPF || !path) return 0;
  if (ydxplat::Access(path, 0) == 0) return IStuffDPF->Open(path);
  return CreateArchive(*IStuffDPF, path, false);
}

}  // namespace ydxdpf

// ---- Create, Close, Flush ----

int Yandorix_IStuffDPF::Create(const char* path) { return CreateArchive(*this, path, true); }

void Yandorix_IStuffDPF::Close(int handle) {
  Slot* slot = SlotOf(p, handle);
  if (slot) CloseSlot(p, *slot, false);
}

int Yandorix_IStuffDPF::Flush(int handle) {
  Slot* slot = CurrentSlot(*this, handle, "Flush");
  if (!slot) return 0;
  if (slot->readOnly && !TakeWriteLock(p, *slot, handle, "Flush")) {
    if (slot->lockedOut)
      ILogSystem.Msg(0, " . [IStuffDPF->Flush(%d)] Error: the DPF was opened in read only mode: another process is "
                     "writing '%s'.\n", handle, slot->path.c_str());
    else
      ILogSystem.Msg(0, " . [IStuffDPF->Flush(%d)] Error: the DPF was opened in read only mode.\n", handle);
    return 0;
  }
  if (!WriteHeaderBack(p, *slot, true)) {
    ILogSystem.Msg(0, " . [IStuffDPF->Flush(%d)] Error: the header could not be written: %s\n", handle,
                   strerror(errno ? errno : EIO));
    return 0;
  }
  return 1;
}

char* Yandorix_IStuffDPF::GetFilename(int handle) {
  Slot* slot = SlotOf(p, handle);
  return slot ? slot->path.data() : NULL;
}

char* Yandorix_IStuffDPF::GetName() { return p->signature; }
char* Yandorix_IStuffDPF::GetCopyright() { return p->header.copyright; }
char* Yandorix_IStuffDPF::GetCreateDate() { return p->header.created; }
char* Yandorix_IStuffDPF::GetLastModified() { return p->header.modified; }
int Yandorix_IStuffDPF::IsProtected() { return p->header.protectedFlag ? 1 : 0; }
