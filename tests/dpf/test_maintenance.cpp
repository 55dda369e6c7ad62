// Whole-archive work: the password, Protect/UnProtect, Compact, statistics and the version-3.0
// conversion, including failures injected through the platform layer that must leave files intact.
#include "DPFTest.h"
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <functional>
#include <ucl/ucl.h>

namespace {

// Gives the string's own bytes as the unsigned pointer the key arguments take; the pointer is only
// good while the string lives and is unchanged.
const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// When nonzero, every rename the platform layer reports to the hook fails with this errno value,
// which then shows in the logged error text.
int renameError = 0;
// Number of long writes still to be shortened; each shortened write takes one off.
int shortWrites = 0;
// Installed with ydxplat::SetFaultHook and called for each platform operation; a nonzero return is
// the error that operation fails with, and 0 lets it go ahead, with any write length changed
// through the pointer.
int FaultHook(ydxplat::FaultOp op, const char*, size_t* length) {
  if (op == ydxplat::kOpRename && renameError) return renameError;
  // Only writes of more than 16 bytes are cut, and only while the counter is above zero; with
  // shortWrites = 3, a 100-byte write goes out as 50 bytes three times, and then writes go through
  // whole.
  if (op == ydxplat::kOpWrite && shortWrites > 0 && *length > 16) {
    shortWrites--;
    *length /= 2;
  }
  return 0;
}

// Names of the files in the working directory, to see that no temporary file is left behind.
std::vector<std::string> Files(const std::string& dir = ".") {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d))
      if (entry->d_name[0] != '.' || strlen(entry->d_name) > 2) names.push_back(entry->d_name);
    closedir(d);
  }
  names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "." || n == ".."; }),
              names.end());
  // readdir returns names in no set order, so the list is sorted before it is compared with the
  // sorted lists the tests expect.
  std::sort(names.begin(), names.end());
  return names;
}

// Walks the archive with FindFirst and then FindNext for as long as they return 1, giving each
// block as "name/type" in the order they report; an archive with no block to find gives an empty
// list.
std::vector<std::string> BlockList(int handle) {
  std::vector<std::string> names;
  DPF_BlockData found;
  for (int r = IStuffDPF->FindFirst(handle, &found); r == 1; r = IStuffDPF->FindNext(handle, &found))
    names.push_back(std::string(found.name) + "/" + found.type);
  return names;
}

// Four bytes in the encoding PutU32 writes, used for the two size fields of a version-3.0 block.
std::string LE32(int32_t value) {
  std::string bytes(4, '\0');
  ydxdpf::PutU32(reinterpret_cast<uint8_t*>(&bytes[0]), (uint32_t)value);
  return bytes;
}

// Pads with NUL bytes or cuts to exactly width bytes: Field("text", 32) is "text" and 28 NULs, and
// a longer text keeps only its first width bytes.
std::string Field(const std::string& text, size_t width) { return (text + std::string(width, '\0')).substr(0, width); }

// One version-3.0 block: an 11-byte marker, a 32-byte name, a 5-byte type, one mode byte, the
// original size, the stored size, and then the stored bytes, so the payload starts 57 bytes after
// the marker. Mode 0 stores UCL NRV2B output, mode 2 stores each byte XORed with a fixed value,
// and any other mode stores the data as given.
std::string V3Block(const std::string& name, const std::string& type, int mode, const std::string& original,
                    bool framedMarker) {
  std::string stored = original;
  if (mode == 0) {
    // Leaves room for UCL's growth on data that does not compress: for the 3003-byte text block
    // this is 3003 + 375 + 256 = 3634 bytes.
    std::string out(original.size() + original.size() / 8 + 256, '\0');
    // Goes in as the capacity of the buffer and comes back as the compressed size, which the
    // substr below keeps.
    ucl_uint length = (ucl_uint)out.size();
    ucl_nrv2b_99_compress(reinterpret_cast<const ucl_bytep>(original.data()), (ucl_uint)original.size(),
                          reinterpret_cast<ucl_bytep>(&out[0]), &length, NULL, 6, NULL, NULL);
    stored = out.substr(0, length);
  } else if (mode == 2) {
    for (char& c : stored) c ^= (char)0x9E;
  }
  // Both markers are 11 bytes long, so every offset after the marker is the same whichever one a
  // block uses.
  std::string marker = framedMarker ? "\xB7" "BlockData" "\xB7" : ".BlockData.";
  return marker + Field(name, 32) + Field(type, 5) + std::string(1, (char)mode) + LE32((int32_t)original.size()) +
         LE32((int32_t)stored.size()) + stored;
}

