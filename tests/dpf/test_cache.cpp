// Handles and the file cache: Create, Open, Close, Flush, the slot rules, remembered files, identity by
// device and inode, read-only archives and the refusals of Open.
#include "DPFTest.h"
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// These counters add up over the whole process, and only tests that install CountingHook change
// them.
int headerWrites = 0;
int64_t bytesRead = 0;

int CountingHook(ydxplat::FaultOp op, const char*, size_t* length) {
  // A write whose length equals the header size is taken to be a header rewrite.
  if (op == ydxplat::kOpWrite && *length == (size_t)ydxdpf::kHeaderSize) headerWrites++;
  if (op == ydxplat::kOpRead) bytesRead += (int64_t)*length;
  return 0;
}


}  // namespace

TEST_F(DPFTest, NewArchiveIs520BytesWithCRCZeroAndDescribesItself) {
  int handle = IStuffDPF->Create("sub/dir/new.dpf");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(ydxtest::ReadFile("sub/dir/new.dpf").size(), 520u);
  // The first 8 bytes are the signature, with its terminating NUL.
  EXPECT_EQ(ydxtest::ReadFile("sub/dir/new.dpf").substr(0, 8), std::string("DPFv4.0\0", 8));
  ydxdpf::ArchiveHeader header = HeaderOf("sub/dir/new.dpf");
  EXPECT_EQ(header.crc, 0u);
  EXPECT_EQ(header.protectedFlag, 0);
  EXPECT_STREQ(header.copyright, Yandorix.GetCopyright());
  EXPECT_STREQ(IStuffDPF->GetName(), "DPFv4.0");
  EXPECT_EQ(strlen(IStuffDPF->GetCreateDate()), 24u);
  EXPECT_STREQ(IStuffDPF->GetCreateDate(), IStuffDPF->GetLastModified());
  EXPECT_STREQ(IStuffDPF->GetFilename(handle), "sub/dir/new.dpf");
  DPF_BlockData block;
  EXPECT_EQ(IStuffDPF->FindFirst(handle, &block), 0);
  EXPECT_EQ(IStuffDPF->Search(handle, &block), 0);
  IStuffDPF->Close(handle);
  // After Close the handle is unknown: it has no name and Flush refuses it with 0.
  EXPECT_EQ(IStuffDPF->GetFilename(handle), nullptr);
  EXPECT_EQ(IStuffDPF->Flush(handle), 0);
}

TEST_F(DPFTest, SameFileTwiceSharesOneHandleAndOneHeaderWrite) {
  MakeArchive("a.dpf", 0);
  int first = IStuffDPF->Open("a.dpf");
  // The cache identifies files by device and inode, so this spelling gets the open handle back,
  // and it takes its own Close.
  int second = IStuffDPF->Open("./a.dpf");   // another spelling of the same file
  ASSERT_GT(first, 0);
  EXPECT_EQ(first, second);
  ASSERT_GT(Add(first, "x", "T", 1, "data"), 0);
  // The hook is installed after the Add, so only the writes made while closing are counted.
  ydxplat::SetFaultHook(CountingHook);
  IStuffDPF->Close(second);
  EXPECT_EQ(headerWrites, 0);
  EXPECT_NE(IStuffDPF->GetFilename(first), nullptr);   // still open
  IStuffDPF->Close(first);
  // Only the last Close of a shared handle rewrites the header once, carrying the CRC checked
  // next.
  EXPECT_EQ(headerWrites, 1);
  EXPECT_TRUE(CRCMatches("a.dpf"));
  int again = IStuffDPF->Open("a.dpf");
  EXPECT_GT(again, first);   // a closed handle is never valid again
  IStuffDPF->Close(again);
  IStuffDPF->Close(123456789);   // never given out: nothing happens
}

