// The network tests' raw protocol client, written apart from the library's codec so each checks the
// other, and the fixture that starts the library with its network.
#include "NetTest.h"
#include "71_NetCore.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace nettest {

namespace {

void PutLE(std::string& bytes, uint32_t value, int width) {
  // Least significant byte first, with `width` bytes.
  for (int i = 0; i < width; i++) bytes += (char)(value >> (8 * i));
}

uint32_t GetLE(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  // Through unsigned char, so a byte of 0x80 or more does not sign-extend into the higher bits.
  for (int i = 0; i < width; i++) value |= (uint32_t)(unsigned char)bytes[at + i] << (8 * i);
  return value;
}

uint32_t Crc(const std::string& bytes) {
  // zlib's crc32, started from 0.
  return (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), (uInt)bytes.size());
}

uint32_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic milliseconds truncated to 32 bits; callers compare them through a signed difference,
  // so the wrap stays harmless.
  return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

// XORs each byte of the whole 4-byte words with the key word by position and each trailing byte
// with one constant; applying it twice restores the input, so the same function both encodes sends
// and decodes reads.
std::string Scramble(std::string bytes) {
  static const unsigned char word[4] = {0x17, 0xc9, 0xe2, 0x5b};
  // Size rounded down to whole words: 14 bytes give 12.
  size_t whole = bytes.size() / 4 * 4, at = 0;
  // Eight bytes a step: readers of megabytes keep up with the server in a sanitizer build on a busy machine.
  uint64_t mask;
  // The key word twice over in memory order, so one 8-byte XOR does the same work as two word
  // steps.
  for (int i = 0; i < 8; i++) reinterpret_cast<unsigned char*>(&mask)[i] = word[i % 4];
  for (uint64_t block; at + 8 <= whole; at += 8) {
    memcpy(&block, &bytes[at], 8);
    block ^= mask;
    memcpy(&bytes[at], &block, 8);
  }
  // Picks up whatever the 8-byte loop left: for 14 bytes the loop covers 0..7, bytes 8..11 take
  // the key word, and bytes 12..13 take the constant.
  for (; at < bytes.size(); at++) bytes[at] = (char)(bytes[at] ^ (at < whole ? word[at % 4] : 0x6e));
  return bytes;
}

// Twelve bytes: type, cmd, aux (2), size (4) and check (4), each little-endian.
std::string Header(uint8_t type, uint8_t cmd, int16_t aux, uint32_t size, uint32_t check) {
  std::string bytes;
  bytes += (char)type;
  bytes += (char)cmd;
  PutLE(bytes, (uint16_t)aux, 2);
  PutLE(bytes, size, 4);
  PutLE(bytes, check, 4);
  return bytes;
}

uint32_t CheckValue(uint8_t type, uint8_t cmd, int16_t aux, const std::string& payload) {
  // CRC of the header with check 0, plus the payload's CRC when there is one, summed modulo 2^32.
  return Crc(Header(type, cmd, aux, (uint32_t)payload.size(), 0)) + (payload.empty() ? 0 : Crc(payload));
}

bool RawClient::Connect(uint16_t port) {
  Close();
  // Restarting the pace clock makes the rate limit count from this connection only.
  paceStart = std::chrono::steady_clock::now();
  fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  // No delay, so small messages leave at once instead of waiting to be batched.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Close();
    return false;
  }
  return true;
}

void RawClient::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool RawClient::SendBytes(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
    // test run.
    ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += (size_t)sent;
  }
  return true;
}

bool RawClient::SendSystem(uint8_t cmd, int16_t aux, const std::string& payload) {
  // System messages go out with check 0; Read checks only messages of other types.
  return SendBytes(Scramble(Header(' ', cmd, aux, (uint32_t)payload.size(), 0) + payload));
}

bool RawClient::SendUser(uint8_t cmd, const std::string& payload) {
  // Each call advances the sending sequence, and its low 16 bits become the token the receiver
  // expects next.
  int16_t token = (int16_t)(sending() & 0xFFFF);
  uint32_t check = CheckValue('@', cmd, token, payload);
  return SendBytes(Scramble(Header('@', cmd, token, (uint32_t)payload.size(), check) + payload));
}