std::string V3Header() {
  std::string header = std::string("DPFv3.0\0", 8) + Field("(c) old times", 29) + Field("Mon Jan  1 10:00:00 2001", 32);
  return Field(header, 256);
}

// Covers modes 0, 1 and 2 and both marker forms; the block typed DELE is expected to be gone after
// conversion, while the other three are read back unchanged.
std::string V3Archive() {
  return V3Header() + V3Block("text", "FILE", 0, std::string(3000, 'w') + "end", false) +
         V3Block("gone", "DELE", 1, "deleted data", true) + V3Block("raw", "IMG", 1, "raw bytes", true) +
         V3Block("masked", "SND", 2, "masked!", false);
}

}  // namespace

class DPFMaintenance : public DPFTest {
 protected:
  // Three blocks of type T and one of type U; the number given to Add is the same one Block uses
  // later to name a block for Delete. An ASSERT that fails here only leaves this helper, so the
  // test body goes on.
  void MakeMixedArchive(const std::string& path) {
    int handle = IStuffDPF->Create(path.c_str());
    ASSERT_GT(handle, 0);
    ASSERT_GT(Add(handle, "one", "T", 0, std::string(2000, 'a')), 0);
    ASSERT_GT(Add(handle, "two", "T", 1, "second block"), 0);
    ASSERT_GT(Add(handle, "three", "T", 2, "third"), 0);
    ASSERT_GT(Add(handle, "four", "U", 1, "fourth"), 0);
    // Closed so Protect and Compact, which refuse an archive that is open, can work on it.
    IStuffDPF->Close(handle);
  }
};

TEST_F(DPFMaintenance, ProtectAndUnProtectRoundTripKeepsEveryBlock) {
  MakeMixedArchive("data/pack.dpf");
  std::string original = ydxtest::ReadFile("data/pack.dpf");
  std::string other = "other password";
  // A different password is set first, so the test can see that Protect puts it back afterwards.
  IStuffDPF->SetPassword(Bytes(other), (unsigned char)other.size());
  std::string key = Password();
  ASSERT_EQ(IStuffDPF->Protect("data/pack.dpf", Bytes(key), (unsigned char)key.size()), 1);
  // The output name is the input name with "_secure" before the extension, and UnProtect below
  // adds "_unsecure" in the same way.
  EXPECT_TRUE(Logged(" . [IStuffDPF->Protect('data/pack.dpf')] Info: process completed. New 'data/pack_secure.dpf' "
                     "file created.\n"));
  // Protect writes a new file and leaves its source byte for byte.
  EXPECT_EQ(ydxtest::ReadFile("data/pack.dpf"), original);
  EXPECT_EQ(HeaderOf("data/pack_secure.dpf").protectedFlag, 1);
  EXPECT_TRUE(CRCMatches("data/pack_secure.dpf"));
  // Protection keeps the length, and the search below shows that no plain block text is left.
  EXPECT_EQ(ydxtest::ReadFile("data/pack_secure.dpf").size(), original.size());
  EXPECT_EQ(ydxtest::ReadFile("data/pack_secure.dpf").find("second block"), std::string::npos);
  ASSERT_EQ(IStuffDPF->UnProtect("data/pack_secure.dpf", Bytes(key), (unsigned char)key.size()), 1);
  std::string plain = ydxtest::ReadFile("data/pack_secure_unsecure.dpf");
  EXPECT_EQ(plain.substr(520), original.substr(520));   // same blocks, byte for byte
  // The password set before is in force again.
  EXPECT_EQ(Yandorix_StuffDPFAccess::Of(*IStuffDPF)->passwordLength, other.size());
  // The key from Password() must be in force again before blocks of the protected copy are read.
  UsePassword();
  int handle = IStuffDPF->Open("data/pack_secure.dpf");
  EXPECT_EQ(Load(handle, "T", "one"), std::string(2000, 'a'));
  EXPECT_EQ(Load(handle, "T", "three"), "third");
  IStuffDPF->Close(handle);
}

