// Lists a folder through the local service as user and group 65534 (nobody), without supplementary groups,
// for a test that runs as root and must see a refusal in the service's own words. A program of its own,
// started with posix_spawn: a child forked from a test process with threads may not allocate, since another
// thread can hold an allocator lock at the fork.
//
//   ListAsOtherUser FOLDER
//
// Prints "listed", or "error <category>: <message>" when the listing failed (exit status 0 both), or
// "unprepared" when this process could not become the other user (not root; exit status 2).

#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"

#include <cstdio>
#include <grp.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
        std::puts("unprepared");
        return 2;
    }
    try {
        corvane::LocalFileService().listDirectoryLenient(argv[1], {});
        std::puts("listed");
    } catch (const corvane::TransferError &error) {
        std::printf("error %s: %s\n", std::string(toString(error.category())).c_str(),
                    error.message().c_str());
    }
    return 0;
}