int RawClient::Login(const std::string& name, uint32_t password) {
  // The low 16 bits of the password travel in aux, with the name NUL-terminated.
  if (!SendSystem('&', (int16_t)(password & 0xFFFF), name + std::string(1, '\0'))) return 0;
  RawMessage answer;
  if (!Read(answer)) return 0;
  if (answer.type == ' ' && answer.cmd == '$') {
    // Both sequences start from the seed the '$' answer carries.
    sending.seed((uint16_t)answer.aux);
    receiving.seed((uint16_t)answer.aux);
    return 1;
  }
  // A refusal maps aux 0 to -1, 1 to -2, and so on, keeping every refusal below 0.
  if (answer.type == ' ' && answer.cmd == '"') return -answer.aux - 1;
  return 0;
}

bool RawClient::ReadExactly(char* into, size_t count, int timeoutMs) {
  uint32_t deadline = NowMs() + (uint32_t)timeoutMs;
  size_t done = 0;
  while (done < count) {
    // Remaining time through a signed difference, which stays right across the 32-bit wrap.
    int left = (int)(deadline - NowMs());
    if (left <= 0) return false;
    size_t wanted = std::min(count - done, Allowance());
    // When the rate allows nothing yet, it waits a millisecond and asks again until the deadline.
    if (wanted == 0) {
      usleep(1000);
      continue;
    }
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, left) <= 0) continue;
    ssize_t got = recv(fd, into + done, wanted, 0);
    // Records a reset peer so tests can tell it from an orderly close.
    if (got < 0 && errno == ECONNRESET) reset = true;
    if (got <= 0) return false;
    done += (size_t)got;
    if (rate > 0) paced += (double)got;
  }
  return true;
}

size_t RawClient::Allowance() {
  double pace = rate;
  if (pace <= 0) return SIZE_MAX;
  // Bytes the rate has earned since the pace clock started, minus those already received: at 1000
  // bytes/s, after 2 s with 1500 bytes read, 500 more are allowed.
  double allowed = pace * std::chrono::duration<double>(std::chrono::steady_clock::now() - paceStart).count() - paced;
  return allowed < 1 ? 0 : (size_t)allowed;
}

bool RawClient::Read(RawMessage& message, int timeoutMs) {
  if (fd < 0) return false;
  std::string header(12, '\0');
  if (!ReadExactly(&header[0], 12, timeoutMs)) return false;
  header = Scramble(header);
  message.type = (uint8_t)header[0];
  message.cmd = (uint8_t)header[1];
  message.aux = (int16_t)GetLE(header, 2, 2);
  message.size = GetLE(header, 4, 4);
  message.check = GetLE(header, 8, 4);
  // Larger payloads are refused before any payload byte is read.
  if (message.size > 0x400000) return false;
  message.payload.assign(message.size, '\0');
  if (message.size) {
    // Scrambled on its own: the header is three whole words, so the payload starts on a word.
    if (!ReadExactly(&message.payload[0], message.size, timeoutMs)) return false;
    message.payload = Scramble(message.payload);
  }
  if (message.type != ' ') {
    // Each non-system message advances the receiving sequence once, whether or not it matches.
    uint16_t expected = (uint16_t)(receiving() & 0xFFFF);
    if (CheckValue(message.type, message.cmd, message.aux, message.payload) != message.check ||
        expected != (uint16_t)message.aux)
      badMessage = true;
  }
  // Echoes the ping back with the same aux.
  if (answerPings && message.type == ' ' && message.cmd == '0') SendSystem('0', message.aux);
  return true;
}

bool RawClient::ReadUntil(uint8_t type, uint8_t cmd, RawMessage& message, int timeoutMs) {
  uint32_t deadline = NowMs() + (uint32_t)timeoutMs;
  for (;;) {
    int left = (int)(deadline - NowMs());
    // Messages of other kinds are read and dropped, with each Read getting only the time left.
    if (left <= 0 || !Read(message, left)) return false;
    if (message.type == type && message.cmd == cmd) return true;
  }
}

bool RawClient::Readable() {
  pollfd wait{fd, POLLIN, 0};
  // A zero timeout only asks whether data is waiting now.
  return fd >= 0 && poll(&wait, 1, 0) > 0;
}

