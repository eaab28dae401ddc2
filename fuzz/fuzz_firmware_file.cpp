#include "FuzzCheck.h"

#include "session/FirmwareImageFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
/** A directory of this process's own for the files under test, in memory
    when the system has one; removed when the run ends. */
struct WorkDirectory
{
    juce::File directory;

    WorkDirectory()
    {
        const juce::File shm ("/dev/shm");
        const auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
        directory = base.getChildFile ("quillon-fuzz-firmware-" + juce::String ((int) getpid()));
        directory.createDirectory();
    }

    ~WorkDirectory() { directory.deleteRecursively(); }
};

bool writeFile (const juce::File& file, const std::vector<uint8_t>& content)
{
    auto* stream = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

    if (stream == nullptr)
        return false;

    const bool written = std::fwrite (content.data(), 1, content.size(), stream) == content.size();
    return std::fclose (stream) == 0 && written;
}

/** Repeats the content (or 0..255 when there is none) up to the length, by
    doubling with memcpy: a byte loop here, instrumented for coverage, took
    most of the run's time. */
void repeatToLength (std::vector<uint8_t>& content, size_t length)
{
    size_t filled = content.size();

    if (filled == 0)
    {
        content.resize (256);

        for (size_t i = 0; i < 256; ++i)
            content[i] = (uint8_t) i;

        filled = 256;
    }

    content.resize (length);

    while (filled < length)
    {
        const auto chunk = std::min (filled, length - filled);
        std::memcpy (content.data() + filled, content.data(), chunk);
        filled += chunk;
    }
}

/** What the file under test is. */
enum class Kind
{
    regularFile,
    directory,
    missing,
    fifo,
    linkToFile,
    linkToDirectory,
    count
};
} // namespace

// Byte 0 chooses what the path names (bits 0..6) and whether bytes 1..3
// (little-endian) give a length to which the rest is repeated (bit 7), so
// that the size limit is reached without huge inputs; most files stay small,
// which keeps the run fast.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;

    const auto kind = (Kind) ((data[0] & 0x7F) % (int) Kind::count);
    const size_t wanted = (data[0] & 0x80) == 0 ? 0
                                                : (size_t) (data[1] | data[2] << 8 | data[3] << 16) %
                                                      (FirmwareImageFile::maxImageSize + 100);
    data += 4;
    size -= 4;

    std::vector<uint8_t> content (data, data + size);

    if (wanted > 0)
        repeatToLength (content, wanted);

    static const WorkDirectory work;
    const auto& dir = work.directory;
    const auto target = dir.getChildFile ("image.bin");
    const auto path = dir.getChildFile ("chosen.bin");
    target.deleteRecursively();
    path.deleteRecursively();

    switch (kind)
    {
        case Kind::regularFile:
            FUZZ_CHECK (writeFile (path, content));
            break;
        case Kind::directory:
            FUZZ_CHECK (path.createDirectory());
            break;
        case Kind::missing:
            break;
        case Kind::fifo:
            FUZZ_CHECK (mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0);
            break;
        case Kind::linkToFile:
            FUZZ_CHECK (writeFile (target, content));
            FUZZ_CHECK (target.createSymbolicLink (path, true));
            break;
        case Kind::linkToDirectory:
            FUZZ_CHECK (target.createDirectory());
            FUZZ_CHECK (target.createSymbolicLink (path, true));
            break;
        case Kind::count:
            break;
    }

    const auto image = FirmwareImageFile::load (path);
    const bool isFile = kind == Kind::regularFile || kind == Kind::linkToFile;

    // A plain file of 1..400000 bytes is taken whole and unchanged; nothing
    // else is taken, and what is refused carries no bytes.
    if (! isFile)
        FUZZ_CHECK (image.problem == FirmwareImageFile::Problem::notRegularFile);
    else if (content.empty())
        FUZZ_CHECK (image.problem == FirmwareImageFile::Problem::empty);
    else if (content.size() > FirmwareImageFile::maxImageSize)
        FUZZ_CHECK (image.problem == FirmwareImageFile::Problem::tooLarge);
    else
        FUZZ_CHECK (image.isUsable() && image.bytes == content);

    if (! image.isUsable())
        FUZZ_CHECK (image.bytes.empty() && FirmwareImageFile::describe (image.problem).isNotEmpty());

    path.deleteRecursively();
    target.deleteRecursively();
    return 0;
}