TEST_F(DPFMaintenance, ProtectionRefusalsWriteNothing) {
  MakeMixedArchive("p.dpf");
  std::string key = Password();
  // UnProtect refuses a file that is not protected, returns 0, and writes nothing.
  EXPECT_EQ(IStuffDPF->UnProtect("p.dpf", Bytes(key), (unsigned char)key.size()), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->UnProtect('p.dpf')] Warning: the given DPF is already unprotected.\n"));
  EXPECT_FALSE(ydxtest::FileExists("p_unsecure.dpf"));
  // A 7-byte key is below the 8-byte minimum, and a null key is refused as well.
  EXPECT_EQ(IStuffDPF->Protect("p.dpf", Bytes(key), 7), 0);
  EXPECT_EQ(IStuffDPF->Protect("p.dpf", nullptr, 8), 0);
  int handle = IStuffDPF->Open("p.dpf");
  // Spelled "./p.dpf", this still names the file opened as "p.dpf", and it is refused as already
  // open.
  EXPECT_EQ(IStuffDPF->Protect("./p.dpf", Bytes(key), (unsigned char)key.size()), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Protect('./p.dpf')] Error: the given DPF is already opened. We can not protect "
                     "it.\n"));
  EXPECT_EQ(IStuffDPF->Compact("p.dpf"), 0);
  EXPECT_TRUE(Logged("Error: the given DPF is already opened. We can not compact it.\n"));
  IStuffDPF->Close(handle);
  ASSERT_EQ(IStuffDPF->Protect("p.dpf", Bytes(key), (unsigned char)key.size()), 1);
  EXPECT_EQ(IStuffDPF->Protect("p_secure.dpf", Bytes(key), (unsigned char)key.size()), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Protect('p_secure.dpf')] Warning: the given DPF is already protected.\n"));
  EXPECT_FALSE(ydxtest::FileExists("p_secure_secure.dpf"));
  // A wrong password shows as invalid block headers: refused, and no file appears.
  std::string wrong = "not the password";
  EXPECT_EQ(IStuffDPF->UnProtect("p_secure.dpf", Bytes(wrong), (unsigned char)wrong.size()), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->UnProtect('p_secure.dpf')] Error: process has failed. Is the password right?\n"));
  EXPECT_FALSE(ydxtest::FileExists("p_secure_unsecure.dpf"));
  // No password was set before: the archive cipher is back on the header key, not an empty key.
  EXPECT_EQ(Yandorix_StuffDPFAccess::Of(*IStuffDPF)->passwordLength, 0);
  handle = IStuffDPF->Open("p_secure.dpf");
  DPF_BlockData found;
  // With no password in force, no block of the protected copy can be found.
  EXPECT_EQ(IStuffDPF->FindFirst(handle, &found), 0);
  IStuffDPF->Close(handle);
}

TEST_F(DPFMaintenance, AnExistingOutputIsReplacedOnlyWhenTheNewOneIsComplete) {
  MakeMixedArchive("q.dpf");
  ydxtest::WriteFile("q_secure.dpf", "an older copy");
  std::string key = Password();
  // The first three long writes come out halved, so the protected output is incomplete and Protect
  // has to fail.
  shortWrites = 3;
  ydxplat::SetFaultHook(FaultHook);
  EXPECT_EQ(IStuffDPF->Protect("q.dpf", Bytes(key), (unsigned char)key.size()), 0);
  // The hook is global, so it is removed before the second Protect, which must run with no faults.
  ydxplat::SetFaultHook(nullptr);
  EXPECT_EQ(ydxtest::ReadFile("q_secure.dpf"), "an older copy");
  // Only the source, the older copy and the log are there: the incomplete output left no file of
  // its own behind.
  EXPECT_EQ(Files(), (std::vector<std::string>{"q.dpf", "q_secure.dpf", "test.log"}));
  // With no faults, the same call replaces the older copy.
  EXPECT_EQ(IStuffDPF->Protect("q.dpf", Bytes(key), (unsigned char)key.size()), 1);
  EXPECT_EQ(HeaderOf("q_secure.dpf").protectedFlag, 1);
}