TEST_F(DPFTest, ThirtyThirdOpenArchiveIsRefusedAndSlotsAreReused) {
  MakeArchive("template.dpf", 0);
  std::string bytes = ydxtest::ReadFile("template.dpf");
  for (int i = 0; i < 34; i++) ydxtest::WriteFile("a" + std::to_string(i) + ".dpf", bytes);
  sStuffDPFPrivate* context = Yandorix_StuffDPFAccess::Of(*IStuffDPF);
  // Slot() is the unused state; resetting slot 0 drops the entry MakeArchive left there, so the
  // loop fills slots 0 to 31 in order.
  context->slots[0] = ydxdpf::Slot();   // forget the template: every slot starts unused
  int handles[32];
  for (int i = 0; i < 32; i++) {
    handles[i] = IStuffDPF->Open(("a" + std::to_string(i) + ".dpf").c_str());
    ASSERT_GT(handles[i], 0) << i;
    ASSERT_EQ(context->slots[i].handle, handles[i]);
  }
  // At the limit Open returns 0, while the errors below return -1.
  EXPECT_EQ(IStuffDPF->Open("a32.dpf"), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF] Warning: reached maximum limit of DPF files opened(32).\n"));
  IStuffDPF->Close(handles[9]);
  IStuffDPF->Close(handles[5]);
  // Slots 9 and 5 are free, and the search starting at index 0 reaches 5 first.
  int reused = IStuffDPF->Open("a32.dpf");
  EXPECT_EQ(context->slots[5].handle, reused);   // first closed slot from the replacement index 0
  IStuffDPF->Close(handles[0]);   // before the index: passed over
  int next = IStuffDPF->Open("a33.dpf");
  EXPECT_EQ(context->slots[9].handle, next);     // the search now starts at slot 1
  // Two reuses moved the index from 0 to 2: it goes forward one step per reuse, not to the slot
  // that was taken.
  EXPECT_EQ(context->replaceIndex, 2);
  // Handles 9, 5 and 0 are closed a second time here; an unknown handle is ignored, as the earlier
  // test showed.
  for (int i = 0; i < 32; i++) IStuffDPF->Close(handles[i]);
  IStuffDPF->Close(reused);
  IStuffDPF->Close(next);
}

TEST_F(DPFTest, RememberedUnchangedFileSkipsTheCRCButAChangedOneIsChecked) {
  MakeArchive("r.dpf", 20);
  int64_t length = (int64_t)ydxtest::ReadFile("r.dpf").size();
  ydxplat::SetFaultHook(CountingHook);
  // The slot MakeArchive left behind still remembers this file, so an unchanged file is opened
  // without reading its blocks.
  int handle = IStuffDPF->Open("r.dpf");
  ASSERT_GT(handle, 0);
  EXPECT_LT(bytesRead, length);   // signature and header only
  IStuffDPF->Close(handle);
  ydxplat::SetFaultHook(nullptr);
  std::string bytes = ydxtest::ReadFile("r.dpf");
  // Appending changes the file, so the next Open checks the CRC, and the check fails.
  ydxtest::WriteFile("r.dpf", bytes + "trailing");
  EXPECT_EQ(IStuffDPF->Open("r.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('r.dpf')] Error: the given DPF is corrupted.\n"));
}

TEST_F(DPFTest, OpenRefusesWhatIsNotAnArchive) {
  EXPECT_EQ(IStuffDPF->Open("missing.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('missing.dpf')] Error: No such file or directory\n"));
  ydxtest::WriteFile("text.dpf", "hello world, not an archive");
  EXPECT_EQ(IStuffDPF->Open("text.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('text.dpf')] Error: it is not a valid DPF.\n"));
  // The signature is complete but names another version; the version is what gets reported.
  ydxtest::WriteFile("v5.dpf", std::string("DPFv5.0\0", 8) + std::string(512, 'x'));
  EXPECT_EQ(IStuffDPF->Open("v5.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('v5.dpf')] Error: 'DPFv5.0' version is not supported.\n"));
  // The signature is right, but 100 bytes are too short for a header.
  ydxtest::WriteFile("short.dpf", std::string("DPFv4.0\0", 8) + std::string(100, 'x'));
  EXPECT_EQ(IStuffDPF->Open("short.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('short.dpf')] Error: the given DPF is corrupted.\n"));
  EXPECT_EQ(IStuffDPF->Open(nullptr), -1);
}

