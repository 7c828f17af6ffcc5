/*
 * Saves grey pictures in each supported file type, reads them back with Qt or giflib, and checks
 * what is left on disk when a save fails. Every test works in its own new folder, so a listing of
 * that folder shows any stray file. The failure tests share one helper that saves over earlier
 * files while writes are made to fail, by a file size limit or by a small file system that is
 * full. In both cases the earlier file has to survive byte for byte and the message has to name
 * the path and the reason.
 */
#include "acquisition/ImageExport.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sorvain {
namespace {

namespace fs = std::filesystem;

// Every grey level appears in the saved area; the columns and rows beyond it are white so
// that a wrong stride or crop shows.
MemoryImage Gradient() {
    MemoryImage image{80, 40, std::vector<uint8_t>(80 * 40, 255)};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Rows are 80 bytes apart although only 64 are saved. Since 7 is odd, any 256 indexes
            // in a row (four saved rows) give all 256 greys after the cut to a byte; pixel (0, 1),
            // for instance, is 64 * 7 = 448, stored as 192.
            image.pixels[static_cast<size_t>(y * 80 + x)] = static_cast<uint8_t>((y * 64 + x) * 7);
        }
    }
    return image;
}

constexpr ImageSize kArea{64, 32};

class ImageExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sorvain-export-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so it needs a string it can change, and
        // dir_ is taken from that string afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no fixed order, so the names are sorted to compare them with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// Counts wrong pixels and reports them once, not once per pixel. The size checks come first, so
// that no pixel outside the decoded picture is read.
void ExpectSamePixels(const QImage& decoded, const MemoryImage& image, ImageSize area) {
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.width(), area.width);
    ASSERT_EQ(decoded.height(), area.height);
    int mismatches = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const QRgb rgb = decoded.pixel(x, y);
            const int grey = image.at(x, y);
            mismatches += qRed(rgb) != grey || qGreen(rgb) != grey || qBlue(rgb) != grey;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ImageExportTest, PngAndBmpReadBackPixelForPixel) {
    const MemoryImage image = Gradient();
    // The file type is chosen from the extension whatever its case.
    for (const char* name : {"picture.png", "picture.bmp", "LOUD.PNG", "Mixed.Bmp"}) {
        const fs::path path = dir_ / name;
        const ImageSaveResult result = SaveImageFile(path, image, kArea);
        ASSERT_EQ(result.status, ImageSaveStatus::Saved) << name << ": " << result.message;
        EXPECT_TRUE(result.message.empty());
        SCOPED_TRACE(name);
        ExpectSamePixels(QImage(QString::fromStdString(path.string())), image, kArea);
    }
}

TEST_F(ImageExportTest, GifIsLosslessWithGreyPalette) {
    const MemoryImage image = Gradient();
    const fs::path path = dir_ / "picture.GIF";
    ASSERT_EQ(SaveImageFile(path, image, kArea).status, ImageSaveStatus::Saved);

    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, kArea.width);
    EXPECT_EQ(gif->SHeight, kArea.height);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& frame = gif->SavedImages[0];
    ASSERT_EQ(frame.ImageDesc.Width, kArea.width);
    ASSERT_EQ(frame.ImageDesc.Height, kArea.height);
    // A palette of the image's own takes precedence over the file's shared one, as the GIF format
    // lays down.
    const ColorMapObject* palette =
        frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->ColorCount, 256);
    int mismatches = 0;
    for (int y = 0; y < kArea.height; ++y) {
        for (int x = 0; x < kArea.width; ++x) {
            // The raster holds palette indexes, not greys, so each is looked up; the test passes
            // whatever the order of the palette.
            const GifColorType colour = palette->Colors[frame.RasterBits[y * kArea.width + x]];
            const int grey = image.at(x, y);
            mismatches += colour.Red != grey || colour.Green != grey || colour.Blue != grey;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Frees the frame and the palette used above, so it has to come last.
    DGifCloseFile(gif, &error);
}

TEST_F(ImageExportTest, JpegHasTheAreaSize) {
    for (const char* name : {"picture.jpeg", "picture.jpg", "PICTURE.JPG"}) {
        const fs::path path = dir_ / name;
        ASSERT_EQ(SaveImageFile(path, Gradient(), kArea).status, ImageSaveStatus::Saved) << name;
        const QImage decoded(QString::fromStdString(path.string()));
        // JPEG is lossy, so only the size can be compared exactly.
        EXPECT_EQ(decoded.size(), QSize(kArea.width, kArea.height)) << name;
    }
}

TEST_F(ImageExportTest, NewFilesAreReadableByOthersAsUsual) {
    // Fixes the mask so that the expected rights don't depend on who runs the test: 0666 without
    // 022 is 0644. A temporary file made for its owner alone and then renamed would keep its
    // narrower rights and fail here.
    const mode_t previous = umask(022);
    for (const char* name : {"shared.gif", "shared.png"}) {
        const fs::path path = dir_ / name;
        ASSERT_EQ(SaveImageFile(path, Gradient(), kArea).status, ImageSaveStatus::Saved);
        EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read |
                                                      fs::perms::others_read)
            << name;
    }
    umask(previous);
}

