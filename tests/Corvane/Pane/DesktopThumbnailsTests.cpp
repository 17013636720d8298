// The desktop's shared thumbnails: entries other programs wrote are read while they match the file, the
// installed thumbnailers make PDF and video pictures that land in the shared cache as the standard lays them
// out, and a thumbnailer that failed is not run again for the same file.

#include "Corvane/Pane/DesktopThumbnails.h"

#include "tests/support/CommandOutput.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <QColor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace DesktopThumbnails;

QString qpath(const fs::path &path)
{
    return QString::fromStdString(path.string());
}

std::string octalMode(const fs::path &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%o", unsigned(status.st_mode & 07777));
    return text;
}

qint64 modifiedSeconds(const fs::path &path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtim.tv_sec;
}

// A one-page PDF of 200 by 200 points filled with `rgb` (three numbers from 0 to 1), written by hand.
void writePdf(const fs::path &path, const std::string &rgb)
{
    const std::string content = rgb + " rg 0 0 200 200 re f\n";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < objects.size(); ++at) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(at + 1) + " 0 obj\n" + objects[at] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

// The text chunks of a PNG file as another program reads them, one "key=value" line each in file order:
// Python's own chunk walk, with zlib for the compressed ones.
std::string textChunks(const fs::path &png)
{
    return test::runCommand({"python3", "-c",
                             "import struct,sys,zlib\n"
                             "d=open(sys.argv[1],'rb').read();i=8\n"
                             "while i<len(d):\n"
                             " n,t=struct.unpack('>I4s',d[i:i+8]);c=d[i+8:i+8+n]\n"
                             " k,_,v=c.partition(b'\\0')\n"
                             " if t==b'zTXt':v=zlib.decompress(v[1:])\n"
                             " if t==b'iTXt':\n"
                             "  f=v[0];v=v[2:].split(b'\\0',2)[2]\n"
                             "  v=zlib.decompress(v) if f else v\n"
                             " if t in(b'tEXt',b'zTXt',b'iTXt'):print((k+b'='+v).decode())\n"
                             " i+=12+n\n",
                             png.string()})
        .standardOutput;
}

// How many of the text chunks `text` (as textChunks gives them) have `key`.
std::size_t chunksWithKey(const std::string &text, const std::string &key)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, key.size() + 1, key + "=") == 0)
            ++count;
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

class DesktopThumbnailsTest : public ::testing::Test {
protected:
    fs::path entryIn(const char *size, const fs::path &file) const
    {
        return cache / "thumbnails" / size / entryName(fileUri(qpath(file))).toStdString();
    }

    int argc = 1;
    char name[24] = "DesktopThumbnailsTests";
    char *argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
    test::TempFolder folder;
    fs::path cache = folder / "cache";
    test::EnvironmentOverride cacheHome{"XDG_CACHE_HOME", cache.string()};
};

struct ExecCase {
    const char *name;
    const char *exec;
    std::vector<const char *> expanded;
};

class ExecLineTest : public ::testing::TestWithParam<ExecCase> {};