TEST_F(DPFMaintenance, SetPasswordAcceptsOnly8To56Bytes) {
  std::string fifty7(57, 'k'), seven(7, 'k'), eight(8, 'e'), fifty6(56, 'f');
  sStuffDPFPrivate* context = Yandorix_StuffDPFAccess::Of(*IStuffDPF);
  IStuffDPF->SetPassword(Bytes(seven), 7);
  IStuffDPF->SetPassword(Bytes(fifty7), 57);
  // Both 7 and 57 bytes are refused, so the length stays 0, and a refused key later on leaves an
  // accepted one in force.
  EXPECT_EQ(context->passwordLength, 0);
  IStuffDPF->SetPassword(Bytes(eight), 8);
  EXPECT_EQ(context->passwordLength, 8);
  IStuffDPF->SetPassword(Bytes(seven), 7);
  EXPECT_EQ(context->passwordLength, 8);
  IStuffDPF->SetPassword(Bytes(fifty6), 56);
  EXPECT_EQ(context->passwordLength, 56);
}

TEST_F(DPFMaintenance, CompactKeepsExactlyTheLiveBlocksInOrder) {
  MakeMixedArchive("c.dpf");
  int handle = IStuffDPF->Open("c.dpf");
  EXPECT_EQ(IStuffDPF->GetFragment(handle), 100);
  DPF_BlockData target = Block("two", "T", 1);
  ASSERT_EQ(IStuffDPF->Delete(handle, &target), 1);
  target = Block("four", "U", 1);
  ASSERT_EQ(IStuffDPF->Delete(handle, &target), 1);
  IStuffDPF->Close(handle);
  // Kept so the test can check that Compact carries the creation date and the filler over
  // unchanged.
  ydxdpf::ArchiveHeader before = HeaderOf("c.dpf");
  ASSERT_EQ(IStuffDPF->Compact("c.dpf"), 1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Compact('c.dpf')] Info: process completed.\n"));
  EXPECT_TRUE(CRCMatches("c.dpf"));
  EXPECT_STREQ(HeaderOf("c.dpf").created, before.created);
  EXPECT_EQ(memcmp(HeaderOf("c.dpf").filler, before.filler, sizeof before.filler), 0);
  handle = IStuffDPF->Open("c.dpf");
  ASSERT_GT(handle, 0);
  // Only the live blocks remain, and in the order they were added.
  EXPECT_EQ(BlockList(handle), (std::vector<std::string>{"one/T", "three/T"}));
  EXPECT_EQ(IStuffDPF->GetNumDelBlocks(handle), 0);
  EXPECT_EQ(Load(handle, "T", "three"), "third");
  IStuffDPF->Close(handle);
  // A second Compact finds nothing to remove and returns 0 with an Info line, not an error.
  EXPECT_EQ(IStuffDPF->Compact("c.dpf"), 0);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Compact('c.dpf')] Info: the given DPF does not need a compact process.\n"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"c.dpf", "test.log"}));
}

TEST_F(DPFMaintenance, CompactOfAProtectedArchiveNeedsTheRightPassword) {
  MakeMixedArchive("s.dpf");
  std::string key = Password();
  ASSERT_EQ(IStuffDPF->Protect("s.dpf", Bytes(key), (unsigned char)key.size()), 1);
  UsePassword();
  int handle = IStuffDPF->Open("s_secure.dpf");
  DPF_BlockData target = Block("one", "T", 0);
  ASSERT_EQ(IStuffDPF->Delete(handle, &target), 1);
  IStuffDPF->Close(handle);
  std::string before = ydxtest::ReadFile("s_secure.dpf");
  std::string wrong = "definitely wrong";
  IStuffDPF->SetPassword(Bytes(wrong), (unsigned char)wrong.size());
  // Under the wrong password Compact fails and the file keeps every byte.
  EXPECT_EQ(IStuffDPF->Compact("s_secure.dpf"), 0);
  EXPECT_EQ(ydxtest::ReadFile("s_secure.dpf"), before);
  UsePassword();
  // Mode 1 is the LowLevel Access named in the warning; Compact still succeeds under it, and the
  // mode is set back to 0 for the Open that follows.
  IStuffDPF->SetAccessMode(1);
  ASSERT_EQ(IStuffDPF->Compact("s_secure.dpf"), 1);
  EXPECT_TRUE(Logged("Warning: compacting with LowLevel Access is extremly slow.\n"));
  IStuffDPF->SetAccessMode(0);
  handle = IStuffDPF->Open("s_secure.dpf");
  // The block deleted under the right password is the only one gone.
  EXPECT_EQ(BlockList(handle), (std::vector<std::string>{"two/T", "three/T", "four/U"}));
  EXPECT_EQ(Load(handle, "U", "four"), "fourth");
  IStuffDPF->Close(handle);
}