bool RawClient::ClosedWithin(int timeoutMs) {
  uint32_t deadline = NowMs() + (uint32_t)timeoutMs;
  char chunk[4096];
  for (;;) {
    int left = (int)(deadline - NowMs());
    if (left <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, left) <= 0) continue;
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == ECONNRESET) reset = true;
    // Data that arrives is discarded; a read of 0 or an error counts as closed.
    if (got <= 0) return true;
  }
}

FakeServer::FakeServer(std::string answer) : answer_(std::move(answer)) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd_, 1);
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FakeServer::~FakeServer() {
  // Blocks until Serve ends, which can take about 5 seconds when the client never closes.
  thread_.join();
  close(fd_);
}

void FakeServer::Serve() {
  int peer = accept(fd_, nullptr, nullptr);
  if (peer < 0) return;
  char login[64];
  pollfd wait{peer, POLLIN, 0};
  // Reads at most 64 bytes of login, waiting up to 2 s for them.
  if (poll(&wait, 1, 2000) > 0) recv(peer, login, sizeof login, 0);
  // The canned answer goes out exactly as given, without Scramble.
  if (!answer_.empty()) send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
  // Fifty rounds of at most 100 ms each bound the wait for the client to close.
  for (int rounds = 0; rounds < 50; rounds++) {   // until the client closes
    if (poll(&wait, 1, 100) > 0 && recv(peer, login, sizeof login, 0) <= 0) break;
  }
  close(peer);
}

bool LoggedIn(const char* name) {
  sClientInfo* list = nullptr;
  int count = INetwork->GetClientsInfo(&list);
  return std::any_of(list, list + count, [&](const sClientInfo& info) { return strcmp(info.name, name) == 0; });
}

bool WaitFor(const std::function<bool()>& condition, int ms) { return ydxtest::WaitUntil(condition, ms); }

int ThreadCount() {
  int count = 0;
  // One entry per thread of this process, apart from "." and "..".
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks))
      if (entry->d_name[0] != '.') count++;
    closedir(tasks);
  }
  return count;
}

}  // namespace nettest

void NetTest::SetUp() {
  YdxTest::SetUp();
  ydxtest::StartLog();
  ASSERT_EQ(Yandorix.Init(SDL_INIT_TIMER), 1);
  // Counted after the library starts but before the network does, so tests can compare against the
  // threads the network adds.
  baseThreads = nettest::ThreadCount();
  ASSERT_EQ(INetwork->Init(2), 1);
}

void NetTest::TearDown() {
  Yandorix.Quit();
  // Restores the default limits so that one test's limits do not carry over.
  NetSetLimits(NetLimits());
  YdxTest::TearDown();
}

uint16_t NetTest::StartServer(uint32_t password) {
  for (int attempt = 0; attempt < 10; attempt++) {
    // The free port can be taken between FreePort and CreateServer, so several ports are tried; 0
    // means all failed.
    uint16_t port = ydxtest::FreePort();
    if (port && INetwork->CreateServer(port, password, 0) == 1) return port;
  }
  return 0;
}

void NetTest::StopServer() {
  INetwork->QueryKillServer();
  char* data = NULL;
  unsigned int size = 0;
  // Drains messages until ReceiveData yields command 0x80.
  EXPECT_TRUE(nettest::WaitFor([&] {
    Uint8 cmd = INetwork->ReceiveData(&data, &size);
    INetwork->FreeData(data);   // as a game does: a queue full of payloads it holds takes no more
    return cmd == 0x80;
  }));
}

int NetTest::NextMessage(std::string* payload, int ms, bool dataOnly) {
  int cmd = 0;
  nettest::WaitFor(
      [&] {
        char* data = NULL;
        unsigned int size = 0;
        cmd = INetwork->ReceiveData(&data, &size);
        // 0x80 counts as no message; with dataOnly, '(', '*', '.' and '0' are dropped as well, and
        // strchr also matches 0 against the string's end, which leaves 0 as 0.
        if (cmd == 0x80 || (dataOnly && strchr("(*.0", cmd))) cmd = 0;
        // A null payload gives an empty string.
        if (payload) payload->assign(data ? data : "", data ? size : 0);
        INetwork->FreeData(data);
        return cmd != 0;
      },
      ms);
  return cmd;
}