TEST_F(ImageExportTest, ReplacesAnEarlierFile) {
    const fs::path path = dir_ / "again.png";
    ASSERT_EQ(SaveImageFile(path, Gradient(), kArea).status, ImageSaveStatus::Saved);
    // Smaller than the first picture, so a file that was only partly overwritten would show the
    // old size or leftover bytes.
    MemoryImage black{10, 5, std::vector<uint8_t>(50, 0)};
    ASSERT_EQ(SaveImageFile(path, black, {10, 5}).status, ImageSaveStatus::Saved);
    ExpectSamePixels(QImage(QString::fromStdString(path.string())), black, {10, 5});
    // A temporary file left beside the picture would be listed here.
    EXPECT_EQ(Entries(), std::vector<std::string>{"again.png"});
}

TEST_F(ImageExportTest, UnknownTypeIsRefusedAndNamed) {
    // Only the last extension counts, so "picture.png.txt" is refused as ".txt". The message also
    // has to list the types that do work.
    struct Case {
        const char* name;
        const char* mentions;
    } const cases[] = {
        {"picture.tif", "\".tif\""}, {"picture", "no file type"}, {"picture.png.txt", "\".txt\""}};
    for (const Case& c : cases) {
        const fs::path path = dir_ / c.name;
        const ImageSaveResult result = SaveImageFile(path, Gradient(), kArea);
        EXPECT_EQ(result.status, ImageSaveStatus::UnknownType) << c.name;
        EXPECT_NE(result.message.find(c.mentions), std::string::npos) << result.message;
        for (const char* type : {"BMP", "JPEG", "GIF", "PNG", ".jpg"}) {
            EXPECT_NE(result.message.find(type), std::string::npos) << result.message;
        }
    }
    // The type is refused before anything is created on disk.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ImageExportTest, UnwritablePathIsReportedAndLeavesNoFile) {
    // A missing folder, and a name taken by a folder: the rename at the end must fail too.
    fs::create_directory(dir_ / "taken.gif");
    fs::create_directory(dir_ / "taken.png");
    const fs::path paths[] = {dir_ / "missing" / "picture.png", dir_ / "taken.gif",
                              dir_ / "taken.png"};
    for (const fs::path& path : paths) {
        const ImageSaveResult result = SaveImageFile(path, Gradient(), kArea);
        EXPECT_EQ(result.status, ImageSaveStatus::WriteFailed) << path;
        EXPECT_NE(result.message.find("\"" + path.string() + "\""), std::string::npos)
            << result.message;
    }
    // Only the two folders made above remain, so whatever was written before the failure has been
    // removed again.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"taken.gif", "taken.png"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "taken.gif"));
}