TEST_F(DPFMaintenance, FailedRenameLeavesTheOriginalIntact) {
  // Each pass builds the archive again and makes the last rename of Compact fail with a different
  // errno value.
  for (int error : {EIO, EXDEV}) {
    MakeMixedArchive("f.dpf");
    int handle = IStuffDPF->Open("f.dpf");
    DPF_BlockData target = Block("two", "T", 1);
    ASSERT_EQ(IStuffDPF->Delete(handle, &target), 1);
    IStuffDPF->Close(handle);
    std::string before = ydxtest::ReadFile("f.dpf");
    renameError = error;
    ydxplat::SetFaultHook(FaultHook);
    EXPECT_EQ(IStuffDPF->Compact("f.dpf"), 0);
    ydxplat::SetFaultHook(nullptr);
    EXPECT_TRUE(Logged(" . [IStuffDPF->Compact('f.dpf')] Error: it was not possible to access to given DPF. (" +
                       std::string(strerror(error)) + ").\n"));
    EXPECT_EQ(ydxtest::ReadFile("f.dpf"), before);
    // The failed Compact left no compacted or temporary file beside the archive.
    EXPECT_EQ(Files(), (std::vector<std::string>{"f.dpf", "test.log"}));
    handle = IStuffDPF->Open("f.dpf");
    // Four blocks, the deleted one still counted, show that Open reads the uncompacted file.
    EXPECT_EQ(IStuffDPF->GetNumBlocks(handle), 4);
    IStuffDPF->Close(handle);
  }
}

TEST_F(DPFMaintenance, Version3ArchiveMigratesAndKeepsItsBackup) {
  std::string old = V3Archive();
  ydxtest::WriteFile("old.dpf", old);
  int handle = IStuffDPF->Open("old.dpf");
  ASSERT_GT(handle, 0);
  // The backup name is the original name with "_v3" before the extension.
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('old.dpf')] Info: the given DPF was updated from v3.0 to v4.0.\n"));
  EXPECT_TRUE(Logged("   - Original DPF v3.0 was renamed to old_v3.dpf\n\n"));
  EXPECT_STREQ(IStuffDPF->GetName(), "DPFv4.0");
  EXPECT_STREQ(IStuffDPF->GetCopyright(), "(c) old times");
  EXPECT_STREQ(IStuffDPF->GetCreateDate(), "Mon Jan  1 10:00:00 2001");
  // The DELE block is dropped, and blocks of every mode are carried over in their original order.
  EXPECT_EQ(BlockList(handle), (std::vector<std::string>{"text/FILE", "raw/IMG", "masked/SND"}));
  EXPECT_EQ(Load(handle, "FILE", "text"), std::string(3000, 'w') + "end");
  EXPECT_EQ(Load(handle, "IMG", "raw"), "raw bytes");
  EXPECT_EQ(Load(handle, "SND", "masked"), "masked!");
  IStuffDPF->Close(handle);
  // The backup holds exactly the bytes of the version-3.0 file.
  EXPECT_EQ(ydxtest::ReadFile("old_v3.dpf"), old);
  EXPECT_TRUE(CRCMatches("old.dpf"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"old.dpf", "old_v3.dpf", "test.log"}));
}

TEST_F(DPFMaintenance, AMigrationKilledAfterItsBackupRunsAgain) {
  // The backup is made as a second name of the old file before the new file replaces it; a process
  // killed in between leaves both names on the old file, and the next Open converts it all the same.
  std::string old = V3Archive();
  ydxtest::WriteFile("old.dpf", old);
  // link gives the old file a second name, just as a conversion stopped after its backup would
  // leave it.
  ASSERT_EQ(link("old.dpf", "old_v3.dpf"), 0);
  int handle = IStuffDPF->Open("old.dpf");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Load(handle, "FILE", "text"), std::string(3000, 'w') + "end");
  IStuffDPF->Close(handle);
  // Replacing old.dpf did not write into the file that the backup name still points to.
  EXPECT_EQ(ydxtest::ReadFile("old_v3.dpf"), old);
  EXPECT_EQ(Files(), (std::vector<std::string>{"old.dpf", "old_v3.dpf", "test.log"}));
}