TEST_F(DPFTest, CreateRefusesAnArchiveThatIsOpenAndKeepsItsBlocks) {
  MakeArchive("keep.dpf", 3);
  std::string before = ydxtest::ReadFile("keep.dpf");
  int handle = IStuffDPF->Open("keep.dpf");
  ASSERT_GT(handle, 0);
  // This is another spelling of the open file, and it is refused before anything is truncated: the
  // bytes and the blocks stay as they were.
  EXPECT_EQ(IStuffDPF->Create("./keep.dpf"), -1);
  EXPECT_TRUE(Logged("Error: the given DPF is already opened. We can not create it.\n"));
  EXPECT_EQ(ydxtest::ReadFile("keep.dpf"), before);
  EXPECT_EQ(Load(handle, "DATA", "block2"), "payload 2");
  IStuffDPF->Close(handle);
  int fresh = IStuffDPF->Create("keep.dpf");   // once closed it may be replaced
  ASSERT_GT(fresh, 0);
  EXPECT_EQ(IStuffDPF->GetNumBlocks(fresh), 0);
  IStuffDPF->Close(fresh);
}

TEST_F(DPFTest, ReadOnlyArchivesRefuseEveryWrite) {
  MakeArchive("ro.dpf", 2);
  std::string before = ydxtest::ReadFile("ro.dpf");
  int handle = OpenReadOnly("ro.dpf");
  ASSERT_GT(handle, 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('ro.dpf')] Warning: file opened in read only mode.\n"));
  EXPECT_EQ(Load(handle, "DATA", "block1"), "payload 1");
  // Each write on a read-only handle is refused with 0, and the file stays identical to the bytes
  // read before.
  EXPECT_EQ(Add(handle, "new", "DATA", 1, "x"), 0);
  EXPECT_TRUE(Logged("AddData(" + std::to_string(handle) + ",'new')] Error: the DPF was opened in read only mode.\n"));
  DPF_BlockData block = Block("block0", "DATA", 1);
  EXPECT_EQ(IStuffDPF->Delete(handle, &block), 0);
  EXPECT_EQ(IStuffDPF->Flush(handle), 0);
  IStuffDPF->Close(handle);
  EXPECT_EQ(ydxtest::ReadFile("ro.dpf"), before);
}

TEST_F(DPFTest, LongPathsHaveNoFixedLimit) {
  std::string path;
  // Six directory names of 60 letters, d to i, each followed by a slash, plus the 11-character
  // file name make 377 characters; Create also makes the missing directories, as the first test
  // showed.
  for (int i = 0; i < 6; i++) path += std::string(60, 'd' + i) + "/";
  path += "archive.dpf";
  ASSERT_GT(path.size(), 300u);
  int handle = IStuffDPF->Create(path.c_str());
  ASSERT_GT(handle, 0);
  // The C string is compared with a std::string, so this checks the contents.
  EXPECT_EQ(IStuffDPF->GetFilename(handle), path);
  IStuffDPF->Close(handle);
}

TEST_F(DPFTest, FlushWritesDateAndCRCAndDestructorClosesLeftovers) {
  int handle = IStuffDPF->Create("f.dpf");
  ASSERT_GT(Add(handle, "b", "T", 0, std::string(1000, 'q')), 0);
  EXPECT_EQ(IStuffDPF->Flush(handle), 1);
  EXPECT_TRUE(CRCMatches("f.dpf"));
  // Quit closes the handle the test left open; the Open after the new Init reads back the block
  // the Flush stored.
  Yandorix.Quit();   // the service closes what the application left open
  EXPECT_TRUE(Logged(" . [IStuffDPF] Warning: 'f.dpf' DPF file was not closed on your code. Doing it now!\n"));
  ASSERT_EQ(Yandorix.Init(0), 1);
  int again = IStuffDPF->Open("f.dpf");
  ASSERT_GT(again, 0);
  EXPECT_EQ(Load(again, "T", "b"), std::string(1000, 'q'));
  IStuffDPF->Close(again);
}

TEST_F(DPFTest, CacheTableDumpListsEverySlot) {
  MakeArchive("d.dpf", 0);
  int handle = IStuffDPF->Open("d.dpf");
  ydxdpf::DumpCacheTable(Yandorix_StuffDPFAccess::Of(*IStuffDPF));
  EXPECT_TRUE(Logged(" . [IStuffDPF->DumpCacheTable()] Info: dumping DPF cached table:\n"));
  EXPECT_TRUE(Logged("      -> Slot 0: " + std::to_string(handle) + " - "));
  // Slot 31 was never used, so the dump prints it in its empty state.
  EXPECT_TRUE(Logged("      -> Slot 31: 0 - -1 - '' - 0 - 0 - 0 - 0\n"));
  IStuffDPF->Close(handle);
}