// Field codes are replaced inside one argument each, whatever the file's name holds: no shell ever sees it.
TEST_P(ExecLineTest, IsSplitAndFilledIn)
{
    test::TempFolder data;
    fs::create_directories(data / "thumbnailers");
    std::ofstream(data / "thumbnailers" / "t.thumbnailer")
        << "[Thumbnailer Entry]\nTryExec=true\nExec=" << GetParam().exec << "\nMimeType=application/pdf;\n";
    const Table table = readInstalled({qpath(data.path())});
    ASSERT_TRUE(table.contains("application/pdf"));
    QStringList expected;
    for (const char *argument : GetParam().expanded)
        expected.append(QString::fromUtf8(argument));
    EXPECT_EQ(expandExec(table.value("application/pdf"), "/f/a b;$(x).pdf", "file:///f/a%20b", "/o.png", 256),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExecLineTest,
    ::testing::Values(
        ExecCase{"Evince", "true -s %s %u %o", {"true", "-s", "256", "file:///f/a%20b", "/o.png"}},
        ExecCase{"Ffmpeg",
                 "true -i %i -o %o -s %s -f",
                 {"true", "-i", "/f/a b;$(x).pdf", "-o", "/o.png", "-s", "256", "-f"}},
        ExecCase{"CodeInsideAnArgument", "true --size=%s %%i", {"true", "--size=256", "%i"}},
        ExecCase{"QuotedArgument", "true \"two words\" %i", {"true", "two words", "/f/a b;$(x).pdf"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ThumbnailerTableTest, AnEntryWhoseProgramIsMissingIsLeftOut)
{
    test::TempFolder data;
    fs::create_directories(data / "thumbnailers");
    std::ofstream(data / "thumbnailers" / "gone.thumbnailer")
        << "[Thumbnailer Entry]\nTryExec=corvane-no-such-program\nExec=corvane-no-such-program %i %o\n"
           "MimeType=video/mp4;\n";
    std::ofstream(data / "thumbnailers" / "here.thumbnailer")
        << "[Thumbnailer Entry]\nExec=true %i %o\nMimeType=image/x-portable-anymap;\n";
    const Table table = readInstalled({qpath(data.path())});
    EXPECT_FALSE(table.contains("video/mp4"));
    EXPECT_TRUE(table.contains("image/x-portable-anymap"));
}

// The colour at the middle of a picture.
QColor middle(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(DesktopThumbnailsTest, APdfAndAVideoGetTheirFirstPageAndFrameFromTheInstalledThumbnailers)
{
    writePdf(folder / "blue page.pdf", "0 0 1");
    const test::CommandOutput made =
        test::runCommand({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=160x120:d=1",
                          "-c:v", "mpeg4", "-pix_fmt", "yuv420p", (folder / "red clip.mp4").string()});
    ASSERT_EQ(made.exitCode, 0) << "ffmpeg, installed by the set-up, makes the test's video";

    for (const char *file : {"blue page.pdf", "red clip.mp4"}) {
        SCOPED_TRACE(file);
        const std::optional<QImage> picture = thumbnail(qpath(folder / file), 160);
        ASSERT_TRUE(picture.has_value()) << "the desktop's thumbnailer made none";
        EXPECT_LE(std::max(picture->width(), picture->height()), 160);
        const QColor colour = middle(*picture);
        const bool pdf = std::string(file).ends_with(".pdf");
        EXPECT_GT(pdf ? colour.blue() : colour.red(), 200) << colour.name().toStdString();
        EXPECT_LT(pdf ? colour.red() : colour.blue(), 60) << colour.name().toStdString();

        // Left in the shared cache as the standard says, for every other program to read: one URI and one
        // time, whatever text the thumbnailer wrote into its picture.
        const fs::path entry = entryIn("large", folder / file);
        const std::string text = textChunks(entry);
        EXPECT_EQ(chunksWithKey(text, "Thumb::URI"), 1u) << text;
        EXPECT_EQ(chunksWithKey(text, "Thumb::MTime"), 1u) << text;
        EXPECT_NE(text.find("Thumb::URI=" + fileUri(qpath(folder / file)).toStdString() + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Thumb::MTime=" + std::to_string(modifiedSeconds(folder / file)) + "\n"),
                  std::string::npos)
            << text;
        const QImage stored(qpath(entry), "png");
        EXPECT_EQ(std::max(stored.width(), stored.height()), 256);
        EXPECT_EQ(octalMode(entry), "600");
        EXPECT_EQ(octalMode(entry.parent_path()), "700");
        EXPECT_EQ(octalMode(entry.parent_path().parent_path()), "700");
    }
    EXPECT_EQ(fileUri(qpath(folder / "blue page.pdf")),
              QString::fromStdString("file://" + (folder / "blue%20page.pdf").string()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &file : fs::directory_iterator(cache / "thumbnails" / "large"))
        ++files;
    EXPECT_EQ(files, 2u) << "no temporary file is left beside the entries";
}

// Another program's entry is used as it is while it matches the file, and no longer once the file changed.
TEST_F(DesktopThumbnailsTest, AnotherProgramsEntryIsReadWhileItMatchesTheFile)
{
    const fs::path paper = folder / "paper.pdf";
    writePdf(paper, "0 0 1");
    const QString uri = fileUri(qpath(paper));
    QImage green(256, 200, QImage::Format_RGB32);
    green.fill(Qt::green);
    green.setText("Thumb::URI", uri);
    green.setText("Thumb::MTime", QString::number(modifiedSeconds(paper)));
    fs::create_directories(cache / "thumbnails" / "normal");
    ASSERT_TRUE(green.save(qpath(entryIn("normal", paper)), "png"));

    const std::optional<QImage> read = thumbnail(qpath(paper), 160);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(middle(*read), QColor(Qt::green));
    EXPECT_FALSE(fs::exists(entryIn("large", paper))) << "no thumbnailer ran";

    // Changed since: the entry no longer counts and the thumbnailer draws the file as it is.
    struct utimbuf later {
        modifiedSeconds(paper) + 10, modifiedSeconds(paper) + 10
    };
    ASSERT_EQ(utime(paper.c_str(), &later), 0);
    const std::optional<QImage> redrawn = thumbnail(qpath(paper), 160);
    ASSERT_TRUE(redrawn.has_value());
    EXPECT_GT(middle(*redrawn).blue(), 200);
}

// A file the thumbnailer cannot draw leaves its mark in fail/corvane and is not given to it again until
// the file changes.
TEST_F(DesktopThumbnailsTest, AFailureIsMarkedAndNotAskedAgain)
{
    const fs::path broken = folder / "broken.pdf";
    std::ofstream(broken) << "%PDF-1.4\nnot really a document\n";
    EXPECT_FALSE(thumbnail(qpath(broken), 160).has_value());
    const fs::path mark =
        cache / "thumbnails" / "fail" / "corvane" / entryName(fileUri(qpath(broken))).toStdString();
    ASSERT_TRUE(fs::exists(mark));
    EXPECT_NE(textChunks(mark).find("Thumb::URI=" + fileUri(qpath(broken)).toStdString()), std::string::npos);
    EXPECT_EQ(octalMode(mark), "600");

    // Asked again: the mark answers (it is read, not rewritten).
    const auto written = fs::last_write_time(mark);
    EXPECT_FALSE(thumbnail(qpath(broken), 160).has_value());
    EXPECT_EQ(fs::last_write_time(mark), written);

    // Mended: drawn now.
    writePdf(broken, "0 0 1");
    struct utimbuf later {
        modifiedSeconds(broken) + 10, modifiedSeconds(broken) + 10
    };
    ASSERT_EQ(utime(broken.c_str(), &later), 0);
    EXPECT_TRUE(thumbnail(qpath(broken), 160).has_value());
}

} // namespace
} // namespace corvane