TEST_F(DPFMaintenance, FailedMigrationsLeaveTheVersion3FileAsItWas) {
  std::string old = V3Archive();
  // A backup from an earlier conversion is never overwritten.
  ydxtest::WriteFile("a.dpf", old);
  ydxtest::WriteFile("a_v3.dpf", "earlier backup");
  // Because the backup name is already taken, Open fails with -1 and neither file is touched.
  EXPECT_EQ(IStuffDPF->Open("a.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Open('a.dpf')] Error: it was not possible to update the given DPF from v3.0 to "
                     "v4.0.\n"));
  EXPECT_EQ(ydxtest::ReadFile("a.dpf"), old);
  EXPECT_EQ(ydxtest::ReadFile("a_v3.dpf"), "earlier backup");
  // Sizes that run past the end of the file.
  std::string damaged = V3Header() + V3Block("x", "FILE", 1, "abc", false);
  // 256 header bytes, then 11 for the marker, 32 for the name, 5 for the type, 1 for the mode and
  // 4 for the original size come to 309, where the stored-size field starts; it is set to 1000
  // while only 3 bytes follow it.
  damaged.replace(256 + 11 + 32 + 5 + 1 + 4, 4, LE32(1000));
  ydxtest::WriteFile("b.dpf", damaged);
  EXPECT_EQ(IStuffDPF->Open("b.dpf"), -1);
  EXPECT_TRUE(Logged(" . [IStuffDPF->Update3to4('b.dpf')] Error: data block is corrupted.\n"));
  EXPECT_EQ(ydxtest::ReadFile("b.dpf"), damaged);
  // A rename that fails at the last step.
  ydxtest::WriteFile("c.dpf", old);
  // Everything up to the final rename succeeds, and that rename fails.
  renameError = EXDEV;
  ydxplat::SetFaultHook(FaultHook);
  EXPECT_EQ(IStuffDPF->Open("c.dpf"), -1);
  ydxplat::SetFaultHook(nullptr);
  EXPECT_EQ(ydxtest::ReadFile("c.dpf"), old);
  // None of the three failures left a new file, a backup or a temporary file.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.dpf", "a_v3.dpf", "b.dpf", "c.dpf", "test.log"}));
}

// A rewrite that cannot even create its new file (no descriptor is left; a read-only folder is the
// same to it) says so with the system's reason and leaves the archive as it was.
TEST_F(DPFMaintenance, ARewriteThatCannotCreateItsFileSaysWhy) {
  MakeMixedArchive("m.dpf");
  int handle = IStuffDPF->Open("m.dpf");
  DPF_BlockData target = Block("two", "T", 1);
  ASSERT_EQ(IStuffDPF->Delete(handle, &target), 1);
  IStuffDPF->Close(handle);
  std::string before = ydxtest::ReadFile("m.dpf"), key = Password();
  // Each row pairs a call that rewrites the archive with the start of its error line; the system's
  // reason text is appended to that start when the log is checked.
  const struct {
    std::function<int()> call;
    std::string line;
  } rows[] = {
      {[] { return IStuffDPF->Compact("m.dpf"); },
       " . [IStuffDPF->Compact('m.dpf')] Error: the compacted DPF could not be created beside it: "},
      {[&] { return IStuffDPF->Protect("m.dpf", Bytes(key), (unsigned char)key.size()); },
       " . [IStuffDPF->Protect('m.dpf')] Error: 'm_secure.dpf' could not be created: "},
  };
  for (const auto& row : rows) {
    // The lambda returns 2 when the limit cannot be set, 3 when the call does not return 0, 4 when
    // the log line is missing, and 0 when all is as expected.
    EXPECT_EQ(ydxtest::InChild([&] {
                // The archive takes the last descriptor the limit allows.
                int spare = open("/dev/null", O_RDONLY);
                close(spare);
                struct rlimit limit;
                getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = (rlim_t)spare + 1;
                if (spare < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
                int result = row.call();
                return result != 0 ? 3 : !Logged(row.line + strerror(EMFILE) + "\n") ? 4 : 0;
              }),
              0)
        << row.line;
    // Back here the archive is unchanged, and no new file was left from either call.
    EXPECT_EQ(ydxtest::ReadFile("m.dpf"), before);
    EXPECT_EQ(Files(), (std::vector<std::string>{"m.dpf", "test.log"}));
  }
  // The failure is reported only as the missing file, never as a damaged archive or a request to
  // compact.
  EXPECT_FALSE(Logged("wrong structure"));
  EXPECT_FALSE(Logged("Try to compact"));
}

namespace {
// A handler that does nothing and returns 1; it only has to exist so there is something to
// register.
int AddedCommand(std::vector<std::string>*) { return 1; }
// Starts the SDL video subsystem, sets a 320x200 mode at 32 bits, and returns true only when
// SetVideoMode returns 1.
bool OpenScreen() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;   // the archive tests start without video
  Yandorix.colordepth = 32;
  Yandorix.resolutionx = 320;
  Yandorix.resolutiony = 200;
  return Yandorix.SetVideoMode() == 1;
}
}  // namespace