// Makes every write past a few bytes fail, as a full disk does, without needing one: the image
// bytes sit in the save file's buffer until the flush, which is where a full disk shows.
class TinyFileSizeLimit {
  public:
    TinyFileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error that the save can report. This has to be in place
        // before the limit is lowered.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved_;
        // Only the soft limit is lowered; the hard one stays, so the destructor may raise the
        // limit again without special rights.
        tiny.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileSizeLimit() {
        // Both settings hold for the whole process, so they are put back as soon as the object
        // goes out of scope.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

constexpr const char* kEarlierNames[] = {"old.png", "old.gif", "old.jpeg", "old.bmp"};
// Longer than the 16 bytes that can still be written, so a file that was cut or partly written
// over can't compare equal.
const std::string kEarlier = "the earlier picture, longer than the write limit";

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A missing file reads as an empty string, which differs from the earlier content and so fails
    // the comparison.
    return {std::istreambuf_iterator<char>(file), {}};
}

// Saves over each earlier file while writes fail; each must stay as it was, and the message
// must name the file and give the reason.
void ExpectEarlierFilesKept(const fs::path& dir, auto&& whileFailing, const std::string& why) {
    for (const char* name : kEarlierNames) {
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        // The caller decides how writes fail: it is handed the save and runs it under its own
        // conditions.
        const ImageSaveResult result =
            whileFailing([&] { return SaveImageFile(path, Gradient(), kArea); });
        EXPECT_EQ(result.status, ImageSaveStatus::WriteFailed);
        const std::string start = "Could not write the image file \"" + path.string() + "\": ";
        // Searching back from position 0 matches only at the very start, so the message must begin
        // with this text.
        EXPECT_EQ(result.message.rfind(start, 0), 0u) << result.message;
        // At least two more characters must follow, so an empty reason doesn't pass.
        EXPECT_GT(result.message.size(), start.size() + 1) << result.message;
        EXPECT_NE(result.message.find(why), std::string::npos) << result.message;
        EXPECT_EQ(ReadBytes(path), kEarlier);
    }
}

TEST_F(ImageExportTest, ImageThatCannotBeWrittenWholeKeepsTheEarlierFileAndSaysWhy) {
    for (const char* name : kEarlierNames)
        std::ofstream(dir_ / name, std::ios::binary) << kEarlier;
    ExpectEarlierFilesKept(
        dir_,
        [](auto save) {
            // Lives only for the one save. The checks, and the text the test prints, come after it
            // is gone and are not limited.
            TinyFileSizeLimit limit;
            return save();
        },
        "File too large");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"old.bmp", "old.gif", "old.jpeg", "old.png"}));
}

// The same on a file system that is really full; it needs the right to mount one.
TEST_F(ImageExportTest, OnAFullFileSystemTheEarlierFileStaysAndTheMessageSaysSo) {
    const fs::path mountPoint = dir_ / "small";
    fs::create_directory(mountPoint);
    // Mounting needs special rights; without them the test is skipped, not failed.
    if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + mountPoint.string() + "' 2>/dev/null")
                        .c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // These are written before the space is used up, while there is still room for them.
    for (const char* name : kEarlierNames)
        std::ofstream(mountPoint / name, std::ios::binary) << kEarlier;
    {
        std::ofstream filler(mountPoint / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Flushing after every block brings the error out at once; the loop ends when the file
        // system takes no more. The filler then stays, so the saves below find no room.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
        }
    }
    ExpectEarlierFilesKept(
        mountPoint, [](auto save) { return save(); }, "No space left on device");
    // Must happen before TearDown, which can't remove a folder that is still a mount point.
    std::system(("umount '" + mountPoint.string() + "'").c_str());
}

TEST_F(ImageExportTest, NothingToSaveWithoutAnImage) {
    // An area is asked for but the image has no pixels. That has a status of its own, apart from a
    // failed write, and creates no file.
    const ImageSaveResult result = SaveImageFile(dir_ / "empty.png", MemoryImage{}, {336, 336});
    EXPECT_EQ(result.status, ImageSaveStatus::NothingToSave);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace sorvain
