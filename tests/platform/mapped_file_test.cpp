#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Whichever way the bytes come in (a copy for a small or empty whole file,
// huge pages or a mapping for a large one, a mapping for sparse access),
// they are the file's; on both sides of the size where the way changes.
using Way = platform::mapped_file::large_file_way;

// Large files come in the way this machine's first one measured, or as a
// test sets it: copied into huge pages or mapped, the same bytes.
class MappedFile : public testing::TestWithParam<Way> {
protected:
    void SetUp() override { platform::mapped_file::set_large_file_way(GetParam()); }
    void TearDown() override { platform::mapped_file::set_large_file_way(Way::measure); }
};

INSTANTIATE_TEST_SUITE_P(LargeFiles, MappedFile, testing::Values(Way::measure, Way::map, Way::copy));

TEST_P(MappedFile, GivesTheFileBytesEveryWay) {
    const std::string dir = fresh_directory("mapped_file");
    std::uint32_t seed = 7;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5000}, (std::size_t{512} << 10) - 1,
                             std::size_t{512} << 10, std::size_t{1} << 20,
                             (std::size_t{3} << 20) + 12345, std::size_t{4} << 20}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
        const std::string path = dir + "/file" + std::to_string(size);
        write_file(path, bytes);
        for (auto pages : {platform::mapped_file::access::whole, platform::mapped_file::access::sparse}) {
            platform::mapped_file file;
            ASSERT_TRUE(file.open(path, UINT64_MAX, pages)) << size;
            // The first large whole file settles how the run's large files
            // come in, where the system can tell.
            if (platform::mapped_file::measures_large_files && pages == platform::mapped_file::access::whole &&
                size >= platform::mapped_file::huge_copy_bytes) {
                EXPECT_NE(platform::mapped_file::current_large_file_way(), Way::measure);
            }
            ASSERT_EQ(file.size(), size);
            EXPECT_TRUE(size == 0 || std::memcmp(file.data(), bytes.data(), size) == 0) << size;
            // Moved, the bytes go with it; closed, none are left.
            platform::mapped_file moved(std::move(file));
            EXPECT_EQ(moved.size(), size);
            EXPECT_TRUE(size == 0 || std::memcmp(moved.data(), bytes.data(), size) == 0) << size;
            moved.close();
            EXPECT_EQ(moved.size(), 0u);
        }
        // Opened for later: the size at once, the first bytes on request,
        // the rest when brought in.
        platform::mapped_file later;
        ASSERT_TRUE(later.open_later(path, UINT64_MAX)) << size;
        EXPECT_EQ(later.size(), size);
        EXPECT_EQ(later.data(), nullptr);
        std::uint8_t head[4] = {};
        EXPECT_EQ(later.read_head(head, sizeof head), size >= sizeof head) << size;
        EXPECT_TRUE(size < sizeof head || std::memcmp(head, bytes.data(), sizeof head) == 0) << size;
        ASSERT_TRUE(later.bring_in()) << size;
        ASSERT_EQ(later.size(), size);
        EXPECT_TRUE(size == 0 || std::memcmp(later.data(), bytes.data(), size) == 0) << size;
        platform::mapped_file limited;
        EXPECT_EQ(limited.open(path, size == 0 ? 0 : size - 1), size == 0) << size;
    }
}

}  // namespace
