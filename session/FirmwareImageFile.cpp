#include "session/FirmwareImageFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace
{
FirmwareImageFile refused (FirmwareImageFile::Problem problem)
{
    FirmwareImageFile result;
    result.problem = problem;
    return result;
}
} // namespace

FirmwareImageFile FirmwareImageFile::load (const juce::File& file)
{
    // Only plain files: a pipe or a device could block or never end.
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());

    if (! std::filesystem::is_regular_file (path, error))
        return refused (Problem::notRegularFile);

    // Some files (those under /proc) report size 0 and still have content:
    // only the bytes actually read tell that a file is empty.
    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return refused (Problem::unreadable);

    if (size > maxImageSize)
        return refused (Problem::tooLarge);

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return refused (Problem::unreadable);

    // The buffer starts at the reported size and grows while the file keeps
    // giving bytes, up to one past the limit so that an oversized file shows.
    constexpr size_t limit = maxImageSize + 1;
    FirmwareImageFile result;
    result.bytes.resize (std::min (limit, std::max ((size_t) size + 1, (size_t) 4096)));
    size_t total = 0;

    for (;;)
    {
        if (total == result.bytes.size())
        {
            if (total == limit)
                break;

            result.bytes.resize (std::min (limit, total * 2));
        }

        const auto got = stream.read (result.bytes.data() + total, (int) (result.bytes.size() - total));

        if (got <= 0)
            break;

        total += (size_t) got;
    }

    if (stream.getStatus().failed())
        return refused (Problem::unreadable);

    if (total == 0)
        return refused (Problem::empty);

    if (total > maxImageSize)
        return refused (Problem::tooLarge);

    result.bytes.resize (total);
    return result;
}

juce::String FirmwareImageFile::describe (Problem problem)
{
    switch (problem)
    {
        case Problem::empty:
            return "The file is empty.";
        case Problem::tooLarge:
            return "The file is too large: a firmware image has at most 400000 bytes.";
        case Problem::notRegularFile:
            return "This is not a regular file.";
        case Problem::unreadable:
            return "The file cannot be read.";
        case Problem::none:
            break;
    }

    return {};
}
