#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "camcore/file_kinds.hpp"

using camcore::file_kind;
using camcore::file_kind_text;
using camcore::FileKind;

// The system's own mode bits, with permission bits and the set-id and sticky bits beside the type.
TEST(FileKinds, EveryKindButARegularFileIsNamed) {
    struct Case {
        std::uint32_t type;
        FileKind kind;
        const char* text;
    };
    for (const Case& c :
         {Case{S_IFREG, FileKind::Regular, ""}, Case{S_IFDIR, FileKind::Folder, "a folder"},
          Case{S_IFIFO, FileKind::Fifo, "a FIFO (named pipe)"},
          Case{S_IFCHR, FileKind::CharacterDevice, "a character device"},
          Case{S_IFBLK, FileKind::BlockDevice, "a block device"}, Case{S_IFSOCK, FileKind::Socket, "a socket"},
          Case{S_IFLNK, FileKind::SymbolicLink, "a symbolic link"}}) {
        for (std::uint32_t permissions : {0u, 0644u, 0777u, 04755u, 01777u}) {
            const std::uint32_t mode = c.type | permissions;
            EXPECT_EQ(file_kind(mode), c.kind) << std::oct << mode;
            EXPECT_EQ(file_kind_text(file_kind(mode)), c.text) << std::oct << mode;
        }
    }
}

TEST(FileKinds, AModeWithoutAKnownTypeIsASpecialFile) {
    for (std::uint32_t mode : {0u, 0644u, 0160000u /* a door or whiteout on some systems */}) {
        EXPECT_EQ(file_kind(mode), FileKind::Other) << std::oct << mode;
        EXPECT_EQ(file_kind_text(file_kind(mode)), "a special file");
    }
}

// The bound is the reader's most points at 64 bytes each; the refusal names the size and the bound.
TEST(FileKinds, AFileBeyondTheReadBoundIsNamedWithItsSize) {
    EXPECT_EQ(camcore::kMaxReadBytes, std::uint64_t{20'000'000} * 64);
    EXPECT_FALSE(camcore::beyond_read_bytes(0));
    EXPECT_FALSE(camcore::beyond_read_bytes(camcore::kMaxReadBytes));
    EXPECT_TRUE(camcore::beyond_read_bytes(camcore::kMaxReadBytes + 1));
    EXPECT_EQ(camcore::too_large_file_text("'disk.img'", std::uint64_t{8} << 30),
              "'disk.img' holds 8589934592 bytes, too large to read (at most 1280000000)");
}
