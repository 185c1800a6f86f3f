// The readers of ".mp3" files. Each gives a frame per block, and holds the process's one MP3Decoder while it is open.
#pragma once

#include <string>

#include "converter/files/FileDecoder.h"

namespace zelmo {

class MP3FileDecoder final : public FileDecoder {
public:
    /// The folder is as for MP3Decoder.
    explicit MP3FileDecoder(std::string moduleFolder);

private:
    bool AcceptsName(const std::string& name) const override;
    SampleReaderPtr Recognise(const std::string& name, FileInput& input, FrameInfo& io) override;

    std::string moduleFolder_;
};

class MP3FileMemoryDecoder final : public MemoryDecoder {
public:
    explicit MP3FileMemoryDecoder(std::string moduleFolder);

private:
    bool AcceptsName(const std::string& name) const override;
    SampleReaderPtr Recognise(const std::string& name, MemoryInput& input, FrameInfo& io) override;

    std::string moduleFolder_;
};

}  // namespace zelmo