// Calls that fail where a newcomer meets them first (a short key, no mixer, no screen yet) return their
// failure value and say why in the log.
TEST_F(DPFMaintenance, FailedCallsSayWhyInTheLog) {
  MakeMixedArchive("s.dpf");
  // Because plain.txt is a file, a path that goes through it fails with ENOTDIR.
  ydxtest::WriteFile("plain.txt", "not a directory");
  // The XML has no resolutionx, so LoadConfig reads nothing from that value on.
  ydxtest::WriteFile("partial.xml", "<setup><general mtfriendly='1'/><video renderer='1'/></setup>");
  // Four bytes, below the 8-byte minimum that both Protect and SetPassword keep.
  const std::string key = "four";
  int watched = 0;
  // Order matters: the console and debug-window cases must run before OpenScreen opens the screen,
  // and the "two words" case relies on the console that OpenScreen's case created.
  const struct {
    std::function<int()> call;
    int result;
    const char* line;
  } cases[] = {
      {[&] { return IStuffDPF->Protect("s.dpf", Bytes(key), 4); }, 0,
       " . [IStuffDPF->Protect('s.dpf')] Error: the key of 4 bytes was refused: a key has 8 to 56 bytes.\n"},
      {[&] {
         // The lambda returns the length in force, so the expected 0 shows the 3-byte key was not
         // taken.
         IStuffDPF->SetPassword(Bytes(key), 3);
         return (int)Yandorix_StuffDPFAccess::Of(*IStuffDPF)->passwordLength;
       },
       0, " . [IStuffDPF->SetPassword(3)] Error: the key was refused: a key has 8 to 56 bytes. The password set before "
          "stays in force.\n"},
      {[&] { return IStuffDPF->Create("plain.txt/a.dpf"); }, -1,
       " . [IStuffDPF->Create('plain.txt/a.dpf')] Error: the file could not be written: Not a directory\n"},
      {[&] { return ISoundFX->Init(); }, 0,
       " . [ISoundFX->Init()] Info: audioenable is 0, so the mixer stays closed.\n"},
      {[&] { return ISoundFX->SoundLoad("beep.wav"); }, -1,
       " . [ISoundFX->SoundLoad('beep.wav')] Error: the mixer is not open (ISoundFX->Init() opens it when "
       "audioenable is 1).\n"},
      {[&] { return ISoundFX->MusicLoad("s.dpf", "tune"); }, -1,
       " . [ISoundFX->MusicLoad('s.dpf','tune')] Error: the mixer is not open"},
      {[&] { return Yandorix.ConAddCmdHandler("spawn", "spawn enemies", AddedCommand); }, 0,
       " . [Yandorix.ConAddCmdHandler('spawn')] Error: there is no console before SetVideoMode.\n"},
      {[&] { return Yandorix.DwAddWatch("score", &watched, NULL); }, 0,
       " . [Yandorix.DwAddWatch('score')] Error: there is no debug window before SetVideoMode.\n"},
      {[&] { return Yandorix.LoadConfig(NULL, "partial.xml", NULL); }, 0,
       " . [Yandorix.LoadConfig('','partial.xml')] Warning: 'resolutionx' is missing or not a whole number; the "
       "values from there on were not read.\n"},
      // With a console: names that no typed line could ever call.
      {[&] { return OpenScreen() ? Yandorix.ConAddCmdHandler("", "never typed", AddedCommand) : -1; }, 0,
       " . [Yandorix.ConAddCmdHandler('')] Error: a command name is one word: not empty, without white space.\n"},
      {[&] { return Yandorix.ConAddCmdHandler("two words", "never typed", AddedCommand); }, 0,
       " . [Yandorix.ConAddCmdHandler('two words')] Error: a command name is one word: not empty, without white "
       "space.\n"},
  };
  // Logged finds a text anywhere in the log, so lines given only in part, such as the MusicLoad
  // one, still match.
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
  }
}
