/*
 * Checks which files load as a firmware image and which are refused with a reason. Temporary files
 * cover the size limits, while device and /proc paths cover files whose reported size says nothing
 * about their content. A refused file has to come back with its problem set and no bytes.
 */
#include "session/FirmwareImageFile.h"

#include <gtest/gtest.h>

TEST (FirmwareImageFile, TakesOneTo400000BytesAsTheyAre)
{
    // Both ends of the accepted range are included: one byte and exactly maxImageSize.
    for (const size_t size : { (size_t) 1, (size_t) 4096, (size_t) FirmwareImageFile::maxImageSize })
    {
        SCOPED_TRACE (size);
        const juce::TemporaryFile file (".bin");
        std::vector<uint8_t> bytes (size);

        // The pattern runs 3, 10, 17 and so on. As 7 is odd, it takes all 256 byte values before
        // it repeats, so lost or swapped bytes show.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t) (i * 7 + 3);

        ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));
        const auto image = FirmwareImageFile::load (file.getFile());
        EXPECT_TRUE (image.isUsable());
        EXPECT_EQ (image.bytes, bytes);
    }
}

TEST (FirmwareImageFile, SaysWhyItRefusesAFile)
{
    const juce::TemporaryFile empty (".bin"), large (".bin");
    // A TemporaryFile only picks a name, so the empty file has to be created or it would count as
    // missing.
    ASSERT_TRUE (empty.getFile().create().wasOk());
    const std::vector<uint8_t> big (FirmwareImageFile::maxImageSize + 1);
    ASSERT_TRUE (large.getFile().replaceWithData (big.data(), big.size()));

    const std::pair<juce::File, FirmwareImageFile::Problem> cases[] = {
        { empty.getFile(), FirmwareImageFile::Problem::empty },
        { large.getFile(), FirmwareImageFile::Problem::tooLarge },
        { juce::File ("/tmp/quillon-no-such-image.bin"), FirmwareImageFile::Problem::notRegularFile },
        { juce::File::getSpecialLocation (juce::File::tempDirectory), FirmwareImageFile::Problem::notRegularFile },
        { juce::File ("/dev/zero"), FirmwareImageFile::Problem::notRegularFile },
        // Size 0 on disk, content to read: only the read tells.
        { juce::File ("/proc/self/mem"), FirmwareImageFile::Problem::unreadable },
    };

    for (const auto& [file, problem] : cases)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        const auto image = FirmwareImageFile::load (file);
        EXPECT_EQ (image.problem, problem);
        EXPECT_TRUE (image.bytes.empty());
        EXPECT_TRUE (FirmwareImageFile::describe (problem).isNotEmpty());
    }

    // A /proc file of size 0 that has content is read, not called empty.
    const auto cmdline = FirmwareImageFile::load (juce::File ("/proc/self/cmdline"));
    EXPECT_TRUE (cmdline.isUsable());
    EXPECT_FALSE (cmdline.bytes.empty());

    // The buffer grows past the reported size while such a file gives bytes.
    const auto smaps = FirmwareImageFile::load (juce::File ("/proc/self/smaps"));
    EXPECT_TRUE (smaps.isUsable());
    // More than 4096 bytes have to arrive although the file system reports size 0.
    EXPECT_GT (smaps.bytes.size(), (size_t) 4096);

    const juce::File symbols ("/proc/kallsyms");

    // The length of this list depends on the running kernel, so the limit is tested only where the
    // text exceeds it.
    if (symbols.loadFileAsString().length() > (int) FirmwareImageFile::maxImageSize)
        EXPECT_EQ (FirmwareImageFile::load (symbols).problem, FirmwareImageFile::Problem::tooLarge);
}
