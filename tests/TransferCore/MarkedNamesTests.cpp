// A name with a marker behind it stays as it is while it fits, and is otherwise cut at the end of the name,
// never inside a UTF-8 character, so that the whole fits the limit with the marker kept whole.

#include "TransferCore/MarkedNames.h"
#include "TransferCore/UnicodeText.h"
#include "tests/TransferCore/Execution/LongNames.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

const std::string marker = ".corvane-part-0F8E2D3C-0B57-4A45-9B7A-52C3F1E4D6A9";

class MarkedNameTest : public testing::TestWithParam<LongName> {};

TEST_P(MarkedNameTest, FitsTheLimitKeepsTheMarkerAndCutsOnlyWholeCharacters)
{
    const std::string &name = GetParam().name;
    for (const std::size_t limit : {commonNameLimit, std::size_t{143}}) {
        SCOPED_TRACE(limit);
        const std::string marked = markedName(name, marker, limit);
        EXPECT_LE(marked.size(), limit);
        ASSERT_TRUE(marked.ends_with(marker));
        const std::string kept = marked.substr(0, marked.size() - marker.size());
        EXPECT_TRUE(name.starts_with(kept));
        EXPECT_TRUE(kept == name || kept.size() + 4 > limit - marker.size())
            << "cut no more than a character";
        EXPECT_TRUE(isValidUtf8(kept)) << kept;
        EXPECT_EQ(markedName(name, marker, limit), marked) << "the same name again";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, MarkedNameTest, testing::ValuesIn(longNames()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(MarkedNameTest, NameThatFitsIsLeftAsItIs)
{
    EXPECT_EQ(markedName("video.mp4", marker, commonNameLimit), "video.mp4" + marker);
    const std::string exact(commonNameLimit - marker.size(), 'n');
    EXPECT_EQ(markedName(exact, marker, commonNameLimit), exact + marker);
    EXPECT_EQ(markedPath("/srv/www/video.mp4", marker, commonNameLimit), "/srv/www/video.mp4" + marker);
}

TEST(MarkedNameTest, OnlyTheLastComponentOfAPathIsCut)
{
    const std::string folder = "/" + std::string(300, 'f') + "/";
    const std::string name(255, 'n');
    EXPECT_EQ(markedPath(folder + name, marker, commonNameLimit),
              folder + std::string(commonNameLimit - marker.size(), 'n') + marker);
}

TEST(MarkedNameTest, MarkerLongerThanTheLimitIsAllThatIsLeft)
{
    EXPECT_EQ(markedName("name", marker, 20), marker.substr(0, 20));
}

} // namespace
} // namespace corvane::test
