// The archive that a resource's save by file name goes into: the file when it exists, else a new one.
// Two processes that both find it missing end in one archive: a file that appears while the new one
// is made is opened, never replaced. The handle, or 0 / -1 as Open and Create give them.
#pragma once

namespace ydxdpf {
int OpenOrCreate(const char* path);
}