// A game started twice, or a game and its editor: while one process writes an archive another only
// reads it, says so naming the archive, and writes itself once the first has closed it, on top of what
// the first wrote. A writer that is killed leaves the archive to the next.
TEST_F(DPFTest, TwoProcessesWriteOneArchiveInTurn) {
  int handle = IStuffDPF->Create("save.dpf");
  ASSERT_GT(Add(handle, "first", "T", 0, "one"), 0);
  // Two pipes act as a handshake: toParent says that the child's first checks are done, and
  // toChild says that the parent has closed the archive.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  char baton = 0;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int mine = IStuffDPF->Open("save.dpf");   // the parent's open handle did not come along
    const std::string refused = "AddData(" + std::to_string(mine) + ",'second')] Error: the DPF was opened in read "
                                "only mode: another process is writing 'save.dpf'.\n";
    int failed = mine <= 0 ? 2
                 : !Logged(" . [IStuffDPF->Open('save.dpf')] Warning: file opened in read only mode. Another "
                           "process is writing 'save.dpf'")  ? 3
                 : Load(mine, "T", "first") != "one"         ? 4
                 : Add(mine, "second", "T", 1, "two") != 0   ? 5
                 : !Logged(refused)                          ? 6 : 0;
    // The child waits here until the parent has added "third" and closed the archive; exit 7 means
    // a pipe failed.
    if (write(toParent[1], &baton, 1) != 1 || read(toChild[0], &baton, 1) != 1) _exit(7);
    // The same handle now writes, and it sees the block the parent added after the child had
    // opened the archive.
    failed = failed                                          ? failed
             : Add(mine, "second", "T", 1, "two") <= 0      ? 8
             : Load(mine, "T", "third") != "three"          ? 9 : 0;
    IStuffDPF->Close(mine);
    _exit(failed);
  }
  ASSERT_EQ(read(toParent[0], &baton, 1), 1);
  EXPECT_GT(Add(handle, "third", "T", 2, "three"), 0);
  IStuffDPF->Close(handle);
  ASSERT_EQ(write(toChild[1], &baton, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's check that failed";
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
  EXPECT_TRUE(CRCMatches("save.dpf"));
  // A child killed by its own SIGKILL did not end by itself, so InChild returns -1. The kernel
  // drops the flock the child held when it dies, which lets the next Open write.
  EXPECT_EQ(ydxtest::InChild([] {
              IStuffDPF->Open("save.dpf");
              raise(SIGKILL);   // holding the archive for writing, no Close
              return 0;
            }),
            -1);
  handle = IStuffDPF->Open("save.dpf");
  ASSERT_GT(handle, 0);
  EXPECT_GT(Add(handle, "fourth", "T", 1, "four"), 0);
  EXPECT_EQ(Load(handle, "T", "first") + Load(handle, "T", "second") + Load(handle, "T", "third"), "onetwothree");
  IStuffDPF->Close(handle);
  // The killed writer left nothing that the next Open reports as an error.
  EXPECT_FALSE(Logged(" . [IStuffDPF->Open('save.dpf')] Error"));
}

// Processes that save into an archive that is not there yet, all at once (a game started twice): one
// makes it and the others open that one, or are refused while it is written. None replaces it, so every
// block a save reported stored is there.
TEST_F(DPFTest, ProcessesCreatingOneArchiveAtOnceLoseNoStoredBlock) {
  const int processes = 4;
  auto name = [](const char* stem, int k) { return stem + std::to_string(k); };
  for (int round = 0; round < 5; ++round) {
    // Clears what the previous round left, so every round starts with no archive and a closed
    // gate.
    for (const char* file : {"pack.dpf", "go"}) remove(file);
    std::vector<int> results(processes, -1);
    std::vector<std::thread> starters;
    // Each InChild runs in its own thread, because InChild blocks until its child ends; this lets
    // all the children run at once.
    for (int k = 0; k < processes; ++k)
      starters.emplace_back([&, k] {
        results[k] = ydxtest::InChild([&, k] {
          // Each child announces that it is ready and then waits for "go", so the saves start as
          // close together as the processes allow.
          ydxtest::WriteFile(name("ready", k), "");
          if (!ydxtest::WaitUntil([] { return ydxtest::FileExists("go"); })) return 3;
          int xml = Yandorix.XMLCreate("save");
          // 1 means the save reported the block stored, and 2 means it was refused; 3 means "go"
          // never appeared.
          return Yandorix.XMLSave(xml, "pack.dpf", name("slot", k).c_str()) > 0 ? 1 : 2;
        });
      });
    // The gate opens only once every child has announced itself.
    EXPECT_TRUE(ydxtest::WaitUntil([&] {
      for (int k = 0; k < processes; ++k)
        if (!ydxtest::FileExists(name("ready", k))) return false;
      return true;
    }));
    ydxtest::WriteFile("go", "");
    for (std::thread& starter : starters) starter.join();
    for (int k = 0; k < processes; ++k) remove(name("ready", k).c_str());
    int dpf = IStuffDPF->Open("pack.dpf");
    ASSERT_GT(dpf, 0);
    for (int k = 0; k < processes; ++k) {
      EXPECT_TRUE(results[k] == 1 || results[k] == 2) << "round " << round << ": " << results[k];
      if (results[k] == 1) {
        // Any save that reported success must be loadable from the archive that survived.
        EXPECT_NE(Load(dpf, "FILE", name("slot", k).c_str()), "<failed>") << "round " << round;
      }
    }
    // In every round at least one process stored its block.
    EXPECT_NE(std::count(results.begin(), results.end(), 1), 0);
    IStuffDPF->Close(dpf);
    EXPECT_TRUE(CRCMatches("pack.dpf"));
  }
}

// A handle that only reads because another process writes the archive follows the file that replaces
// it (a Compact or a Create by another process): it reads the new file and, nobody else writing that
// one, writes it at its next change.
TEST_F(DPFTest, AReadOnlyHandleTakesOverTheArchiveThatReplacedIt) {
  const struct {
    const char* name;
    std::function<int()> replace;
    std::vector<std::string> blocks;
  } rows[] = {
      {"Compact", [] { return IStuffDPF->Compact("save.dpf"); }, {"block0", "block2", "new"}},
      {"Create", [] {
         int handle = IStuffDPF->Create("save.dpf");
         IStuffDPF->Close(handle);
         return handle > 0 ? 1 : 0;
       }, {"new"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeArchive("save.dpf", 3);
    int handle = IStuffDPF->Open("save.dpf");
    DPF_BlockData gone = Block("block1", "DATA", 1);
    // Deleting block1 leaves a deleted block on this file; after a replacement, a count of 0 shows
    // the handle is reading the new file.
    ASSERT_EQ(IStuffDPF->Delete(handle, &gone), 1);
    IStuffDPF->Close(handle);
    // A plain descriptor holding the exclusive flock plays the writer in another process, so the
    // Open below is read-only.
    int writer = open("save.dpf", O_RDWR);   // another open that holds the writer's lock
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    handle = IStuffDPF->Open("save.dpf");
    ASSERT_GT(handle, 0);
    // Closing the descriptor drops that lock before the replacement, so nobody is writing the new
    // file.
    close(writer);
    // The replacement runs in a child, so it comes from another process with its own cache.
    EXPECT_EQ(ydxtest::InChild([&] { return row.replace(); }), 1);
    EXPECT_EQ(IStuffDPF->GetNumDelBlocks(handle), 0);
    // The Add succeeding shows that the handle now writes the replacing file.
    EXPECT_GT(Add(handle, "new", "DATA", 1, "after"), 0);
    std::vector<std::string> blocks;
    DPF_BlockData found;
    for (int result = IStuffDPF->FindFirst(handle, &found); result == 1; result = IStuffDPF->FindNext(handle, &found))
      blocks.push_back(found.name);
    EXPECT_EQ(blocks, row.blocks);
    IStuffDPF->Close(handle);
    EXPECT_TRUE(CRCMatches("save.dpf"));
    EXPECT_TRUE(Logged("] Info: 'save.dpf' was replaced by another file, which this handle writes from now on.\n"));
    EXPECT_FALSE(Logged("Error: the DPF was opened in read only mode"));
    // The archive is removed so that the next row's MakeArchive starts fresh.
    remove("save.dpf");
  }
}
